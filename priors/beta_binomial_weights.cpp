#include "beta_binomial_weights.h"

#include <cstdint>

namespace ornivel {

namespace {

// Below this a weight is 0: 2^-1022, the smallest normal double.
constexpr double kSmallestWeight = 2.2250738585072014e-308;
// Below this an extended weight no longer counts in the solve's sums.
constexpr Extended kNegligibleWeight = 0x1p-100L;

inline Extended fabsExtended(Extended value) { return value < 0.0L ? -value : value; }

// (a - 1)(N - K) - (b - 1)(K + 1): non-negative exactly when w[K+1] >= w[K].
inline Extended riseTest(std::int64_t n, std::int64_t k, Extended alpha, Extended beta) {
  return (alpha - 1.0L) * static_cast<Extended>(n - k) -
         (beta - 1.0L) * static_cast<Extended>(k + 1);
}

// One step of the recursion between K and K + 1. The numerator
// (N - K)(K + alpha) and the denominator (K + 1)(N - K - 1 + beta) differ by
// the rise test. Where the ratio lies within a half of 1 it is formed as
//   w[K+1] / w[K] = 1 + rise / denominator,   w[K] / w[K+1] = 1 - rise / numerator,
// elsewhere as the quotient of the two products. Near 1 the quotient of two
// nearly equal products carries rounding errors that lean one way from step
// to step (a relative drift of 4e-15 over 2 10^5 steps was measured), while
// the small term rise / denominator carries its rounding only in its own low
// bits; far from 1 the sum would cancel and the quotient is exact to an ulp.
struct StepFactors {
  Extended rise;
  Extended numerator;
  Extended denominator;
};

// The counts K, K + 1, N - K and N - K - 1 all lie in 0..N and are converted
// from 32-bit integers: on IA-32 a 64-bit integer would be stored in two
// halves and loaded whole, which stalls every step.
inline StepFactors stepFactors(std::int32_t k, std::int32_t rest, Extended alpha, Extended beta) {
  const Extended count = static_cast<Extended>(k);
  const Extended next = static_cast<Extended>(k + 1);
  const Extended remaining = static_cast<Extended>(rest);
  const Extended rise = (alpha - 1.0L) * remaining - (beta - 1.0L) * next;
  const Extended numerator = remaining * (count + alpha);
  const Extended denominator = next * (static_cast<Extended>(rest - 1) + beta);
  return {rise, numerator, denominator};
}

// Runs the recursion from the start outward and calls visit(K, weight) for
// every K in the order up from the start (the start first), then down from
// the start - 1. On a falling side, the walk ends where stop(weight) first
// holds; visit is not called for that K or the rest of that side.
template <typename Visit, typename Stop>
void walkRecursion(std::int32_t populationSize, double alphaValue, double betaValue, Visit visit,
                   Stop stop) {
  const std::int64_t n = populationSize;
  const Extended alpha = alphaValue;
  const Extended beta = betaValue;
  const std::int64_t start = recursionStart(populationSize, alphaValue, betaValue);
  // Only the U-shaped prior rises again after falling; there the start is 0
  // and every K is visited.
  const bool falling = !(start == 0 && n > 0 && riseTest(n, 0, alpha, beta) < 0.0L &&
                         riseTest(n, n - 1, alpha, beta) >= 0.0L);
  Extended weight = 1.0L;
  visit(start, weight);
  for (std::int64_t k = start; k < n; ++k) {
    const StepFactors f =
        stepFactors(static_cast<std::int32_t>(k), static_cast<std::int32_t>(n - k), alpha, beta);
    const bool nearOne = 2.0L * fabsExtended(f.rise) <= f.denominator;
    weight = weight * (nearOne ? 1.0L + f.rise / f.denominator : f.numerator / f.denominator);
    if (falling && stop(weight)) break;
    visit(k + 1, weight);
  }
  weight = 1.0L;
  for (std::int64_t k = start - 1; k >= 0; --k) {
    const StepFactors f =
        stepFactors(static_cast<std::int32_t>(k), static_cast<std::int32_t>(n - k), alpha, beta);
    const bool nearOne = 2.0L * fabsExtended(f.rise) <= f.numerator;
    weight = weight * (nearOne ? 1.0L - f.rise / f.numerator : f.denominator / f.numerator);
    if (stop(weight)) break;
    visit(k, weight);
  }
}

}  // namespace

std::int32_t recursionStart(std::int32_t populationSize, double alphaValue, double betaValue) {
  const std::int64_t n = populationSize;
  const Extended alpha = alphaValue;
  const Extended beta = betaValue;
  if (n == 0) return 0;
  const Extended slope = alpha + beta - 2.0L;  // the rise test falls by this per K
  if (slope <= 0.0L) {
    // The rise test does not fall: the weights rise throughout, or fall
    // first.
    return riseTest(n, 0, alpha, beta) >= 0.0L ? populationSize : 0;
  }
  // The rise test falls: the mode is the first K where it is negative.
  // Estimated from its zero, then moved to the exact place.
  const Extended zero = ((alpha - 1.0L) * static_cast<Extended>(n) - (beta - 1.0L)) / slope;
  std::int64_t k = 0;
  if (zero >= static_cast<Extended>(n)) {
    k = n;
  } else if (zero > 0.0L) {
    k = static_cast<std::int64_t>(zero);
  }
  while (k > 0 && riseTest(n, k - 1, alpha, beta) < 0.0L) --k;
  while (k < n && riseTest(n, k, alpha, beta) >= 0.0L) ++k;
  return static_cast<std::int32_t>(k);
}

void fillBetaBinomialWeights(std::int32_t populationSize, double alpha, double beta,
                             double* weights) {
  for (std::int64_t k = 0; k <= populationSize; ++k) weights[k] = 0.0;
  walkRecursion(
      populationSize, alpha, beta,
      [weights](std::int64_t k, Extended weight) {
        const double rounded = storedAsDouble(weight);
        weights[k] = rounded < kSmallestWeight ? 0.0 : rounded;
      },
      [](Extended weight) { return storedAsDouble(weight) < kSmallestWeight; });
}

WeightSums betaBinomialSums(std::int32_t populationSize, double alpha, double beta,
                            std::int32_t splitCount) {
  WeightSums sums;
  walkRecursion(
      populationSize, alpha, beta,
      [&sums, splitCount](std::int64_t k, Extended weight) {
        if (k <= splitCount) sums.tolerable += weight;
        sums.total += weight;
      },
      [](Extended weight) { return weight < kNegligibleWeight; });
  return sums;
}

Extended excessProbabilityForAlphaOne(std::int32_t populationSize, double beta,
                                      std::int32_t splitCount) {
  const std::int64_t n = populationSize;
  const Extended b = beta;
  Extended product = 1.0L;
  for (std::int32_t i = 0; i <= splitCount; ++i) {
    const Extended remaining = static_cast<Extended>(static_cast<std::int32_t>(n - i));
    product = product * (remaining / (remaining + b));
  }
  return product;
}

}  // namespace ornivel
