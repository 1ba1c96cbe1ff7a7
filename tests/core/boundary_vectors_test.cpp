// The boundary vectors the model fixes, on the deliverable each belongs to.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "library_boundary.h"
#include "model_vectors.h"
#include "ornivel/boundary.h"
#include "prior_and_threshold.h"

namespace {

using ornivel_test::libraryBoundary;

TEST(BoundaryVectors, MatchTheModelBitForBit) {
  int checked = 0;
  for (const ornivel_test::VectorCase& c : ornivel_test::vectorCases()) {
    if (!ornivel_test::appliesHere(c)) continue;
    EXPECT_EQ(libraryBoundary(c.n, c.limitPercent, c.oddsPercent, c.weights), c.expected) << c.name;
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

TEST(SplitCount, ExtendedProductRoundedToDoubleBeforeFloor) {
  for (const ornivel_test::SplitCase& c : ornivel_test::splitCases()) {
    EXPECT_EQ(std::floor(ornivel::splitProduct(c.n, c.limitPercent)), c.splitCount)
        << c.n << " at " << c.limitPercent << "%";
    // The last element of the boundary is c + 1.
    EXPECT_EQ(libraryBoundary(c.n, c.limitPercent, 5, {}).back(), c.splitCount + 1)
        << c.n << " at " << c.limitPercent << "%";
  }
}

// Above N = 2^27 the product N(N+1) is no longer exact in double; it is
// formed there, not in the wider x87 registers, on both deliverables.
TEST(UniformPrior, PopulationProductFormedInDouble) {
  const std::int32_t n = (1 << 27) + 1;
  const double nd = n;
  volatile double product = nd * (nd + 1.0);
  const long double exact = static_cast<long double>(nd) * (static_cast<long double>(nd) + 1.0L);
  ASSERT_NE(static_cast<long double>(product), exact);
  const ornivel::PlatformReal expected =
      ornivel::PlatformReal(2) / static_cast<ornivel::PlatformReal>(product);
  EXPECT_EQ(ornivel::uniformPriorStep(n), expected);
}

}  // namespace
