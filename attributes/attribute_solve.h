// The solves of attribute plans: the least sample size, searched block by
// block of equal allowed deviations, and the upper limits, by halving over
// the doubles themselves (as the priors' solves do) or over the counts.
#pragma once

#include <cstdint>

#include "attribute_arithmetic.h"

namespace ornivel {

struct PlannedSample {
  bool found = false;
  std::int64_t sampleSize = 0;         // n
  std::int64_t allowedDeviations = 0;  // x = ceil(n expected)
};

// The least n <= largest (x = ceil(n expected) < n) with P(X <= x) <= risk,
// X ~ Hypergeometric(N, markedCount, n) (law hypergeometric), Binomial(n,
// tolerable) or Poisson(n tolerable). For a fixed x, P(X <= x) falls as n
// grows, so within the n sharing one x the least is found by halving; the
// blocks are taken in order of x.
PlannedSample leastSampleSize(DeviationLaw law, std::int64_t populationSize,
                              std::int64_t markedCount, const Fraction& tolerable,
                              const Fraction& expected, const Fraction& risk, std::int64_t largest);

// The one-sided Clopper-Pearson upper limit: the smallest double p with the
// Extended P(X <= k | n, p) at most risk (1 when k = n).
double binomialUpperLimit(std::int64_t n, std::int64_t k, const Fraction& risk);

// The smallest double lambda with the Extended P(X <= k | lambda) at most risk.
double poissonUpperMean(std::int64_t k, const Fraction& risk);

// The largest K with P(X <= k | N, K, n) > risk: the last K the sample does
// not rule out. Exact.
std::int64_t hypergeometricUpperCount(std::int64_t populationSize, std::int64_t n, std::int64_t k,
                                      const Fraction& risk);

}  // namespace ornivel
