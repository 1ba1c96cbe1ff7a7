// The forward recursion over the states of a sampling plan that have not
// crossed the boundary yet, for one true number of marked items.
#pragma once

#include <atomic>
#include <cstdint>

#include "ornivel/heap_array.h"
#include "ornivel/plan.h"

namespace ornivel {

// The smallest whole count of marked items among i draws that reaches the
// boundary value b (X_i >= b), limited to i + 1, which no count of i draws
// reaches: 0 for b <= 0, i + 1 for b > i or NaN.
std::int64_t crossingCount(double boundaryValue, std::int64_t draws);

// The largest marked count that any state can hold, crossed or not, when
// sampling ends at n draws at the latest: one above the largest count that
// stays below the boundary at some sample size before n. The recursion needs
// count + 1 entries for every K (fewer for K below it).
std::int32_t largestReachedCount(const SamplingPlan& plan);

// What the boundary decides for one K whatever the draws: the first draw at
// which some marked count the population allows reaches the boundary (0 when
// none does up to n), and the first draw at which every such count reaches
// it (0 when there is none up to n), after which the boundary has been
// crossed for certain.
struct PlanCertainty {
  std::int32_t firstPossibleDraw = 0;
  std::int32_t certainDraw = 0;
};
PlanCertainty certaintyOf(const SamplingPlan& plan, std::int32_t markedCount);

// Working memory of one thread: the masses of the states before and after a
// draw, indexed by the marked count.
struct RecursionBuffers {
  HeapArray<double> current;
  HeapArray<double> next;
};

// What a watched recursion reports to and reads from the thread that
// watches it: the draws done (added in batches), and whether to stop.
struct RecursionWatch {
  std::atomic<std::int64_t>* drawsDone;
  const std::atomic<bool>* stop;
};

// The characteristics at one K; runs in the caller's floating-point
// environment, which must be the standard one. The plan and K are in range.
// reachedCount is largestReachedCount(plan). When crossedWithinDraws is not
// null it receives n values: element i-1 is the crossing probability of the
// same plan ended after i draws, the same bits as its crossProbability.
PlanPoint runPlanRecursion(const SamplingPlan& plan, std::int32_t reachedCount,
                           std::int32_t markedCount, RecursionBuffers& buffers,
                           double* crossingByDraw, double* crossedWithinDraws = nullptr,
                           const RecursionWatch* watch = nullptr);

}  // namespace ornivel
