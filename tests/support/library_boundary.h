// The boundary as the library computes it, for tests that compare a front
// end (or another caller) with it.
#pragma once

#include <cstddef>
#include <vector>

#include "ornivel/boundary.h"

namespace ornivel_test {

inline std::vector<double> libraryBoundary(int n, double limitPercent, double oddsPercent,
                                           const std::vector<double>& weights = {}) {
  std::vector<double> boundary(static_cast<std::size_t>(n));
  ornivel::BoundaryParams params;
  params.populationSize = n;
  params.limitPercent = limitPercent;
  params.oddsPercent = oddsPercent;
  params.priorWeights = weights.empty() ? nullptr : weights.data();
  ornivel::computeBoundary(params, boundary.data());
  return boundary;
}

}  // namespace ornivel_test
