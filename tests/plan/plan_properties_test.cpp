// What every plan obeys, whatever its boundary: the identities of the
// characteristics, results that do not depend on the number of threads or on
// the caller's floating-point state, and the refusals of inputs out of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulated_build.h"
#include "ornivel/boundary.h"
#include "ornivel/plan.h"
#include "same_bits.h"

namespace {

using ornivel::PlanFault;
using ornivel::PlanPoint;
using ornivel::SamplingPlan;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> boundaryOf(int n, double limitPercent, double oddsPercent,
                               const std::vector<double>& weights = {}) {
  std::vector<double> boundary(static_cast<std::size_t>(n));
  ornivel::BoundaryParams params;
  params.populationSize = n;
  params.limitPercent = limitPercent;
  params.oddsPercent = oddsPercent;
  params.priorWeights = weights.empty() ? nullptr : weights.data();
  ornivel::computeBoundary(params, boundary.data());
  return boundary;
}

SamplingPlan planOf(const std::vector<double>& boundary, int sampleSize = 0) {
  SamplingPlan plan;
  plan.populationSize = static_cast<std::int32_t>(boundary.size());
  plan.boundary = boundary.data();
  plan.sampleSize = sampleSize == 0 ? plan.populationSize : sampleSize;
  return plan;
}

std::vector<PlanPoint> curveOf(const SamplingPlan& plan, const std::vector<std::int32_t>& counts,
                               unsigned threads = 0) {
  std::vector<PlanPoint> points(counts.size());
  ornivel::planCurve(plan, counts.data(), counts.size(), points.data(), threads);
  return points;
}

using ornivel_reference::sameBits;

struct BoundaryCase {
  std::string name;
  int n;
  double limitPercent;
  double oddsPercent;
  int sampleSize;  // 0: N
};

const std::vector<BoundaryCase>& uniformPriorCases() {
  static const std::vector<BoundaryCase> cases = {
      {"N = 200, five percent, odds 5", 200, 5, 5, 0},
      {"N = 200, five percent, odds 5, n = 60", 200, 5, 5, 60},
      {"N = 150, thirty percent, odds 50", 150, 30, 50, 0},
      {"N = 301, half, odds 100", 301, 50, 100, 0},
      {"N = 120, one percent, odds 1, n = 20", 120, 1, 1, 20},
  };
  return cases;
}

TEST(PlanIdentities, CrossingIsLikelierTheMoreItemsAreMarked) {
  if (ornivel_test::kEmulatedAddressSanitizer) {
    GTEST_SKIP() << ornivel_test::kEmulatedAddressSanitizerSkip;
  }
  // Marking one more item of the population raises every count X_i or leaves
  // it, so whatever crosses a boundary with K marked crosses it with K + 1.
  // This holds for any boundary, not only the uniform prior's.
  struct Named {
    std::string name;
    std::vector<double> boundary;
    int sampleSize;
  };
  std::vector<Named> boundaries;
  for (const BoundaryCase& c : uniformPriorCases()) {
    boundaries.push_back({c.name, boundaryOf(c.n, c.limitPercent, c.oddsPercent), c.sampleSize});
  }
  std::vector<double> falling(81);
  for (int k = 0; k <= 80; ++k) falling[static_cast<std::size_t>(k)] = 1.0 / (1.0 + k);
  boundaries.push_back({"weighted prior", boundaryOf(80, 15, 10, falling), 0});
  boundaries.push_back({"rising and falling", {1.5, 3, 2, 2, 5, 1, 4, 4}, 0});
  for (const Named& named : boundaries) {
    SCOPED_TRACE(named.name);
    const int n = static_cast<int>(named.boundary.size());
    const std::vector<PlanPoint> curve =
        curveOf(planOf(named.boundary, named.sampleSize), ornivel::everyMarkedCount(n));
    for (std::size_t k = 1; k < curve.size(); ++k) {
      EXPECT_GE(curve[k].crossProbability, curve[k - 1].crossProbability * (1 - 1e-14))
          << "K = " << k;
    }
  }
}

TEST(PlanIdentities, NoMarkedItemsCrossOnlyABoundaryAtOrBelowZero) {
  struct Case {
    std::string name;
    std::vector<double> boundary;
    int sampleSize;
    double expected;
  };
  const std::vector<Case> cases = {
      {"core boundary", boundaryOf(40, 10, 5), 0, 0.0},
      {"empty tolerable range: the last row is 0", boundaryOf(40, -1, 5), 0, 1.0},
      {"empty tolerable range, n < N", boundaryOf(40, -1, 5), 39, 0.0},
      {"a row at 0 before n", {1, 2, 0, 3, 3}, 3, 1.0},
      {"a negative row", {1, -0.5, 3}, 0, 1.0},
      {"a row just above 0", {1, 0.25, 3}, 0, 0.0},
      {"NaN rows", {kNaN, kNaN}, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlanPoint point = ornivel::planPointAt(planOf(c.boundary, c.sampleSize), 0);
    EXPECT_EQ(point.crossProbability, c.expected);
  }
}

TEST(PlanIdentities, AverageDrawsLieBetweenOneAndTheSampleSize) {
  if (ornivel_test::kEmulatedAddressSanitizer) {
    GTEST_SKIP() << ornivel_test::kEmulatedAddressSanitizerSkip;
  }
  std::vector<BoundaryCase> cases = uniformPriorCases();
  cases.push_back({"NaN threshold", 50, 10, kNaN, 0});
  cases.push_back({"all ones", 50, 50, -5, 30});
  for (const BoundaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> boundary = boundaryOf(c.n, c.limitPercent, c.oddsPercent);
    const SamplingPlan plan = planOf(boundary, c.sampleSize);
    for (const PlanPoint& point : curveOf(plan, ornivel::everyMarkedCount(c.n))) {
      EXPECT_GE(point.averageDraws, 1.0) << "K = " << point.markedCount;
      EXPECT_LE(point.averageDraws, plan.sampleSize) << "K = " << point.markedCount;
      EXPECT_GE(point.crossProbability, 0.0);
      EXPECT_LE(point.crossProbability, 1.0);
    }
  }
}

// Where the model fixes a value, the roundings of the recursion's masses must
// not show: a boundary that no reachable count meets is never crossed and
// takes n draws; one that every reachable count meets is crossed for certain.
TEST(PlanIdentities, ValuesTheModelFixesAreExact) {
  struct Case {
    std::string name;
    std::vector<double> boundary;
    int sampleSize;
    std::int32_t markedCount;
    double probability;
    double averageDraws;  // NaN: not fixed by the model
  };
  const std::vector<Case> cases = {
      {"K = 0, n < N", boundaryOf(12000, 3, 5), 300, 0, 0.0, 300.0},
      {"K = 1 below every row", boundaryOf(10, 20, 5), 0, 1, 0.0, 10.0},
      {"K = c + 1, n = N", boundaryOf(300, 10, 5), 0, 31, 1.0, kNaN},
      {"K = c + 1, n = N, large", boundaryOf(3000, 2, 5), 0, 61, 1.0, kNaN},
      {"K = N - 1 over a low boundary", boundaryOf(300, 10, 5), 0, 299, 1.0, kNaN},
      {"every count crosses at draw 3 first", {5, 5, 0, 5}, 0, 2, 1.0, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlanPoint point = ornivel::planPointAt(planOf(c.boundary, c.sampleSize), c.markedCount);
    EXPECT_TRUE(sameBits(point.crossProbability, c.probability)) << point.crossProbability;
    if (!std::isnan(c.averageDraws)) {
      EXPECT_TRUE(sameBits(point.averageDraws, c.averageDraws)) << point.averageDraws;
    }
  }
}

TEST(PlanIdentities, EveryMarkedItemCrossesAtTheFirstReachableRow) {
  // K = N: X_i = i, so the crossing draw is the first i with b[i] <= i.
  const std::vector<double> boundary = {2, 3, 3, 5, 5, 5};
  const PlanPoint point = ornivel::planPointAt(planOf(boundary), 6);
  EXPECT_EQ(point.crossProbability, 1.0);
  EXPECT_EQ(point.averageDraws, 3.0);
}

TEST(PlanCrossingDraw, DistributionAddsUpToTheCharacteristics) {
  const std::vector<double> boundary = boundaryOf(300, 10, 5);
  const SamplingPlan plan = planOf(boundary, 250);
  for (std::int32_t k : {0, 10, 30, 31, 60, 300}) {
    SCOPED_TRACE(k);
    std::vector<double> crossing(250, -1.0);
    const PlanPoint point = ornivel::planPointAt(plan, k, crossing.data());
    double probability = 0;
    double weighted = 0;
    for (std::size_t i = 0; i < crossing.size(); ++i) {
      ASSERT_GE(crossing[i], 0.0) << "draw " << i + 1;
      probability += crossing[i];
      weighted += static_cast<double>(i + 1) * crossing[i];
    }
    EXPECT_NEAR(probability, point.crossProbability, 1e-13);
    // The rest never crosses and stops at n.
    EXPECT_NEAR(weighted + 250 * (1 - probability), point.averageDraws, 1e-12 * point.averageDraws);
    // Without the distribution the same numbers, bit for bit.
    const PlanPoint alone = ornivel::planPointAt(plan, k);
    EXPECT_TRUE(sameBits(alone.crossProbability, point.crossProbability));
    EXPECT_TRUE(sameBits(alone.averageDraws, point.averageDraws));
  }
}

TEST(PlanCurve, ResultsDoNotDependOnTheNumberOfThreads) {
  if (ornivel_test::kEmulatedAddressSanitizer) {
    GTEST_SKIP() << ornivel_test::kEmulatedAddressSanitizerSkip;
  }
  const std::vector<double> boundary = boundaryOf(1000, 5, 5);
  const SamplingPlan plan = planOf(boundary, 700);
  const std::vector<std::int32_t> counts = ornivel::markedCountGrid(1000, 61);
  const std::vector<PlanPoint> single = curveOf(plan, counts, 1);
  for (unsigned threads : {2u, 3u, 8u, 0u, 200u}) {
    SCOPED_TRACE(threads);
    const std::vector<PlanPoint> several = curveOf(plan, counts, threads);
    for (std::size_t j = 0; j < counts.size(); ++j) {
      EXPECT_EQ(several[j].markedCount, counts[j]);
      EXPECT_TRUE(sameBits(several[j].crossProbability, single[j].crossProbability)) << j;
      EXPECT_TRUE(sameBits(several[j].averageDraws, single[j].averageDraws)) << j;
    }
  }
  // One point at a time, in any order, gives the same bits too.
  for (std::size_t j = counts.size(); j-- > 0;) {
    const PlanPoint point = ornivel::planPointAt(plan, counts[j]);
    EXPECT_TRUE(sameBits(point.crossProbability, single[j].crossProbability)) << j;
    EXPECT_TRUE(sameBits(point.averageDraws, single[j].averageDraws)) << j;
  }
}

TEST(PlanCurve, CallersFloatingPointStateChangesNothingAndIsGivenBack) {
  const std::vector<double> boundary = boundaryOf(400, 10, 5);
  const SamplingPlan plan = planOf(boundary);
  const std::vector<std::int32_t> counts = ornivel::markedCountGrid(400, 21);
  const std::vector<PlanPoint> standard = curveOf(plan, counts, 3);
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(std::fesetround(mode), 0);
    std::feclearexcept(FE_ALL_EXCEPT);
    const std::vector<PlanPoint> changed = curveOf(plan, counts, 3);
    const PlanPoint single = ornivel::planPointAt(plan, counts[5]);
    const int roundingAfter = std::fegetround();
    const int flagsAfter = std::fetestexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(roundingAfter, mode);
    EXPECT_EQ(flagsAfter, 0) << "flags raised inside reached the caller";
    for (std::size_t j = 0; j < counts.size(); ++j) {
      EXPECT_TRUE(sameBits(changed[j].crossProbability, standard[j].crossProbability)) << j;
      EXPECT_TRUE(sameBits(changed[j].averageDraws, standard[j].averageDraws)) << j;
    }
    EXPECT_TRUE(sameBits(single.crossProbability, standard[5].crossProbability));
  }
}

TEST(PlanInputs, OutOfRangeIsRefused) {
  const std::vector<double> boundary = boundaryOf(10, 20, 5);
  SamplingPlan plan = planOf(boundary);
  EXPECT_THROW(ornivel::planPointAt(plan, -1), ornivel::PlanArgumentError);
  EXPECT_THROW(ornivel::planPointAt(plan, 11), ornivel::PlanArgumentError);
  plan.sampleSize = 0;
  EXPECT_THROW(ornivel::planPointAt(plan, 1), ornivel::PlanArgumentError);
  plan.sampleSize = 11;
  EXPECT_THROW(ornivel::planPointAt(plan, 1), ornivel::PlanArgumentError);
  plan.sampleSize = 10;
  plan.boundary = nullptr;
  EXPECT_THROW(ornivel::planPointAt(plan, 1), ornivel::PlanArgumentError);

  plan = planOf(boundary);
  const std::vector<std::int32_t> counts = {0, 3, 12};
  std::vector<PlanPoint> points(counts.size());
  EXPECT_THROW(ornivel::planCurve(plan, counts.data(), counts.size(), points.data()),
               ornivel::PlanArgumentError);

  ornivel::BoundaryParams params;
  params.populationSize = 10;
  params.limitPercent = 20;
  params.oddsPercent = 5;
  EXPECT_THROW(ornivel::planForBoundary(params, 11, {1}), ornivel::PlanArgumentError);
  EXPECT_THROW(ornivel::planForBoundary(params, 10, {-1}), ornivel::PlanArgumentError);
}

TEST(PlanInputs, ChecksNameTheFault) {
  EXPECT_EQ(ornivel::checkSampleSize(10, 1), PlanFault::none);
  EXPECT_EQ(ornivel::checkSampleSize(10, 10), PlanFault::none);
  for (double bad : {0.0, 11.0, 2.5, -1.0, kNaN, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(ornivel::checkSampleSize(10, bad), PlanFault::sampleSizeOutOfRange) << bad;
  }
  const std::vector<double> good = {0, 5, 10};
  EXPECT_EQ(ornivel::checkMarkedCounts(10, good.data(), good.size()), PlanFault::none);
  EXPECT_EQ(ornivel::checkMarkedCounts(10, good.data(), 0), PlanFault::noMarkedCounts);
  for (double bad : {-1.0, 11.0, 0.5, kNaN}) {
    const std::vector<double> counts = {0, bad};
    EXPECT_EQ(ornivel::checkMarkedCounts(10, counts.data(), counts.size()),
              PlanFault::markedCountOutOfRange)
        << bad;
  }
  EXPECT_EQ(ornivel::checkGridCount(2), PlanFault::none);
  for (double bad : {1.0, 0.0, 2.5, kNaN, 3e9}) {
    EXPECT_EQ(ornivel::checkGridCount(bad), PlanFault::gridTooSmall) << bad;
  }
}

TEST(PlanMarkedCounts, GridsSpreadEvenlyFromZeroToN) {
  using Counts = std::vector<std::int32_t>;
  EXPECT_EQ(ornivel::markedCountGrid(10, 2), (Counts{0, 10}));
  EXPECT_EQ(ornivel::markedCountGrid(10, 3), (Counts{0, 5, 10}));
  EXPECT_EQ(ornivel::markedCountGrid(10, 4), (Counts{0, 3, 7, 10}));  // 3.33, 6.67
  EXPECT_EQ(ornivel::markedCountGrid(5, 3), (Counts{0, 3, 5}));       // 2.5 rounds up
  EXPECT_EQ(ornivel::markedCountGrid(3, 9), (Counts{0, 1, 2, 3}));    // more points than K
  EXPECT_EQ(ornivel::everyMarkedCount(3), (Counts{0, 1, 2, 3}));
  const Counts large = ornivel::markedCountGrid(2147483647, 3);
  EXPECT_EQ(large, (Counts{0, 1073741824, 2147483647}));
  EXPECT_THROW(ornivel::markedCountGrid(10, 1), ornivel::PlanArgumentError);
}

// The default values of K: every K for a small N; above, dense around c,
// where the curves turn, with c and c + 1 themselves.
TEST(PlanMarkedCounts, DefaultIsDenseAroundTheSplitCount) {
  EXPECT_EQ(ornivel::defaultMarkedCounts(100, 5), ornivel::everyMarkedCount(100));
  EXPECT_EQ(ornivel::defaultMarkedCounts(1, 0), ornivel::everyMarkedCount(1));
  const struct {
    std::int32_t n, c;
    std::size_t leastUpToTwiceC;  // values of K in 0..2c+1
  } cases[] = {{12000, 360, 25}, {101, 5, 12},     {250, 7, 16},
               {1000000, -1, 0}, {5000, 4999, 50}, {2147483647, 21474836, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE("N = " + std::to_string(c.n) + ", c = " + std::to_string(c.c));
    const std::vector<std::int32_t> counts = ornivel::defaultMarkedCounts(c.n, c.c);
    EXPECT_LE(counts.size(), 104u);
    EXPECT_GE(counts.size(), 60u);
    EXPECT_EQ(counts.front(), 0);
    EXPECT_EQ(counts.back(), c.n);
    for (std::size_t j = 1; j < counts.size(); ++j) EXPECT_LT(counts[j - 1], counts[j]);
    for (std::int32_t k : {c.c, c.c + 1}) {
      if (k >= 0 && k <= c.n) {
        EXPECT_TRUE(std::binary_search(counts.begin(), counts.end(), k)) << k;
      }
    }
    std::size_t near = 0;
    for (std::int32_t k : counts) near += static_cast<std::int64_t>(k) <= 2 * std::int64_t{c.c} + 1;
    EXPECT_GE(near, c.leastUpToTwiceC);
  }
}

}  // namespace
