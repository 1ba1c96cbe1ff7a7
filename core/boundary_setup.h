// The guarded body of the boundary computation.
#pragma once

#include "ornivel/boundary.h"
#include "precision.h"

namespace ornivel {

// Runs the whole computation; the caller has set the standard floating-point
// environment. Kept out of line and opaque to the optimiser so that no
// arithmetic is moved across the change of environment.
__attribute__((noipa)) void computeBoundaryInStandardEnvironment(BoundaryParams params,
                                                                 double* boundary);

__attribute__((noipa)) double splitProductInStandardEnvironment(std::int32_t populationSize,
                                                                double limitPercent);

// g = 2 / (N(N+1)), the mass per unit of k under the uniform prior.
PlatformReal uniformPriorStep(std::int32_t populationSize);

}  // namespace ornivel
