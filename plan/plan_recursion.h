// The forward recursion over the states of a sampling plan that have not
// crossed the boundary yet, for one true number of marked items.
#pragma once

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

// Working memory of one thread: the masses of the states before and after a
// draw, indexed by the marked count.
struct RecursionBuffers {
  HeapArray<double> current;
  HeapArray<double> next;
};

// The characteristics at one K; runs in the caller's floating-point
// environment, which must be the standard one. The plan and K are in range.
// reachedCount is largestReachedCount(plan). When crossedWithinDraws is not
// null it receives n values: element i-1 is the crossing probability of the
// same plan ended after i draws, the same bits as its crossProbability.
PlanPoint runPlanRecursion(const SamplingPlan& plan, std::int32_t reachedCount,
                           std::int32_t markedCount, RecursionBuffers& buffers,
                           double* crossingByDraw, double* crossedWithinDraws = nullptr);

}  // namespace ornivel
