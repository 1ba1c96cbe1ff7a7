#include "guarded_computation.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

#include "ornivel/call_memory.h"
#include "posterior_walk.h"
#include "precision.h"
#include "prior_and_threshold.h"

namespace ornivel {

// The posterior table q[0..N] is one block of N+1 extended values. It is
// taken with the plain allocation function rather than an array new, whose
// length check would tie the plug-in to a newer C++ runtime.
Extended* allocateTable(std::int64_t entries) {
  if (static_cast<std::uint64_t>(entries) > SIZE_MAX / sizeof(Extended)) throw std::bad_alloc();
  return static_cast<Extended*>(
      ::operator new(static_cast<std::size_t>(entries) * sizeof(Extended)));
}

std::int32_t splitCountInStandardEnvironment(std::int32_t populationSize, double limitPercent) {
  return static_cast<std::int32_t>(
      std::floor(splitProductInStandardEnvironment(populationSize, limitPercent)));
}

bool posteriorTableCanBeAllocated(std::int32_t populationSize) {
  if (populationSize < 0) return false;
  if (callExceedsAvailableMemory(populationSize)) return false;
  try {
    ::operator delete(allocateTable(std::int64_t{populationSize} + 1));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

double splitProductInStandardEnvironment(std::int32_t populationSize, double limitPercent) {
  const Extended fraction = static_cast<Extended>(limitPercent) / 100.0L;
  return roundToDouble(fraction * static_cast<Extended>(populationSize));
}

void computeBoundaryInStandardEnvironment(BoundaryParams params, double* boundary) {
  const std::int64_t n = params.populationSize;
  const std::int32_t c =
      splitCountInStandardEnvironment(params.populationSize, params.limitPercent);

  // A call that cannot fit in what the machine has is refused before it
  // takes anything, rather than grown until the machine runs out.
  if (callExceedsAvailableMemory(params.populationSize)) throw std::bad_alloc();
  Extended* q = allocateTable(n + 1);
  const WalkStart start = setUpPrior(params, c, q);
  if (n >= 2) walkPosterior(start, q, boundary);
  // After all N draws the excess range holds exactly when more than c are marked.
  boundary[n - 1] = static_cast<double>(static_cast<std::int64_t>(c) + 1);

  ::operator delete(q);
}

}  // namespace ornivel
