// The boundary as a person reads it: runs of sample sizes over which the
// marked count holds, rather than one value per sample size.
#pragma once

#include <cstdint>
#include <vector>

namespace ornivel_rendering {

struct BoundaryStep {
  std::int32_t firstSize = 0;  // sample sizes, counted from 1
  std::int32_t lastSize = 0;
  double firstValue = 0.0;  // marked count at firstSize
  // Flat: the same count over the whole run. Otherwise the count rises by
  // one per sample size, from firstValue to firstValue + (lastSize - firstSize).
  bool flat = true;
  // The first sample size of the run whose count does not exceed the sample
  // size; lastSize + 1 when none. Before it the count is not reachable yet:
  // it asks for more marked items than items drawn.
  std::int32_t reachableFrom = 0;

  double lastValue() const { return flat ? firstValue : firstValue + (lastSize - firstSize); }
};

// The runs of boundary[0..n-1] in order. Equal neighbours form a flat run;
// three or more sample sizes whose counts rise by exactly one each form a
// rising run (no flat run of two or more is split to make one).
std::vector<BoundaryStep> boundarySteps(const double* boundary, std::int32_t n);

}  // namespace ornivel_rendering
