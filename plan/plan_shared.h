// What the plan's unwatched and watched entry points share.
#pragma once

#include <cstdint>
#include <vector>

#include "ornivel/plan.h"

namespace ornivel {

// Throw PlanArgumentError for a plan or a K out of range.
void requireValidPlan(const SamplingPlan& plan);
void requireValidMarkedCount(std::int32_t populationSize, std::int32_t markedCount);

// Throws PlanArgumentError for planForBoundary's arguments out of range.
void requirePlanForBoundaryArguments(const BoundaryParams& params, std::int32_t sampleSize,
                                     const std::vector<std::int32_t>& markedCounts);

// The processors this process may run on.
unsigned processorCount();

}  // namespace ornivel
