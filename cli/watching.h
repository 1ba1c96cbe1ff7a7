// Watching a long computation from the command line: a progress bar on
// standard error, and SIGINT and SIGTERM, which stop it.
//
// The bar shows the fraction done, the time since the start and an estimate
// of the time left. By default it is drawn only on a terminal and only for
// work that goes on for more than about a second; --progress draws it
// whatever standard error is, -q/--quiet never.
//
// While a Watch exists, SIGINT and SIGTERM do not end the process: they ask
// the computation to stop (within a fraction of a second), and the tool
// then removes what it was writing and exits with 128 + the signal's number
// (130, 143). A second signal ends the process at once, as usual.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "arguments.h"
#include "ornivel/progress.h"

namespace ornivel_cli {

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
  // Clears the bar, writes the one-line message for the signal of
  // stopSignal() (prefixed with what, e.g. "plan: ") and returns the exit
  // status for it.
  int reportStop(const std::string& what);
  // Clears the bar (the computation is over).
  void finish();

 private:
  static ornivel::ProgressAnswer report(void* self, double fraction);
  void draw(double fraction, double elapsed);

  ProgressDisplay display_;
  std::FILE* err_;
  bool terminal_;
  bool shown_ = false;
  double lastDrawn_ = 0.0;
  std::int64_t startNs_;
  struct sigaction previousInterrupt_;
  struct sigaction previousTerminate_;
};

}  // namespace ornivel_cli
