/*
 * Answers a computation's progress calls by asking R. control() passes this object as userData, so
 * it must outlive the computation. Each answer stores the fraction, runs askR and reads back the
 * flags, from which stopFault later tells the reason.
 */
#include "r_watch.h"

#include <R_ext/Utils.h>

namespace ornivel_r {

ornivel::ProgressControl RWatch::control() {
  ornivel::ProgressControl control;
  control.report = answer;
  control.userData = this;
  return control;
}

// Inside R_ToplevelExec: an interrupt or an error jumps back to it.
void RWatch::askR(void* self) {
  RWatch& watch = *static_cast<RWatch*>(self);
  R_CheckUserInterrupt();
  if (watch.report_ == R_NilValue) return;
  SEXP fraction = PROTECT(Rf_ScalarReal(watch.fraction_));
  SEXP call = PROTECT(Rf_lang2(watch.report_, fraction));
  SEXP result = Rf_eval(call, R_GlobalEnv);
  // Anything but TRUE stops the computation, NA included.
  watch.carryOn_ = Rf_asLogical(result) == TRUE;
  UNPROTECT(2);
}

ornivel::ProgressAnswer RWatch::answer(void* self, double fraction) {
  RWatch& watch = *static_cast<RWatch*>(self);
  watch.fraction_ = fraction;
  // False means that askR was left by a jump; an interrupt and an R error both set interrupted_.
  if (!R_ToplevelExec(askR, self)) {
    watch.interrupted_ = true;
    return ornivel::ProgressAnswer::stop;
  }
  return watch.carryOn_ ? ornivel::ProgressAnswer::carryOn : ornivel::ProgressAnswer::stop;
}

Fault RWatch::stopFault() const {
  if (interrupted_) return {"interrupted", "interrupted"};
  return {"stopped_by_progress", "the progress function stopped the call"};
}

}  // namespace ornivel_r
