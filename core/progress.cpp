#include "ornivel/progress.h"

#include <time.h>

#include <cmath>

#include "ornivel/fp_environment.h"

namespace ornivel {

namespace {

std::int64_t monotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The share of the time spent when a share u of the units is done.
double shareOfTime(ProgressPacer::WorkShape shape, double u) {
  switch (shape) {
    case ProgressPacer::WorkShape::windowWalk:
      // The integral of sqrt((1 - x) / x) from 0 to u, over its whole of pi / 2.
      return (std::asin(std::sqrt(u)) + std::sqrt(u * (1.0 - u))) * (2.0 / 3.14159265358979323846);
    case ProgressPacer::WorkShape::bandWalk:
      return 1.0 - (1.0 - u) * (1.0 - u);
    case ProgressPacer::WorkShape::even:
      break;
  }
  return u;
}

// The longest run of units between two readings of the clock.
constexpr std::int64_t kLongestStride = std::int64_t{1} << 24;

}  // namespace

ProgressPacer::ProgressPacer(const ProgressControl& control, Pacing pacing)
    : control_(control), pacing_(pacing) {
  lastCheckNs_ = monotonicNs();
  lastReportNs_ = lastCheckNs_;
}

// Out of line and opaque, so that none of the computation's arithmetic is
// moved across the change of environment around the caller's function.
ORNIVEL_FP_OPAQUE bool ProgressPacer::checkpoint(std::int64_t done, std::int64_t total) {
  const std::int64_t now = monotonicNs();
  // The step counter follows the work: twice as many units between readings
  // while they come faster than aimed at, half as many while slower.
  const std::int64_t sinceCheck = now - lastCheckNs_;
  lastCheckNs_ = now;
  if (sinceCheck < pacing_.checkIntervalNs / 2 && stride_ < kLongestStride) {
    stride_ *= 2;
  } else if (sinceCheck > 2 * pacing_.checkIntervalNs && stride_ > 1) {
    stride_ /= 2;
  }
  countdown_ = stride_;
  if (stopRequested_) stopped_ = true;
  if (stopped_ || control_.report == nullptr) return stopped_;
  if (now - lastReportNs_ < pacing_.reportIntervalNs) return false;
  lastReportNs_ = now;

  FpEnvironment computation;
  enterStandardFpEnvironment(computation);
  double units = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
  if (!(units >= 0.0)) units = 0.0;
  if (units > 1.0) units = 1.0;
  double fraction = shareOfTime(shape_, units);
  // Never backwards (a walk that changes its way of working on the way).
  if (!(fraction >= lastFraction_)) fraction = lastFraction_;
  if (fraction > 1.0) fraction = 1.0;
  lastFraction_ = fraction;
  ProgressAnswer answer = ProgressAnswer::stop;
  try {
    answer = control_.report(control_.userData, fraction);
  } catch (...) {
    answer = ProgressAnswer::stop;
  }
  restoreFpEnvironment(computation);
  stopped_ = answer != ProgressAnswer::carryOn;
  // The caller's function may have taken a while (a terminal, a lock): the
  // next reading starts from its end.
  lastCheckNs_ = monotonicNs();
  return stopped_;
}

ORNIVEL_FP_OPAQUE ProgressAnswer askProgress(const ProgressControl& control, double fraction) {
  if (control.report == nullptr) return ProgressAnswer::carryOn;
  FpEnvironment computation;
  enterStandardFpEnvironment(computation);
  ProgressAnswer answer = ProgressAnswer::stop;
  try {
    answer = control.report(control.userData, fraction);
  } catch (...) {
    answer = ProgressAnswer::stop;
  }
  restoreFpEnvironment(computation);
  return answer;
}

}  // namespace ornivel
