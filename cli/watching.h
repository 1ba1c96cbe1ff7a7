// Watching a long computation from the command line: a progress bar on
// standard error, and SIGINT and SIGTERM, which stop it.
//
// The bar shows the fraction done, the time since the start and an estimate
// of the time left. By default it is drawn only on a terminal and only for
// work that goes on for more than about a second; --progress draws it
// whatever standard error is, -q/--quiet never.
//
// From the first thing main does, SIGINT and SIGTERM do not end the tool at
// once: the signal is recorded. A Watch asks its computation to stop (within
// a fraction of a second) when one is recorded, also one that came before
// the Watch existed (while the tool announced a long call, or allocated), and
// the tool then removes what it was writing and exits with 128 + the
// signal's number (130, 143) and one line. A signal that no Watch reported
// ends the tool the same way once its command is over. A second signal ends
// the process at once, as usual. Where the tool runs inside another program
// (the tests' runTool), each Watch takes the signals for its lifetime.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "arguments.h"
#include "ornivel/progress.h"

namespace ornivel_cli {

// For main, before anything else: records SIGINT and SIGTERM from now on (a
// signal the process was started ignoring stays ignored).
void recordStopSignals();
// For main, once the command is over: the command's status, or, when a
// signal was recorded that no Watch reported, one line on err and
// 128 + the signal's number.
int statusAfterStopSignals(int status, std::FILE* err);
// For a command that runs until it is interrupted (serve): SIGINT and
// SIGTERM end the process again as usual; one recorded already ends it now.
void endOnStopSignals();

class Watch {
 public:
  Watch(ProgressDisplay display, std::FILE* err);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // For the computation: reports to this Watch.
  ornivel::ProgressControl control();
  // The signal that asked the work to stop, or 0.
  int stopSignal() const;
  // The signal that asked the work to stop, or 0; from then on it counts as
  // reported.
  int takeStopSignal();
  // Clears the bar, writes the one-line message for the signal of
  // stopSignal() (prefixed with what, e.g. "plan: "), takes the signal and
  // returns the exit status for it.
  int reportStop(const std::string& what);
  // Clears the bar (the computation is over).
  void finish();

 private:
  static ornivel::ProgressAnswer report(void* self, double fraction);
  // A stop signal waiting for this thread becomes the recorded one.
  void takePendingSignal();
  // This thread's signal mask as before the Watch.
  void release();
  void draw(double fraction, double elapsed);

  ProgressDisplay display_;
  std::FILE* err_;
  bool terminal_;
  bool shown_ = false;
  double lastDrawn_ = 0.0;
  std::int64_t startNs_;
  // SIGINT and SIGTERM, those not ignored, blocked in this thread while
  // blocked_ and taken at each report.
  sigset_t taken_;
  sigset_t previousMask_;
  bool blocked_ = false;
};

}  // namespace ornivel_cli
