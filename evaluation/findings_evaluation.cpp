#include "ornivel/findings_evaluation.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "ornivel/credible_bound.h"
#include "ornivel/fp_environment.h"

namespace ornivel {

namespace {

using Count = std::int64_t;

Extended whole(Count value) { return static_cast<Extended>(value); }

// Rounded to double for real: on IA-32 a double may otherwise stay in an
// x87 register with 64 bits of significand.
double rounded(Extended value) {
  volatile double stored = static_cast<double>(value);
  return stored;
}

bool weightsUsable(std::int32_t populationSize, const double* weights) {
  if (weights == nullptr) return true;
  for (std::int32_t j = 0; j <= populationSize; ++j) {
    if (!(weights[j] >= 0.0) || !std::isfinite(weights[j])) return false;
  }
  return true;
}

EvaluationFault checkInEnvironment(std::int32_t populationSize, std::int32_t drawn,
                                   std::int32_t marked, double level, const double* weights) {
  if (drawn < 0 || drawn > populationSize) return EvaluationFault::drawnOutOfRange;
  if (marked < 0 || marked > drawn) return EvaluationFault::markedOutOfRange;
  if (!(level > 0.0 && level < 1.0)) return EvaluationFault::levelOutOfRange;
  if (!weightsUsable(populationSize, weights)) return EvaluationFault::weightsNotUsable;
  return EvaluationFault::none;
}

// The likelihood C(j, k) C(N - j, n - k) for j = lo..hi as terms[j - lo],
// scaled to 1 at its mode.
void fillLikelihood(Count n, Count draws, Count marked, Count lo, Count hi,
                    std::vector<Extended>* terms) {
  Count mode = draws == 0 ? lo : (marked * (n + 1)) / draws;
  if (mode < lo) mode = lo;
  if (mode > hi) mode = hi;
  Extended* t = terms->data() - lo;
  t[mode] = 1.0L;
  for (Count j = mode; j < hi; ++j) {
    const Extended ratio =
        whole((j + 1) * (n - j - draws + marked)) / whole((j + 1 - marked) * (n - j));
    t[j + 1] = t[j] * ratio;
    if (t[j + 1] < LDBL_MIN) break;
  }
  for (Count j = mode; j > lo; --j) {
    const Extended ratio =
        whole((j - marked) * (n - j + 1)) / whole(j * (n - j + 1 - draws + marked));
    t[j - 1] = t[j] * ratio;
    if (t[j - 1] < LDBL_MIN) break;
  }
}

FindingsEvaluation evaluateInEnvironment(const BoundaryParams& params, const double* boundary,
                                         std::int32_t drawn, std::int32_t marked, double level) {
  const Count n = params.populationSize;
  const double* w = params.priorWeights;
  const Count c =
      static_cast<Count>(std::floor(splitProduct(params.populationSize, params.limitPercent)));

  FindingsEvaluation result;
  result.drawn = drawn;
  result.marked = marked;
  result.level = level;
  result.boundaryAtDrawn =
      drawn >= 1 ? boundary[drawn - 1] : std::numeric_limits<double>::quiet_NaN();
  result.crossed = drawn >= 1 && static_cast<double>(marked) >= boundary[drawn - 1];
  result.threshold = 100.0 / params.oddsPercent;

  const Count lo = marked;
  const Count hi = n - (drawn - marked);
  std::vector<Extended> terms(static_cast<std::size_t>(hi - lo + 1), 0.0L);
  fillLikelihood(n, drawn, marked, lo, hi, &terms);

  Extended lower = 0.0L, upper = 0.0L, running = 0.0L, moment = 0.0L, remainingMoment = 0.0L;
  Extended largest = -1.0L;
  Count mostLikely = lo;
  for (Count j = lo; j <= hi; ++j) {
    Extended& p = terms[static_cast<std::size_t>(j - lo)];
    if (w != nullptr) p = static_cast<Extended>(w[j]) * p;
    if (j <= c) {
      lower += p;
    } else {
      upper += p;
    }
    running += p;
    moment += whole(j) * p;
    remainingMoment += whole(j - marked) * p;
    if (p > largest) {
      largest = p;
      mostLikely = j;
    }
  }
  if (!(running > 0.0L)) throw EvaluationError(EvaluationFault::noPosteriorMass);

  Extended priorLower = 0.0L, priorUpper = 0.0L;
  if (w == nullptr) {
    priorLower = whole(c + 1);
    priorUpper = whole(n - c);
  } else {
    for (Count j = 0; j <= n; ++j) {
      if (j <= c) {
        priorLower += w[j];
      } else {
        priorUpper += w[j];
      }
    }
  }

  const Extended total = lower + upper;
  result.posteriorTolerable = rounded(lower / total);
  result.posteriorExcess = rounded(upper / total);
  result.posteriorOdds = rounded(upper / lower);
  result.priorOdds = rounded(priorUpper / priorLower);
  const Extended factor = (upper * priorLower) / (lower * priorUpper);
  result.bayesFactor = rounded(factor);
  // The sums' verdict, in Extended as the boundary's test is: a comparison
  // with NaN fails.
  const bool sumsAccept = factor >= static_cast<Extended>(result.threshold);
  result.sumsDisagree = sumsAccept != result.crossed;

  result.mostLikelyK = static_cast<std::int32_t>(mostLikely);
  result.posteriorMeanK = rounded(moment / running);
  // The credible bound by the rule every front end shares (credible_bound.h).
  const Count bound =
      credibleUpperBound([&](Count i) { return terms[static_cast<std::size_t>(i)]; }, lo,
                         hi - lo + 1, running, level, n);
  result.upperBoundK = static_cast<std::int32_t>(bound);
  result.upperBoundRate = rounded(whole(bound) / whole(n));
  result.remainingItems = static_cast<std::int32_t>(n - drawn);
  result.mostLikelyRemaining = static_cast<std::int32_t>(mostLikely - marked);
  result.posteriorMeanRemaining = rounded(remainingMoment / running);
  result.upperBoundRemaining = static_cast<std::int32_t>(bound - marked);
  result.upperBoundRemainingRate = rounded(whole(bound - marked) / whole(n - drawn));
  return result;
}

}  // namespace

FindingsWalk walkFindings(const double* boundary, const std::uint8_t* findings,
                          std::int32_t count) {
  FindingsWalk walk;
  runInStandardFpEnvironment([&] {
    std::int32_t markedSoFar = 0;
    for (std::int32_t i = 0; i < count; ++i) {
      markedSoFar += findings[i] != 0 ? 1 : 0;
      walk.drawn = i + 1;
      walk.marked = markedSoFar;
      if (static_cast<double>(markedSoFar) >= boundary[i]) {
        walk.crossed = true;
        return;
      }
    }
  });
  return walk;
}

EvaluationFault checkEvaluation(std::int32_t populationSize, std::int32_t drawn,
                                std::int32_t marked, double level, const double* weights) {
  EvaluationFault fault = EvaluationFault::none;
  runInStandardFpEnvironment(
      [&] { fault = checkInEnvironment(populationSize, drawn, marked, level, weights); });
  return fault;
}

FindingsEvaluation evaluateFindings(BoundaryParams params, const double* boundary,
                                    std::int32_t drawn, std::int32_t marked, double level) {
  FindingsEvaluation result;
  runInStandardFpEnvironment([&] {
    const EvaluationFault fault =
        checkInEnvironment(params.populationSize, drawn, marked, level, params.priorWeights);
    if (fault != EvaluationFault::none) throw EvaluationError(fault);
    result = evaluateInEnvironment(params, boundary, drawn, marked, level);
  });
  return result;
}

}  // namespace ornivel
