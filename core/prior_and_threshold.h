// The walk's start: the posterior table filled from the prior, its lower and
// upper sums, and the odds threshold the posterior odds are held to.
#pragma once

#include <cstdint>

#include "ornivel/boundary.h"
#include "posterior_walk.h"
#include "precision.h"

namespace ornivel {

// Fills the posterior table q[0..N] from the prior (the weights, or the
// uniform prior when there are none) in the state of one draw made and found
// marked, and returns the walk's start: the table's lower and upper sums and
// the odds threshold.
WalkStart setUpPrior(const BoundaryParams& params, std::int32_t splitCount, Extended* table);

// g = 2 / (N(N+1)), the mass per unit of k under the uniform prior.
PlatformReal uniformPriorStep(std::int32_t populationSize);

}  // namespace ornivel
