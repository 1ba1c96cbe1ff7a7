// What a sample says about the population: the findings walked against the
// boundary, and the posterior over the number K of marked items after n
// draws holding k marked ones.
//
// The posterior of K = j is proportional to w[j] C(j, k) C(N - j, n - k),
// the prior weight times the hypergeometric likelihood (with the uniform
// prior, w[j] = 1), for j from k to N - n + k. It is computed in Extended:
// the likelihood is set to 1 at its mode m = floor(k (N + 1) / n) (held to
// that range) and carried to each neighbour by the exact ratio of
// neighbouring likelihoods, a quotient of two whole numbers below 2^63 and
// so exact in Extended before its one rounding:
//   t[j+1] = t[j] * ((j + 1)(N - j - n + k) / ((j + 1 - k)(N - j))),
// and downwards by the inverse ratio. The likelihood is log-concave, so the
// terms fall away from the mode; once one falls below the smallest normal
// Extended (2^-16382) the rest on that side are left at zero, which moves
// no result by more than N 2^-16382 DBL_MAX relative to the mode's term.
//
// Every sum then runs in ascending j over positive terms w[j] t[j], from +0:
// the tolerable mass L (j <= c), the excess mass U (j > c), the running sum
// that gives the credible bound, and the first moments. With u = 2^-64, a
// term |j - m| steps from the mode carries a relative error below
// (2 |j - m| + 1) u, and a sum of at most N + 1 such terms adds N u, so L,
// U and every sum are within (3N + 2) u of their exact values, relatively;
// a probability L / (L + U) or U / (L + U), the odds U / L and the Bayes
// factor (U WL) / (L WU) are within (6N + 8) u, plus the final rounding to
// double (2^-53). For N = 10^5 that is 3.3e-14; measured errors are far
// smaller. The prior's sums WL and WU run in ascending j as the boundary
// forms them.
//
// The credible bound (the rule of ornivel/credible_bound.h, which the
// prior's summary uses too) is the smallest K whose running sum from j = k
// reaches level times the whole sum, both in Extended, less (4N + 8) u of
// the sum: so a level that the exact running sum meets exactly (a tie, as
// 0.5 often is) gives the exact bound, and the bound is exact unless the
// exact running sum falls short of the level by less than that, and by more
// than nothing.
#pragma once

#include <cstdint>

#include "ornivel/boundary.h"

namespace ornivel {

// The findings, draw by draw, against the boundary: sampling stops at the
// first draw i whose running count X_i reaches b[i] (X_i >= b[i]).
struct FindingsWalk {
  std::int32_t drawn = 0;   // the crossing draw, or every finding when none crosses
  std::int32_t marked = 0;  // X at that draw
  bool crossed = false;
};

// findings[0..count-1] are 0 or 1; count at most N.
FindingsWalk walkFindings(const double* boundary, const std::uint8_t* findings, std::int32_t count);

enum class EvaluationFault {
  none,
  drawnOutOfRange,   // n is not from 0 to N
  markedOutOfRange,  // k is not from 0 to n
  levelOutOfRange,   // the level is not strictly between 0 and 1
  weightsNotUsable,  // a prior weight is negative, infinite or NaN
  noPosteriorMass,   // the prior gives every K these findings allow no weight
};

struct FindingsEvaluation {
  std::int32_t drawn = 0;           // n
  std::int32_t marked = 0;          // k
  bool crossed = false;             // from the boundary: n >= 1 and k >= b[n]
  double boundaryAtDrawn = 0.0;     // b[n], NaN for n = 0
  double posteriorTolerable = 0.0;  // P(K <= c | n, k)
  double posteriorExcess = 0.0;     // P(K > c | n, k)
  double posteriorOdds = 0.0;       // U / L
  double priorOdds = 0.0;           // WU / WL
  double bayesFactor = 0.0;         // posterior odds over prior odds
  double threshold = 0.0;           // 100 / oddsPercent
  bool sumsDisagree = false;        // the Bayes factor is on the other side of the threshold
  std::int32_t mostLikelyK = 0;     // the first K of largest posterior mass
  double posteriorMeanK = 0.0;
  double level = 0.0;
  std::int32_t upperBoundK = 0;          // the smallest K with P(K' <= K | n, k) >= level
  double upperBoundRate = 0.0;           // upperBoundK / N
  std::int32_t remainingItems = 0;       // N - n
  std::int32_t mostLikelyRemaining = 0;  // the same for the marked items not yet drawn: K - k
  double posteriorMeanRemaining = 0.0;
  std::int32_t upperBoundRemaining = 0;
  double upperBoundRemainingRate = 0.0;  // upperBoundRemaining / (N - n), NaN when N = n
};

// Checks the inputs; every floating-point operation in the standard
// environment. weights may be null (uniform prior).
EvaluationFault checkEvaluation(std::int32_t populationSize, std::int32_t drawn,
                                std::int32_t marked, double level, const double* weights);

// The evaluation of n = drawn draws with k = marked marked items under the
// prior and threshold of params, with boundary the boundary of params
// (b[1..N] as boundary[0..N-1]). Throws EvaluationError for inputs
// checkEvaluation refuses, std::bad_alloc when the N + 1 terms cannot be
// held. Runs in the standard floating-point environment.
FindingsEvaluation evaluateFindings(BoundaryParams params, const double* boundary,
                                    std::int32_t drawn, std::int32_t marked, double level);

class EvaluationError {
 public:
  explicit EvaluationError(EvaluationFault fault) : fault_(fault) {}
  EvaluationFault fault() const { return fault_; }

 private:
  EvaluationFault fault_;
};

}  // namespace ornivel
