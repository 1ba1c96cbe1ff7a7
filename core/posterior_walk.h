// The posterior walk along the acceptance boundary.
#pragma once

#include <cstdint>

#include "ornivel/boundary.h"

namespace ornivel {

// Where the prior set-up leaves the walk: one draw made, and it was marked.
struct WalkStart {
  std::int32_t populationSize;  // N >= 2
  std::int32_t splitCount;      // c, -1..N
  Extended oddsThreshold;       // T
  Extended lowerMass;           // L: table mass for K <= c
  Extended upperMass;           // U: table mass for K > c
  // A second thread for the upper chain, or null.
  ChainWorker* chainWorker = nullptr;
};

// Walks sample sizes 1..N-1 over table[0..N] (updated in place and left
// normalised) and writes boundary[0..N-2].
void walkPosterior(const WalkStart& start, Extended* table, double* boundary);

}  // namespace ornivel
