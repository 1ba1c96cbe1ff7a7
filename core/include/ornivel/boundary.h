// Sequential acceptance boundary for sampling without replacement.
//
// A population of N items holds an unknown number K of marked items. The
// split count c = floor(N * limitPercent / 100) divides the values of K into
// a tolerable range (K <= c) and an excess range (K > c). computeBoundary
// fills, for every sample size 1..N, the number of marked draws at which the
// posterior odds of the excess range reach the prior odds divided by
// oddsPercent / 100.
#pragma once

#include <cstdint>

#include "ornivel/chain_worker.h"
#include "ornivel/progress.h"

namespace ornivel {

// The x87 80-bit extended format (64-bit significand).
using Extended = long double;

struct BoundaryParams {
  std::int32_t populationSize = 0;       // N
  double limitPercent = 0.0;             // fixes the split count
  double oddsPercent = 0.0;              // divides the prior odds
  const double* priorWeights = nullptr;  // w[0..N], or null for the uniform prior
  // A second thread for the walk's excess-range chain (ornivel/chain_worker.h),
  // or null for one thread; the result is the same either way.
  ChainWorker* chainWorker = nullptr;
};

// Fills boundary[0..N-1]. Preconditions: N >= 1, the split count lies in
// -1..N, boundary holds N doubles and priorWeights (when given) N+1 values.
// Throws std::bad_alloc, before writing anything, when the posterior table
// cannot be allocated or the whole call cannot fit in the memory the machine
// has available (ornivel/call_memory.h). The caller's floating-point environment (x87 control
// word, SSE control and status) is left exactly as it was.
void computeBoundary(BoundaryParams params, double* boundary);

// The same, watched and stoppable through control (ornivel/progress.h), its
// fraction the share of the walk's sample sizes done. Outcome::completed:
// boundary holds the bits computeBoundary gives, whatever the function did.
// Outcome::stopped: the function answered stop; boundary[0..N-1] holds
// unspecified values and every resource of the call is given back. Throws as
// computeBoundary. A control without a function is computeBoundary.
Outcome computeBoundary(BoundaryParams params, double* boundary, const ProgressControl& control);

// Whether computeBoundary could allocate its posterior table for N now: the
// whole call fits in the memory the machine has available, the table's size
// in bytes is representable and an allocation of that size succeeds (the
// block is released at once). A front end asks this before it
// creates anything of the size of N, so that a hopeless N is refused at once.
bool posteriorTableCanBeAllocated(std::int32_t populationSize);

// The split product (limitPercent / 100) * N exactly as computeBoundary forms
// it, rounded to double; the split count is its floor. Independent of the
// caller's floating-point environment.
double splitProduct(std::int32_t populationSize, double limitPercent);

}  // namespace ornivel
