// Checks on the inputs of a boundary computation, shared by every front end.
//
// The computation itself trusts its inputs. Whatever reaches it from outside
// (a host's arrays, a command line, a weights file) passes through these
// first; each front end words the faults for its own users.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ornivel/boundary.h"

namespace ornivel {

enum class InputFault {
  none,
  populationNotFinite,   // N is NaN or infinite
  populationNotWhole,    // N has a fractional part (where it must be whole)
  populationBelowOne,    // N is below 1
  populationTooLarge,    // N is above 2^31 - 1
  splitCountOutOfRange,  // floor(N * limitPercent / 100) is outside -1..N or not a number
  tooFewWeights,         // fewer than N + 1 prior weights
};

enum class PopulationRounding {
  truncate,      // a host passes 10.9 for N = 10
  requireWhole,  // a command line must say what it means
};

// Checks N and, when it is acceptable, stores it in populationSize.
InputFault checkPopulation(double value, PopulationRounding rounding, std::int32_t* populationSize);

// The split count must lie between -1 (empty tolerable range) and N (empty
// excess range).
InputFault checkSplitCount(std::int32_t populationSize, double limitPercent);

// The weighted prior reads w[0..N].
InputFault checkWeightCount(std::int32_t populationSize, std::size_t weightCount);

// The split count the computation will use; only for a limitPercent that
// passed checkSplitCount.
std::int32_t splitCountOf(std::int32_t populationSize, double limitPercent);

// What a call holds for the result of N doubles and the posterior table of
// N+1 extended values, in MiB: the figure an out-of-memory message gives.
inline double boundaryMemoryMebibytes(std::int32_t populationSize) {
  const double bytes = static_cast<double>(populationSize) * sizeof(double) +
                       (static_cast<double>(populationSize) + 1.0) * sizeof(Extended);
  return bytes / (1024.0 * 1024.0);
}

}  // namespace ornivel
