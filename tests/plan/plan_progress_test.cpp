// The plan watched by a progress function: the same bits as unwatched,
// whatever the function does to the floating-point state; a stop ends the
// call soon with Outcome::stopped and the next call is exact.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "emulated_build.h"
#include "fp_state_upsetting_progress.h"
#include "ornivel/boundary.h"
#include "ornivel/plan.h"

namespace {

ornivel::BoundaryParams paramsFor(int n) {
  ornivel::BoundaryParams params;
  params.populationSize = n;
  params.limitPercent = 5;
  params.oddsPercent = 5;
  return params;
}

bool samePoints(const std::vector<ornivel::PlanPoint>& a,
                const std::vector<ornivel::PlanPoint>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t j = 0; j < a.size(); ++j) {
    if (a[j].markedCount != b[j].markedCount ||
        std::memcmp(&a[j].crossProbability, &b[j].crossProbability, sizeof(double)) != 0 ||
        std::memcmp(&a[j].averageDraws, &b[j].averageDraws, sizeof(double)) != 0) {
      return false;
    }
  }
  return true;
}

// 101 K near the split, where every K runs to n: long enough for calls.
std::vector<std::int32_t> nearSplit(int n) {
  std::vector<std::int32_t> counts;
  for (int j = 0; j <= 100; ++j) counts.push_back(static_cast<std::int32_t>(j * (n / 10) / 100));
  return counts;
}

TEST(PlanProgress, WatchedPlanHasTheSameBits) {
  // Under an emulator, 12,000 items take as long as 40,000 natively.
  const int n = ornivel_test::nativeOrEmulated(40000, 12000);
  std::vector<double> expectedBoundary;
  const std::vector<ornivel::PlanPoint> expected =
      ornivel::planForBoundary(paramsFor(n), n, nearSplit(n), &expectedBoundary);
  ornivel_test::UpsettingProgress seen;
  std::vector<ornivel::PlanPoint> points;
  std::vector<double> boundary;
  EXPECT_EQ(ornivel::planForBoundary(paramsFor(n), n, nearSplit(n),
                                     ornivel_test::upsettingControl(&seen), &points, &boundary),
            ornivel::Outcome::completed);
  EXPECT_TRUE(samePoints(points, expected));
  EXPECT_EQ(std::memcmp(boundary.data(), expectedBoundary.data(), n * sizeof(double)), 0);
  EXPECT_GT(seen.calls, 1);
  EXPECT_TRUE(seen.fractionsRose);
}

TEST(PlanProgress, StopEndsTheCurveSoonAndTheNextCallIsExact) {
  // Under an emulator 30,000 items: the curve still runs for many reports.
  const int n = ornivel_test::nativeOrEmulated(150000, 30000);
  std::vector<double> boundary(n);
  ornivel::computeBoundary(paramsFor(n), boundary.data());
  ornivel::SamplingPlan plan;
  plan.populationSize = n;
  plan.boundary = boundary.data();
  plan.sampleSize = n;
  const std::vector<std::int32_t> counts = nearSplit(n);  // on one thread, about ten seconds
  // A point the curve has not reached keeps this mark.
  ornivel::PlanPoint unreached;
  unreached.crossProbability = -1.0;
  std::vector<ornivel::PlanPoint> points(counts.size(), unreached);
  ornivel_test::UpsettingProgress seen;
  seen.stopAtCall = 2;
  EXPECT_EQ(ornivel::planCurve(plan, counts.data(), counts.size(), points.data(),
                               ornivel_test::upsettingControl(&seen), 1),
            ornivel::Outcome::stopped);
  // The curve ends at that report: no report after it, and the last values
  // of K are never reached.
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(points.back().crossProbability, -1.0);

  const std::vector<std::int32_t> few = {0, 7000, 9000};
  std::vector<ornivel::PlanPoint> expected(few.size());
  ornivel::planCurve(plan, few.data(), few.size(), expected.data());
  std::vector<ornivel::PlanPoint> again(few.size());
  ornivel_test::UpsettingProgress watching;
  EXPECT_EQ(ornivel::planCurve(plan, few.data(), few.size(), again.data(),
                               ornivel_test::upsettingControl(&watching)),
            ornivel::Outcome::completed);
  EXPECT_TRUE(samePoints(again, expected));
}

}  // namespace
