// The state a walk starts from, set up the way computeBoundary sets it up:
// one draw made and found marked, the prior table q[k] = w[k] * k / N (or
// 2k / (N(N+1)) without weights), its lower and upper sums and the odds
// threshold.
#pragma once

#include <vector>

#include "ornivel/boundary.h"
#include "posterior_walk.h"

namespace ornivel_reference {

struct WalkInput {
  ornivel::WalkStart start;
  std::vector<ornivel::Extended> table;  // q[0..N]
};

// Empty weights select the uniform prior. Requires N >= 2 and a split count
// in -1..N.
WalkInput priorWalkInput(int n, double limitPercent, double oddsPercent,
                         const std::vector<double>& weights);

// A start from an arbitrary table q[0..N]: the sums are formed from it in
// ascending k, as the prior forms them.
WalkInput tableWalkInput(int splitCount, ornivel::Extended threshold,
                         std::vector<ornivel::Extended> table);

}  // namespace ornivel_reference
