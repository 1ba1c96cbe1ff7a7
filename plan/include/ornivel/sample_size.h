// The sample size a plan needs: the smallest largest sample size n for which
// the probability of crossing the boundary, when the population truly holds
// K marked items, reaches a power asked for.
//
// The crossing probability of the plan ended after n draws is the sum of the
// probabilities of a first crossing at draws 1..n, so it never falls as n
// grows. One run of the plan recursion over all N draws gives it for every n
// at once, each value the same bits as planPointAt with that n; the smallest
// n that reaches the power is then read off.
#pragma once

#include <cstdint>
#include <vector>

#include "ornivel/boundary.h"
#include "ornivel/plan.h"

namespace ornivel {

struct SampleSizeResult {
  bool found = false;                // some n from 1 to N reaches the power
  std::int32_t sampleSize = 0;       // the smallest such n; N when none does
  double crossProbability = 0.0;     // P(crossed within sampleSize draws | K)
  double averageDraws = 0.0;         // E[draws] at K with n = sampleSize
  std::int32_t splitCount = 0;       // c
  bool splitInRange = false;         // 0 <= c <= N, so that K = c is a population
  double averageDrawsAtSplit = 0.0;  // E[draws] at K = c with n = sampleSize
  double crossProbabilityAtSplit = 0.0;
};

// power must lie in (0, 1]; the value is a double as every front end gets it.
PlanFault checkPower(double power);

// The boundary for params, then the search at K = markedCount. Throws
// PlanArgumentError for a K outside 0..N or a power checkPower refuses,
// std::bad_alloc as planForBoundary. When boundary is not null it receives
// the boundary.
SampleSizeResult findSampleSize(BoundaryParams params, std::int32_t markedCount, double power,
                                std::vector<double>* boundary = nullptr);

// The same on a boundary already computed (plan.sampleSize is ignored).
SampleSizeResult findSampleSizeOnBoundary(SamplingPlan plan, std::int32_t splitCount,
                                          std::int32_t markedCount, double power);

}  // namespace ornivel
