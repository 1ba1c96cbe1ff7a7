#include "attribute_solve.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ornivel {

namespace {

std::int64_t clampedQuotient(const mpz_class& numerator, const mpz_class& denominator,
                             std::int64_t largest) {
  mpz_class quotient;
  mpz_fdiv_q(quotient.get_mpz_t(), numerator.get_mpz_t(), denominator.get_mpz_t());
  if (cmp(quotient, mpz_class(std::to_string(largest))) > 0) return largest;
  return std::stoll(quotient.get_str());
}

mpz_class whole(std::int64_t value) { return mpz_class(std::to_string(value)); }

double doubleOfBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Between the non-negative doubles low (where holds is false) and high (where
// it is true), the smallest double where it is true, the doubles being ordered
// like their bit patterns.
template <typename Holds>
double smallestDoubleWhere(double low, double high, Holds holds) {
  std::uint64_t lo = bitsOf(low), hi = bitsOf(high);
  while (hi - lo > 1) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (holds(doubleOfBits(mid))) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return doubleOfBits(hi);
}

}  // namespace

PlannedSample leastSampleSize(DeviationLaw law, std::int64_t populationSize,
                              std::int64_t markedCount, const Fraction& tolerable,
                              const Fraction& expected, const Fraction& risk,
                              std::int64_t largest) {
  DeviationDistribution d;
  d.law = law;
  d.populationSize = populationSize;
  d.markedCount = markedCount;
  d.rate = tolerable;
  const auto meets = [&](std::int64_t n, std::int64_t x) {
    d.drawn = n;
    return compareCumulative(d, x, risk) <= 0;
  };
  PlannedSample plan;
  const bool none = sgn(expected.numerator) == 0;
  for (std::int64_t x = 0;; ++x) {
    // The n with ceil(n expected) = x: (x - 1) / expected < n <= x / expected.
    std::int64_t low = 1, high = largest;
    if (!none) {
      if (x == 0) continue;
      low = clampedQuotient(whole(x - 1) * expected.denominator, expected.numerator, largest) + 1;
      high = clampedQuotient(whole(x) * expected.denominator, expected.numerator, largest);
    } else if (x > 0) {
      return plan;
    }
    low = std::max(low, x + 1);
    if (low > largest) return plan;
    if (low > high) continue;
    std::int64_t fails = low - 1, holds = -1;
    if (none) {
      // One block without end: the first n that holds, by doubling steps.
      for (std::int64_t step = 1;; step *= 2) {
        const std::int64_t n = std::min(low + step - 1, high);
        if (meets(n, x)) {
          holds = n;
          break;
        }
        fails = n;
        if (n == high) break;
      }
      if (holds < 0) return plan;
    } else {
      if (!meets(high, x)) continue;
      holds = high;
    }
    while (holds - fails > 1) {
      const std::int64_t mid = fails + (holds - fails) / 2;
      if (meets(mid, x)) {
        holds = mid;
      } else {
        fails = mid;
      }
    }
    plan.found = true;
    plan.sampleSize = holds;
    plan.allowedDeviations = x;
    return plan;
  }
}

double binomialUpperLimit(std::int64_t n, std::int64_t k, const Fraction& risk) {
  if (k >= n) return 1.0;
  const long double r = extendedOf(risk);
  return smallestDoubleWhere(0.0, 1.0, [&](double p) { return binomialCumulative(n, k, p) <= r; });
}

double poissonUpperMean(std::int64_t k, const Fraction& risk) {
  const long double r = extendedOf(risk);
  const auto holds = [&](double lambda) { return poissonCumulative(k, lambda) <= r; };
  double high = static_cast<double>(k) + 1.0;
  while (!holds(high)) high *= 2.0;
  return smallestDoubleWhere(0.0, high, holds);
}

std::int64_t hypergeometricUpperCount(std::int64_t populationSize, std::int64_t n, std::int64_t k,
                                      const Fraction& risk) {
  DeviationDistribution d;
  d.law = DeviationLaw::hypergeometric;
  d.populationSize = populationSize;
  d.drawn = n;
  const auto notRuledOut = [&](std::int64_t K) {
    d.markedCount = K;
    return compareCumulative(d, k, risk) > 0;
  };
  // K = k is never ruled out (P(X <= k) = 1), nor more than N - (n - k).
  std::int64_t kept = k, ruledOut = populationSize - (n - k) + 1;
  if (notRuledOut(ruledOut - 1)) return ruledOut - 1;
  ruledOut -= 1;
  while (ruledOut - kept > 1) {
    const std::int64_t mid = kept + (ruledOut - kept) / 2;
    if (notRuledOut(mid)) {
      kept = mid;
    } else {
      ruledOut = mid;
    }
  }
  return kept;
}

}  // namespace ornivel
