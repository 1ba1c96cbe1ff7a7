// The boundary computation watched by a ProgressControl. A translation unit
// of its own, so that a front end that never watches (the plug-in for the
// host) links neither the clock nor this second instance of the walk.
#include <cstdint>

#include "guarded_computation.h"
#include "ornivel/boundary.h"
#include "ornivel/fp_environment.h"
#include "ornivel/progress.h"
#include "posterior_walk.h"
#include "prior_and_threshold.h"
#include "window_walk.h"

namespace ornivel {

Outcome walkWindow(const WalkStart& start, Extended* table, double* boundary,
                   ProgressPacer& progress) {
  WindowWalkHooks hooks;
  walkWindow(start, table, boundary, hooks, progress);
  return progress.stopped() ? Outcome::stopped : Outcome::completed;
}

Outcome computeWatchedBoundaryInStandardEnvironment(BoundaryParams params, double* boundary,
                                                    ProgressPacer& progress) {
  const std::int64_t n = params.populationSize;
  const std::int32_t c =
      splitCountInStandardEnvironment(params.populationSize, params.limitPercent);

  Extended* q = allocateTable(n + 1);
  const WalkStart start = setUpPrior(params, c, q);
  const Outcome outcome = n >= 2 ? walkWindow(start, q, boundary, progress) : Outcome::completed;
  ::operator delete(q);
  if (outcome == Outcome::stopped) return outcome;
  boundary[n - 1] = static_cast<double>(static_cast<std::int64_t>(c) + 1);
  return Outcome::completed;
}

Outcome computeBoundary(BoundaryParams params, double* boundary, const ProgressControl& control) {
  if (control.report == nullptr) {
    computeBoundary(params, boundary);
    return Outcome::completed;
  }
  ProgressPacer progress(control);
  FpEnvironment caller;
  enterStandardFpEnvironment(caller);
  Outcome outcome = Outcome::completed;
  try {
    outcome = computeWatchedBoundaryInStandardEnvironment(params, boundary, progress);
  } catch (...) {
    restoreFpEnvironment(caller);
    throw;
  }
  restoreFpEnvironment(caller);
  return outcome;
}

}  // namespace ornivel
