#include "prior_solve.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "beta_binomial_weights.h"

namespace ornivel {

namespace {

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double doubleOf(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

constexpr double kSmallestPositive = std::numeric_limits<double>::denorm_min();
constexpr double kLargest = std::numeric_limits<double>::max();

// The smallest double in (lowest, highest] for which holds is true, given
// holds(lowest) false, holds(highest) true and holds monotone in between;
// after halvings halvings at most.
template <typename Holds>
double smallestDoubleWhere(double lowest, double highest, Holds holds, int halvings) {
  std::uint64_t fails = bitsOf(lowest);
  std::uint64_t holdsAt = bitsOf(highest);
  for (int step = 0; step < halvings && holdsAt - fails > 1; ++step) {
    const std::uint64_t middle = fails + (holdsAt - fails) / 2;
    if (holds(doubleOf(middle))) {
      holdsAt = middle;
    } else {
      fails = middle;
    }
  }
  return doubleOf(holdsAt);
}

}  // namespace

double solveBetaForExcess(std::int32_t populationSize, std::int32_t splitCount, double p,
                          int halvings) {
  const Extended target = p;
  const auto holds = [&](double beta) {
    return excessProbabilityForAlphaOne(populationSize, beta, splitCount) <= target;
  };
  if (!holds(kLargest)) return 0.0;
  if (holds(kSmallestPositive)) return kSmallestPositive;
  return smallestDoubleWhere(kSmallestPositive, kLargest, holds, halvings);
}

BetaParameters expectedRateParameters(double rate, double m) {
  const Extended r = rate;
  const Extended size = m;
  const double alpha = storedAsDouble(1.0L + r * size);
  const double beta = storedAsDouble(1.0L + (1.0L - r) * size);
  return {alpha, beta};
}

bool reachesConfidence(std::int32_t populationSize, std::int32_t splitCount, double rate,
                       double confidence, double m) {
  const BetaParameters parameters = expectedRateParameters(rate, m);
  const WeightSums sums =
      betaBinomialSums(populationSize, parameters.alpha, parameters.beta, splitCount);
  return sums.tolerable >= static_cast<Extended>(confidence) * sums.total;
}

double solveImplicitSampleSize(std::int32_t populationSize, std::int32_t splitCount, double rate,
                               double confidence, int halvings) {
  const auto holds = [&](double m) {
    return reachesConfidence(populationSize, splitCount, rate, confidence, m);
  };
  if (!holds(kLargest) || holds(kSmallestPositive)) return 0.0;
  return smallestDoubleWhere(kSmallestPositive, kLargest, holds, halvings);
}

}  // namespace ornivel
