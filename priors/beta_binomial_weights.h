// The beta-binomial weights over K = 0..N by the ratio recursion, and the
// sums the solves need; everything in Extended, in one fixed order.
#pragma once

#include <cstdint>

namespace ornivel {

using Extended = long double;

// Rounds an extended value to double for real. On IA-32 the compiler may
// keep a double in an x87 register with 64 bits of significand; a store to
// memory is the one operation that is guaranteed to round.
inline double storedAsDouble(Extended value) {
  volatile double stored = static_cast<double>(value);
  return stored;
}

// The K the recursion starts from with weight 1: the mode for a unimodal
// prior (the first K after the weights stop rising), N when they rise
// throughout, 0 when they fall first (also when they fall and rise again).
std::int32_t recursionStart(std::int32_t populationSize, double alpha, double beta);

// Fills weights[0..N] (N + 1 doubles) as prior.h defines them.
void fillBetaBinomialWeights(std::int32_t populationSize, double alpha, double beta,
                             double* weights);

// The sums of the extended weights of the same recursion over K <= c and
// over every K, leaving out the weights below 2^-100 on a falling side (each
// less than 2^-100 of the total, at most N of them): what the solve for m
// compares with a confidence.
struct WeightSums {
  Extended tolerable = 0.0L;
  Extended total = 0.0L;
};
WeightSums betaBinomialSums(std::int32_t populationSize, double alpha, double beta,
                            std::int32_t splitCount);

// P(K > c) for beta-binomial(1, beta): the product over i = 0..c of
// (N - i) / (N - i + beta), in that order. Non-increasing in beta, rounding
// included, since every factor is.
Extended excessProbabilityForAlphaOne(std::int32_t populationSize, double beta,
                                      std::int32_t splitCount);

}  // namespace ornivel
