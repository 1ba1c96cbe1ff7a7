/*
 * Finds the smallest number of draws at which the probability of crossing the boundary, for K
 * marked items, reaches a requested power, and reports the plan's characteristics at that size.
 * One recursion over all N draws yields the crossing probability of every shorter plan, so a
 * single scan replaces a run per candidate size. findSampleSize derives the boundary and the split
 * count from the parameters and passes both to findSampleSizeOnBoundary, which needs a boundary of
 * N values.
 */
#include <cmath>

#include "ornivel/fp_environment.h"
#include "ornivel/heap_array.h"
#include "ornivel/sample_size.h"
#include "plan_recursion.h"

namespace ornivel {

PlanFault checkPower(double power) {
  bool inRange = false;
  // A NaN power fails both comparisons and so counts as out of range.
  runInStandardFpEnvironment([&] { inRange = power > 0.0 && power <= 1.0; });
  return inRange ? PlanFault::none : PlanFault::powerOutOfRange;
}

SampleSizeResult findSampleSizeOnBoundary(SamplingPlan plan, std::int32_t splitCount,
                                          std::int32_t markedCount, double power) {
  if (plan.populationSize < 1 || plan.boundary == nullptr) {
    throw PlanArgumentError("sample size: N must be at least 1");
  }
  if (markedCount < 0 || markedCount > plan.populationSize) {
    throw PlanArgumentError("sample size: K must lie between 0 and N");
  }
  if (checkPower(power) != PlanFault::none) {
    throw PlanArgumentError("sample size: the power must lie above 0 and at most 1");
  }
  SampleSizeResult result;
  result.splitCount = splitCount;
  result.splitInRange = splitCount >= 0 && splitCount <= plan.populationSize;
  runInStandardFpEnvironment([&] {
    plan.sampleSize = plan.populationSize;
    HeapArray<double> within(static_cast<std::size_t>(plan.populationSize));
    {
      RecursionBuffers buffers;
      runPlanRecursion(plan, largestReachedCount(plan), markedCount, buffers, nullptr,
                       within.data());
    }
    // If no size reaches the power, n stays at N and the results describe the full-length plan.
    std::int32_t n = plan.populationSize;
    for (std::int32_t draws = 1; draws <= plan.populationSize; ++draws) {
      // With crossing probabilities 0.10, 0.45, 0.82 and a power of 0.8, the scan ends at 3 draws.
      if (within[static_cast<std::size_t>(draws) - 1] >= power) {
        result.found = true;
        n = draws;
        break;
      }
    }
    result.sampleSize = n;
    plan.sampleSize = n;
    RecursionBuffers buffers;
    // Depends on the sample size, so it is taken again after n is set; it does not depend on K and
    // serves both runs.
    const std::int32_t reached = largestReachedCount(plan);
    const PlanPoint atK = runPlanRecursion(plan, reached, markedCount, buffers, nullptr);
    result.crossProbability = atK.crossProbability;
    result.averageDraws = atK.averageDraws;
    if (result.splitInRange) {
      const PlanPoint atSplit = runPlanRecursion(plan, reached, splitCount, buffers, nullptr);
      result.averageDrawsAtSplit = atSplit.averageDraws;
      result.crossProbabilityAtSplit = atSplit.crossProbability;
    }
  });
  return result;
}

SampleSizeResult findSampleSize(BoundaryParams params, std::int32_t markedCount, double power,
                                std::vector<double>* boundary) {
  // Checked before N sizes the array, since a negative N would convert to a huge length.
  if (params.populationSize < 1) throw PlanArgumentError("sample size: N must be at least 1");
  if (markedCount < 0 || markedCount > params.populationSize) {
    throw PlanArgumentError("sample size: K must lie between 0 and N");
  }
  if (checkPower(power) != PlanFault::none) {
    throw PlanArgumentError("sample size: the power must lie above 0 and at most 1");
  }
  HeapArray<double> values(static_cast<std::size_t>(params.populationSize));
  computeBoundary(params, values.data());
  std::int32_t splitCount = 0;
  runInStandardFpEnvironment([&] {
    splitCount = static_cast<std::int32_t>(
        std::floor(splitProduct(params.populationSize, params.limitPercent)));
  });
  SamplingPlan plan;
  plan.populationSize = params.populationSize;
  plan.boundary = values.data();
  plan.sampleSize = params.populationSize;
  const SampleSizeResult result = findSampleSizeOnBoundary(plan, splitCount, markedCount, power);
  // Copies all N values, not just the first n, and only once nothing above has thrown.
  if (boundary != nullptr) boundary->assign(values.data(), values.data() + values.size());
  return result;
}

}  // namespace ornivel
