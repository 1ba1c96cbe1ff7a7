// What an evaluation concludes, in the auditor's words: after n draws that
// have not crossed the boundary, the sample supports the tolerable range
// K <= c at the stated confidence when the upper credible bound for K is at
// most c (P(K <= c | n, k) reaches the level), or it does not decide it. The
// boundary is sequential, so sampling may go on: the least n' > n at which
// the same count k would support it is the sample size to extend to (with k
// fixed, the posterior of K falls as n' grows, so the first such n' is found
// by halving n + 1..N; at n' = N, K = k is known).
#pragma once

#include <cstdint>

#include "ornivel/boundary.h"
#include "ornivel/findings_evaluation.h"

namespace ornivel {

struct EvaluationConclusion {
  bool crossed = false;         // the boundary decided: the excess range is accepted
  bool supported = false;       // not crossed, and the upper credible bound is at most c
  std::int32_t splitCount = 0;  // c
  std::int32_t extendTo = 0;    // when neither: the least n' with k supporting it, 0 for none
};

// The conclusion of evaluation, made by evaluateFindings with params and
// boundary at its level. Throws as evaluateFindings.
EvaluationConclusion concludeEvaluation(BoundaryParams params, const double* boundary,
                                        const FindingsEvaluation& evaluation);

}  // namespace ornivel
