// A long computation watched from R. Every 50 ms or so the progress control
// checks for a user interrupt (Ctrl-C) with R_CheckUserInterrupt and calls
// the R progress function with the fraction done, both inside
// R_ToplevelExec, so that whatever R does there (an interrupt's jump, an
// error) comes back here as a plain answer and never jumps over the
// computation's C++ frames. An interrupt or a progress function that
// answers FALSE stops the computation; the call then reports the fault
// "interrupted" or "stopped_by_progress", which the R side raises.
#pragma once

#include <Rinternals.h>

#include "ornivel/progress.h"
#include "r_arguments.h"

namespace ornivel_r {

class RWatch {
 public:
  // report: NULL or an R function of the fraction done that returns TRUE to
  // carry on (the package's wrapper of the user's progress argument).
  explicit RWatch(SEXP report) : report_(report) {}

  ornivel::ProgressControl control();
  // Why a stopped computation stopped.
  Fault stopFault() const;

 private:
  static ornivel::ProgressAnswer answer(void* self, double fraction);
  static void askR(void* self);

  SEXP report_;
  double fraction_ = 0.0;
  bool carryOn_ = true;
  bool interrupted_ = false;
};

// Keeps an R object from the garbage collector while it lives (R code runs
// during a watched computation).
class Preserved {
 public:
  explicit Preserved(SEXP value) : value_(value) { R_PreserveObject(value_); }
  ~Preserved() { R_ReleaseObject(value_); }
  Preserved(const Preserved&) = delete;
  Preserved& operator=(const Preserved&) = delete;

 private:
  SEXP value_;
};

}  // namespace ornivel_r
