// Watching and stopping a long computation.
//
// A caller that wants to show how far a computation has come, or to stop it,
// passes a ProgressControl: a plain function and a pointer of its own. The
// computation calls the function now and then with the fraction of its work
// done, and stops soon after the function answers ProgressAnswer::stop. A
// stopped computation returns Outcome::stopped (no exception is thrown), has
// given back every resource it took, and leaves its output incomplete, as its
// entry point documents.
//
// How often: the computation reads the clock only at checkpoints a cheap step
// counter sets (about once a millisecond of work), and calls the function
// when at least kProgressReportInterval has passed since the last call (or
// the start). Work shorter than that never calls it.
//
// The function runs outside the computation's floating-point sequence: the
// x87 control and status words and the MXCSR are saved before the call and
// put back after it, so nothing it does to them (another rounding, unmasked
// exceptions, raised flags) changes a bit of the result. It runs in the
// thread that started the computation. It must not throw (an exception that
// reaches the computation counts as stop) and must not leave by a jump.
#pragma once

#include <cstdint>

namespace ornivel {

enum class ProgressAnswer : int { carryOn = 0, stop = 1 };

struct ProgressControl {
  // fractionDone runs from 0 to 1 (and reaches neither end as a rule).
  // Null: the computation is neither watched nor stopped.
  ProgressAnswer (*report)(void* userData, double fractionDone) = nullptr;
  void* userData = nullptr;
};

enum class Outcome : int { completed = 0, stopped = 1 };

// The shortest time between two calls of a ProgressControl's function.
constexpr std::int64_t kProgressReportIntervalNs = 50'000'000;

// The clock and the counter behind a ProgressControl, for the computations'
// loops. Once per unit of work (a step of the walk, a draw of the recursion)
// a loop calls shouldStop(done, total); that costs a decrement and a branch,
// except at a checkpoint, where the clock is read and, when it is time,
// the caller's function is called with done / total.
class ProgressPacer {
 public:
  // How the work of a loop's units is spread, so that the fraction reported
  // is a share of the time: every unit alike, or as the posterior walks
  // spend it (the window walk's window narrows as the posterior does, about
  // as sqrt((N - i) / i) at sample size i; the band walk's band as N - i).
  enum class WorkShape { even, windowWalk, bandWalk };

  struct Pacing {
    std::int64_t reportIntervalNs = kProgressReportIntervalNs;
    // The time between two readings of the clock that the step counter
    // aims at.
    std::int64_t checkIntervalNs = 1'000'000;
  };

  explicit ProgressPacer(const ProgressControl& control) : ProgressPacer(control, Pacing{}) {}
  ProgressPacer(const ProgressControl& control, Pacing pacing);

  bool shouldStop(std::int64_t done, std::int64_t total) {
    if (__builtin_expect(--countdown_ > 0, 1)) return false;
    return checkpoint(done, total);
  }
  bool stopped() const { return stopped_; }
  void setWorkShape(WorkShape shape) { shape_ = shape; }
  // Stops at the next checkpoint without asking (another thread's request).
  void requestStop() { stopRequested_ = true; }

 private:
  // Cold: the loops' register allocation keeps to their hot path, and what
  // must be saved around this call is saved only where it is made.
  __attribute__((cold)) bool checkpoint(std::int64_t done, std::int64_t total);

  ProgressControl control_;
  Pacing pacing_;
  std::int64_t countdown_ = 1;
  std::int64_t stride_ = 1;
  std::int64_t lastCheckNs_ = 0;
  std::int64_t lastReportNs_ = 0;
  double lastFraction_ = 0.0;
  WorkShape shape_ = WorkShape::even;
  bool stopped_ = false;
  bool stopRequested_ = false;
};

// The loops' stand-in when nobody watches: compiled away.
struct NoProgress {
  static bool shouldStop(std::int64_t, std::int64_t) { return false; }
  static bool stopped() { return false; }
  static void setWorkShape(ProgressPacer::WorkShape) {}
};

// Calls control's function with fraction in the caller's thread, outside the
// floating-point sequence around it (the environment saved and put back);
// carryOn when there is no function. Exceptions from the function count as
// stop.
ProgressAnswer askProgress(const ProgressControl& control, double fraction);

}  // namespace ornivel
