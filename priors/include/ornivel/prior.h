// Priors over the number K of marked items from what a person knows.
//
// An auditor rarely thinks of N + 1 weights; they say "last year 2 of 120
// sampled items were wrong", "I expect about 1 % but am not sure", "as likely
// tolerable as not" or "the risk that the population is over the limit is
// 30 %". Each statement is translated here into a beta-binomial prior over
// K = 0..N, the conjugate family of sampling without replacement, and into
// its weights w[0..N], which a front end hands to computeBoundary as prior
// weights. The uniform prior keeps the boundary's own uniform path: it has no
// weights.
//
// The weights are a defined computation, the same bits on every deliverable:
// the ratio recursion
//   w[K+1] / w[K] = (N - K)(K + alpha) / ((K + 1)(N - K - 1 + beta))
// in Extended, started with w = 1 at the start K (the mode; K = 0 for the
// rare U-shaped prior, alpha < 1 and beta < 1) and run outward in both
// directions. Each step forms the rise (alpha - 1)(N - K) - (beta - 1)(K + 1),
// the numerator and the denominator in that order; where the ratio lies
// within a half of 1 it multiplies by 1 + rise / denominator (going up) or
// 1 - rise / numerator (going down), elsewhere by the quotient of the two
// products. Then every weight is rounded to double. A weight below 2^-1022
// (the smallest normal double) is 0, and once a falling side has reached 0
// the rest of that side is 0. The weights are not normalised: the weight at
// the start is 1, so that for a unimodal prior the largest weight is 1.
//
// Why this is accurate: every step rounds a handful of times, each by at most
// 2^-64 relative (the rise's error is small against the denominator when
// alpha, beta >= 1), so after s steps the extended weight is within
// 8 s 2^-64 of the exact one times the same factor, before the last rounding
// to double (2^-53 relative). Near the mode the ratio is close to 1 and a quotient
// of two nearly equal products would round one way at step after step; the
// form 1 + rise / denominator keeps those errors in the low bits of a small
// term, so that they cancel on average and the extended error stays far
// below the double's ulp: against exact rationals (N up to 60) and mpmath
// (N = 10^4 and 10^6) the largest relative error of a weight is
// 0.63 x 2^-52.
//
// Every floating-point operation of makePrior runs inside the floating-point
// guard of the core (fp_environment.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ornivel {

enum class PriorMethod {
  uniform,       // no parameters: every K weighs the same (the boundary's own path)
  betaBinomial,  // alpha, beta > 0
  sample,        // k marked among n earlier sampled items, optionally weighed by f in (0, 1]
  impartial,     // beta-binomial(1, beta) with P(K <= c) = 1/2
  excess,        // p: beta-binomial(1, beta) with P(K > c) = p
  expected,      // rate, confidence: the implicit earlier sample of m items with rate m marked
};

// What a person said: the population, the limit that fixes the split count
// c = floor(N * limitPercent / 100) exactly as the boundary forms it, the
// method and its parameters in the order above.
struct PriorRequest {
  std::int32_t populationSize = 0;
  double limitPercent = 0.0;
  PriorMethod method = PriorMethod::uniform;
  double parameters[3] = {0.0, 0.0, 0.0};
  int parameterCount = 0;
};

enum class PriorFault {
  none,
  populationSize,     // N below 1 (front ends check N first)
  splitCount,         // c outside -1..N, or -1 or N where the method needs both ranges
  parameterCount,     // too few or too many parameters for the method
  parameterValue,     // a parameter out of its range, not a number or infinite
  unreachable,        // no prior of the family meets the statement
  weightsNotAllowed,  // the N + 1 weights cannot be allocated
};

// The prior found, in the numbers a person reads.
struct PriorDescription {
  PriorMethod method = PriorMethod::uniform;
  std::int32_t populationSize = 0;
  std::int32_t splitCount = 0;  // c
  double alpha = 1.0;           // the beta-binomial's parameters
  double beta = 1.0;
  // The parameter that was solved for: "beta" (impartial, excess), "m"
  // (expected), or empty; and its value.
  std::string solvedName;
  double solvedValue = 0.0;
  double tolerableProbability = 0.0;  // P(K <= c)
  double priorOdds = 0.0;             // P(K > c) / P(K <= c), the prior odds of the excess range
  double mean = 0.0;                  // N alpha / (alpha + beta)
  std::int32_t mode = 0;              // the first K of largest weight
  std::int32_t upperBound = 0;        // the 95 % credible bound (ornivel/credible_bound.h)
  // The earlier sample the prior is equivalent to, starting from the
  // uniform prior: alpha - 1 marked in alpha + beta - 2 items; only when
  // alpha >= 1 and beta >= 1.
  bool hasEarlierSample = false;
  double earlierMarked = 0.0;
  double earlierItems = 0.0;
  std::string family;  // "beta-binomial(3, 119)", "uniform"
  std::string words;   // family, earlier sample and P(tolerable) on one line
};

struct PriorResult {
  PriorFault fault = PriorFault::none;
  std::string parameter;  // the parameter at fault: "alpha", "p", "N", "limitPercent" ...
  std::string problem;    // "<parameter>: expected ...; got ..."
  PriorDescription description;
  std::vector<double> weights;  // w[0..N]; empty for the uniform prior
};

// The prior of request, its weights and its description, or a fault.
// Allocates only the N + 1 weights; never throws.
PriorResult makePrior(const PriorRequest& request);

// The checks and the solve of makePrior alone: a result with the fault, or
// with the description's method, N, c, alpha, beta, the solved parameter and
// family set, and no weights. For a front end that must not hold memory of
// its own while a host creates the output (a host's error routine may leave
// without returning); it then fills the output with fillPriorWeights.
PriorResult checkPrior(const PriorRequest& request);

// Fills weights[0..N] (N + 1 doubles) with the weights of beta-binomial(alpha,
// beta) as above, or with ones for the uniform prior, in the standard
// floating-point environment.
void fillPriorWeights(PriorMethod method, std::int32_t populationSize, double alpha, double beta,
                      double* weights);

// "beta-binomial", "sample", "impartial", "excess", "expected", "uniform".
const char* priorMethodName(PriorMethod method);
bool priorMethodNamed(std::string_view name, PriorMethod* method);

// The parameters of a method in order ("alpha, beta", "k, n[, f]") and the
// range of each count: for messages and help.
const char* priorParameterList(PriorMethod method);
int fewestPriorParameters(PriorMethod method);
int mostPriorParameters(PriorMethod method);

// The shortest decimal text that reads back as value, in the C locale.
std::string priorNumberText(double value);

}  // namespace ornivel
