#include "boundary_setup.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

#include "posterior_walk.h"
#include "precision.h"

namespace ornivel {

namespace {

// The posterior table q[0..N] is one block of N+1 extended values. It is
// taken with the plain allocation function rather than an array new, whose
// length check would tie the plug-in to a newer C++ runtime.
Extended* allocateTable(std::int64_t entries) {
  if (static_cast<std::uint64_t>(entries) > SIZE_MAX / sizeof(Extended)) throw std::bad_alloc();
  return static_cast<Extended*>(
      ::operator new(static_cast<std::size_t>(entries) * sizeof(Extended)));
}

}  // namespace

bool posteriorTableCanBeAllocated(std::int32_t populationSize) {
  if (populationSize < 0) return false;
  try {
    ::operator delete(allocateTable(std::int64_t{populationSize} + 1));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

PlatformReal uniformPriorStep(std::int32_t populationSize) {
  // N(N+1) is formed in double, where it cannot overflow; it is exact there
  // up to N = 2^27 and rounded once above.
  const double n = static_cast<double>(populationSize);
  return PlatformReal(2) / static_cast<PlatformReal>(roundToDouble(n * (n + 1.0)));
}

double splitProductInStandardEnvironment(std::int32_t populationSize, double limitPercent) {
  const Extended fraction = static_cast<Extended>(limitPercent) / 100.0L;
  return roundToDouble(fraction * static_cast<Extended>(populationSize));
}

WalkStart setUpPrior(const BoundaryParams& params, std::int32_t splitCount, Extended* q) {
  const std::int64_t n = params.populationSize;
  const std::int64_t c = splitCount;
  Extended lower = 0.0L;
  Extended upper = 0.0L;
  Extended threshold;
  const PlatformReal p = static_cast<PlatformReal>(params.oddsPercent) / PlatformReal(100);
  const double* w = params.priorWeights;
  if (w != nullptr) {
    // Weighted prior: q[k] = w[k] * k / N, left unnormalised.
    const PlatformReal r = PlatformReal(1) / static_cast<PlatformReal>(n);
    Extended lowerWeight = 0.0L;
    Extended upperWeight = 0.0L;
    for (std::int64_t k = 0; k <= n; ++k) {
      q[k] = (static_cast<Extended>(k) * r) * w[k];
      if (k <= c) {
        lower += q[k];
        lowerWeight += w[k];
      } else {
        upper += q[k];
        upperWeight += w[k];
      }
    }
    threshold = upperWeight / (lowerWeight * p);
  } else {
    // Uniform prior: q[k] = 2k / (N(N+1)), which sums to 1.
    const PlatformReal g = uniformPriorStep(params.populationSize);
    for (std::int64_t k = 0; k <= n; ++k) {
      q[k] = static_cast<Extended>(k) * g;
      if (k <= c) {
        lower += q[k];
      } else {
        upper += q[k];
      }
    }
    const PlatformReal excessCount = static_cast<PlatformReal>(n - c);
    const PlatformReal tolerableCount = static_cast<PlatformReal>(c + 1);
    threshold = excessCount / (p * tolerableCount);
  }
  return WalkStart{params.populationSize, splitCount, threshold, lower, upper};
}

void computeBoundaryInStandardEnvironment(BoundaryParams params, double* boundary) {
  const std::int64_t n = params.populationSize;
  const std::int32_t c = static_cast<std::int32_t>(
      std::floor(splitProductInStandardEnvironment(params.populationSize, params.limitPercent)));

  Extended* q = allocateTable(n + 1);
  const WalkStart start = setUpPrior(params, c, q);
  if (n >= 2) walkPosterior(start, q, boundary);
  // After all N draws the excess range holds exactly when more than c are marked.
  boundary[n - 1] = static_cast<double>(static_cast<std::int64_t>(c) + 1);

  ::operator delete(q);
}

}  // namespace ornivel
