// Octave's side of a user's interrupt during a long call
// (ornivel/host_interrupt.h). Octave's signal handler does nothing but note
// the signal (octave_signal_caught) and count the interrupt
// (octave_interrupt_state > 0); Octave itself acts on them between
// statements. The computation reads them at its checkpoints, so it stops
// within a fraction of a second of Ctrl-C.
#include <csignal>

#include "octave/quit.h"
#include "ornivel/host_interrupt.h"

namespace ornivel {

namespace {

ProgressAnswer stopOnInterrupt(void*, double) {
  return octave_interrupt_state > 0 || octave_signal_caught != 0 ? ProgressAnswer::stop
                                                                 : ProgressAnswer::carryOn;
}

}  // namespace

ProgressControl hostInterruptControl() {
  ProgressControl control;
  control.report = stopOnInterrupt;
  return control;
}

void acknowledgeHostInterrupt() {
  octave_signal_caught = 0;
  octave_interrupt_state = 0;
}

}  // namespace ornivel
