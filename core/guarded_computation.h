// The body of the boundary computation and of the split product: what runs
// inside the floating-point guard that computeBoundary and splitProduct set.
#pragma once

#include <cstdint>

#include "ornivel/boundary.h"
#include "ornivel/fp_environment.h"
#include "ornivel/progress.h"

namespace ornivel {

// Runs the whole computation; the caller has set the standard floating-point
// environment. Kept out of line and opaque to the optimiser so that no
// arithmetic is moved across the change of environment.
ORNIVEL_FP_OPAQUE void computeBoundaryInStandardEnvironment(BoundaryParams params,
                                                            double* boundary);

ORNIVEL_FP_OPAQUE double splitProductInStandardEnvironment(std::int32_t populationSize,
                                                           double limitPercent);

// The same computation, watched by progress; on Outcome::stopped the table
// is given back and boundary holds unspecified values.
ORNIVEL_FP_OPAQUE Outcome computeWatchedBoundaryInStandardEnvironment(BoundaryParams params,
                                                                      double* boundary,
                                                                      ProgressPacer& progress);

// What both share: the split count c, and the posterior table's memory (one
// block for operator delete; std::bad_alloc when it cannot be had).
std::int32_t splitCountInStandardEnvironment(std::int32_t populationSize, double limitPercent);
Extended* allocateTable(std::int64_t entries);

}  // namespace ornivel
