// The boundary vectors the model fixes, on the deliverable each belongs to.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "boundary_setup.h"
#include "ornivel/boundary.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

#if defined(__x86_64__)
constexpr bool kIa32 = false;
#else
constexpr bool kIa32 = true;
#endif

enum class Build { both, x86_64, ia32 };

struct VectorCase {
  std::string name;
  Build build;
  int n;
  double limitPercent;
  double oddsPercent;
  std::vector<double> weights;  // empty: uniform prior
  std::vector<double> expected;
};

std::vector<double> ones(int count) { return std::vector<double>(count, 1.0); }

std::vector<double> run(int n, double limitPercent, double oddsPercent,
                        const std::vector<double>& weights) {
  std::vector<double> out(n, -12345.0);
  ornivel::BoundaryParams params;
  params.populationSize = n;
  params.limitPercent = limitPercent;
  params.oddsPercent = oddsPercent;
  params.priorWeights = weights.empty() ? nullptr : weights.data();
  ornivel::computeBoundary(params, out.data());
  return out;
}

std::vector<double> rising(int from, int to, double last) {
  std::vector<double> v;
  for (int x = from; x <= to; ++x) v.push_back(x);
  v.push_back(last);
  return v;
}

std::vector<double> repeated(double value, int count, double last) {
  std::vector<double> v(count, value);
  v.push_back(last);
  return v;
}

std::vector<double> firstThen(double first, double rest, int restCount) {
  std::vector<double> v(1, first);
  v.insert(v.end(), restCount, rest);
  return v;
}

const std::vector<VectorCase>& vectorCases() {
  static const std::vector<VectorCase> cases = {
      {"single item", Build::both, 1, 50, 5, {}, {1}},
      {"single item, empty excess range", Build::both, 1, 100, 5, {}, {2}},
      {"twenty percent, odds 5", Build::both, 10, 20, 5, {}, {2, 2, 3, 3, 3, 3, 3, 3, 3, 3}},
      {"twenty percent, odds 5, unit weights", Build::both, 10, 20, 5, ones(11),
       {2, 2, 3, 3, 3, 3, 3, 3, 3, 3}},
      {"twenty percent, odds 50", Build::both, 10, 20, 50, {}, {1, 1, 2, 2, 2, 3, 3, 3, 3, 3}},
      {"two items, split 1", Build::both, 2, 50, 5, {}, {2, 2}},
      {"two items, split 0", Build::both, 2, 10, 5, {}, {1, 1}},
      {"two items, split 1 of 90", Build::both, 2, 90, 5, {}, {2, 2}},
      {"two items, even odds", Build::both, 2, 50, 100, {}, {1, 2}},
      {"tie at sample size 1 passes", Build::both, 18, 10, 5, {}, firstThen(1, 2, 17)},
      {"split 0 accepts at once", Build::both, 7, 0, 5, {}, {1, 1, 1, 1, 1, 1, 1}},
      {"empty excess range", Build::both, 10, 100, 5, {}, repeated(1, 9, 11)},
      {"empty excess range, odds 0", Build::both, 10, 100, 0, {}, rising(2, 10, 11)},
      {"odds 0 climbs to c+1", Build::both, 10, 30, 0, {}, {2, 3, 4, 4, 4, 4, 4, 4, 4, 4}},
      {"negative odds accept at once", Build::both, 6, 50, -5, {}, {1, 1, 1, 1, 1, 4}},
      {"odds not a number", Build::both, 10, 30, kNaN, {}, rising(2, 10, 4)},
      {"all weights zero", Build::both, 10, 30, 5, std::vector<double>(11, 0.0),
       rising(2, 10, 4)},
      {"no tolerable weight", Build::both, 10, 30, 5, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1},
       {1, 1, 1, 1, 1, 1, 1, 2, 3, 4}},
      {"split -1", Build::both, 10, -5, 5, {}, repeated(1, 9, 0)},
      {"split -1, odds -0", Build::both, 10, -5, -0.0, {}, repeated(1, 9, 0)},
      {"split -1, infinite odds", Build::both, 10, -5, kInf, {}, rising(2, 10, 0)},
      {"unit weights differ from uniform on a tie", Build::x86_64, 13, 50, 100, ones(14),
       {1, 1, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
      {"uniform on a tie", Build::x86_64, 13, 50, 100, {}, {1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7, 7}},
      {"sums before normalisation", Build::x86_64, 10, 10, 100, {},
       {1, 1, 1, 2, 2, 2, 2, 2, 2, 2}},
      {"real tie passes on x86-64", Build::x86_64, 8, 20, 10, {}, {1, 2, 2, 2, 2, 2, 2, 2}},
      {"real tie fails on IA-32", Build::ia32, 8, 20, 10, {}, {2, 2, 2, 2, 2, 2, 2, 2}},
      {"odd N, even odds", Build::x86_64, 7, 50, 100, {}, {1, 1, 2, 2, 3, 3, 4}},
      {"odd N, even odds", Build::ia32, 7, 50, 100, {}, {1, 2, 2, 3, 3, 4, 4}},
      {"fifteen, even odds", Build::x86_64, 15, 50, 100, {},
       {1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7, 7, 8, 8}},
      {"fifteen, even odds", Build::ia32, 15, 50, 100, {},
       {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8}},
  };
  return cases;
}

TEST(BoundaryVectors, MatchTheModelBitForBit) {
  int checked = 0;
  for (const VectorCase& c : vectorCases()) {
    if ((c.build == Build::x86_64 && kIa32) || (c.build == Build::ia32 && !kIa32)) continue;
    EXPECT_EQ(run(c.n, c.limitPercent, c.oddsPercent, c.weights), c.expected) << c.name;
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

// The split product is formed in extended precision and rounded once to
// double before floor: the first two cases need the extended product (double
// alone gives 28), the others need the rounding (the unrounded extended
// product lies just below the whole number).
TEST(SplitCount, ExtendedProductRoundedToDoubleBeforeFloor) {
  struct SplitCase {
    int n;
    double limitPercent;
    int splitCount;
  };
  const SplitCase cases[] = {{100, 29, 29}, {50, 58, 29}, {250, 2.8, 7}, {250, 1.2, 3},
                             {10, 0, 0},    {10, 100, 10}, {10, -5, -1}, {10, -10, -1}};
  for (const SplitCase& c : cases) {
    EXPECT_EQ(std::floor(ornivel::splitProduct(c.n, c.limitPercent)), c.splitCount)
        << c.n << " at " << c.limitPercent << "%";
    // The last element of the boundary is c + 1.
    EXPECT_EQ(run(c.n, c.limitPercent, 5, {}).back(), c.splitCount + 1)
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
