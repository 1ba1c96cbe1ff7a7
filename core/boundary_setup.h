// The guarded body of the boundary computation.
#pragma once

#include "ornivel/boundary.h"
#include "ornivel/fp_environment.h"
#include "posterior_walk.h"
#include "precision.h"

namespace ornivel {

// Runs the whole computation; the caller has set the standard floating-point
// environment. Kept out of line and opaque to the optimiser so that no
// arithmetic is moved across the change of environment.
ORNIVEL_FP_OPAQUE void computeBoundaryInStandardEnvironment(BoundaryParams params,
                                                            double* boundary);

ORNIVEL_FP_OPAQUE double splitProductInStandardEnvironment(std::int32_t populationSize,
                                                           double limitPercent);

// Fills the posterior table q[0..N] from the prior (the weights, or the
// uniform prior when there are none) in the state of one draw made and found
// marked, and returns the walk's start: the table's lower and upper sums and
// the odds threshold.
WalkStart setUpPrior(const BoundaryParams& params, std::int32_t splitCount, Extended* table);

// g = 2 / (N(N+1)), the mass per unit of k under the uniform prior.
PlatformReal uniformPriorStep(std::int32_t populationSize);

}  // namespace ornivel
