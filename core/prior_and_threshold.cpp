#include "prior_and_threshold.h"

#include <cstdint>

#include "posterior_walk.h"
#include "precision.h"

namespace ornivel {

PlatformReal uniformPriorStep(std::int32_t populationSize) {
  // N(N+1) is formed in double, where it cannot overflow; it is exact there
  // up to N = 2^27 and rounded once above.
  const double n = static_cast<double>(populationSize);
  return PlatformReal(2) / static_cast<PlatformReal>(roundToDouble(n * (n + 1.0)));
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
  return WalkStart{params.populationSize, splitCount, threshold, lower, upper, params.chainWorker};
}

}  // namespace ornivel
