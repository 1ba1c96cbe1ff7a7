// The functions of the plan library that hand back standard vectors: the
// lists of K and the plan of a boundary in one call. Kept apart from the
// computation, which the plug-ins link without the standard containers.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ornivel/boundary.h"
#include "ornivel/heap_array.h"
#include "ornivel/plan.h"
#include "plan_shared.h"

namespace ornivel {

std::vector<std::int32_t> everyMarkedCount(std::int32_t populationSize) {
  std::vector<std::int32_t> counts;
  if (populationSize < 0) return counts;
  counts.reserve(static_cast<std::size_t>(populationSize) + 1);
  for (std::int32_t k = 0; k <= populationSize; ++k) {
    counts.push_back(k);
    if (k == populationSize) break;  // k + 1 would overflow at the largest N
  }
  return counts;
}

std::vector<std::int32_t> markedCountGrid(std::int32_t populationSize, std::int32_t count) {
  if (count < 2) throw PlanArgumentError("plan: an even grid of K needs at least 2 points");
  if (static_cast<std::int64_t>(count) > static_cast<std::int64_t>(populationSize) + 1) {
    return everyMarkedCount(populationSize);
  }
  // Whole-number arithmetic: j N / (count - 1), halves rounded up.
  const std::int64_t steps = count - 1;
  std::vector<std::int32_t> counts;
  counts.reserve(static_cast<std::size_t>(count));
  for (std::int64_t j = 0; j <= steps; ++j) {
    const std::int64_t product = j * populationSize;
    const std::int64_t quotient = product / steps;
    const std::int64_t remainder = product % steps;
    counts.push_back(static_cast<std::int32_t>(quotient + (2 * remainder >= steps ? 1 : 0)));
  }
  return counts;
}

namespace {

// count values from `from` to `to` (from <= to), evenly, rounded as
// markedCountGrid rounds: from + j (to - from) / (count - 1), halves up.
void appendEvenly(std::int64_t from, std::int64_t to, std::int64_t count,
                  std::vector<std::int32_t>* counts) {
  const std::int64_t steps = count - 1;
  for (std::int64_t j = 0; j <= steps; ++j) {
    const std::int64_t product = j * (to - from);
    const std::int64_t value = from + product / steps + (2 * (product % steps) >= steps ? 1 : 0);
    counts->push_back(static_cast<std::int32_t>(value));
  }
}

}  // namespace

std::vector<std::int32_t> defaultMarkedCounts(std::int32_t populationSize,
                                              std::int32_t splitCount) {
  if (populationSize <= kEveryMarkedCountUpTo) return everyMarkedCount(populationSize);
  const std::int64_t n = populationSize;
  const std::int64_t c = splitCount;
  const std::int64_t denseEnd = std::min<std::int64_t>(n, std::max<std::int64_t>(4 * (c + 1), 40));
  std::vector<std::int32_t> counts;
  counts.reserve(kDenseGridPoints + kSparseGridPoints + 2);
  appendEvenly(0, denseEnd, kDenseGridPoints, &counts);
  appendEvenly(denseEnd, n, kSparseGridPoints, &counts);
  for (std::int64_t k : {c, c + 1}) {
    if (k >= 0 && k <= n) counts.push_back(static_cast<std::int32_t>(k));
  }
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  return counts;
}

void requirePlanForBoundaryArguments(const BoundaryParams& params, std::int32_t sampleSize,
                                     const std::vector<std::int32_t>& markedCounts) {
  // Checked before the boundary, whose cost grows with N squared.
  if (params.populationSize < 1 || sampleSize < 1 || sampleSize > params.populationSize) {
    throw PlanArgumentError("plan: N must be at least 1 and n lie between 1 and N");
  }
  for (std::int32_t k : markedCounts) {
    if (k < 0 || k > params.populationSize) {
      throw PlanArgumentError("plan: every K must lie between 0 and N");
    }
  }
}

std::vector<PlanPoint> planForBoundary(BoundaryParams params, std::int32_t sampleSize,
                                       const std::vector<std::int32_t>& markedCounts,
                                       std::vector<double>* boundary, unsigned threadCount) {
  requirePlanForBoundaryArguments(params, sampleSize, markedCounts);

  // Not written before the core writes it: for an N whose posterior table
  // cannot be had, the call fails at once instead of first filling N
  // doubles.
  HeapArray<double> values(static_cast<std::size_t>(params.populationSize));
  computeBoundary(params, values.data());
  SamplingPlan plan;
  plan.populationSize = params.populationSize;
  plan.boundary = values.data();
  plan.sampleSize = sampleSize;
  std::vector<PlanPoint> points(markedCounts.size());
  planCurve(plan, markedCounts.data(), markedCounts.size(), points.data(), threadCount);
  if (boundary != nullptr) boundary->assign(values.data(), values.data() + values.size());
  return points;
}

}  // namespace ornivel
