#include "ornivel/evaluation_conclusion.h"

#include <cmath>

namespace ornivel {

EvaluationConclusion concludeEvaluation(BoundaryParams params, const double* boundary,
                                        const FindingsEvaluation& e) {
  EvaluationConclusion conclusion;
  conclusion.splitCount = static_cast<std::int32_t>(
      std::floor(splitProduct(params.populationSize, params.limitPercent)));
  conclusion.crossed = e.crossed;
  if (e.crossed) return conclusion;
  const std::int32_t c = conclusion.splitCount;
  conclusion.supported = e.drawn > 0 && e.upperBoundK <= c;
  if (conclusion.supported) return conclusion;
  // A prior that leaves no weight on the K still possible at n supports
  // nothing there.
  const auto supports = [&](std::int32_t n) {
    try {
      return evaluateFindings(params, boundary, n, e.marked, e.level).upperBoundK <= c;
    } catch (const EvaluationError&) {
      return false;
    }
  };
  std::int32_t fails = e.drawn, holds = params.populationSize;
  if (holds <= fails || !supports(holds)) return conclusion;
  while (holds - fails > 1) {
    const std::int32_t mid = fails + (holds - fails) / 2;
    if (supports(mid)) {
      holds = mid;
    } else {
      fails = mid;
    }
  }
  conclusion.extendTo = holds;
  return conclusion;
}

}  // namespace ornivel
