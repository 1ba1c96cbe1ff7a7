// A host user's interrupt (Ctrl-C) during a long call.
//
// Whether a plug-in can notice one depends on the host. GNU Octave's MEX
// interface can: its signal handler raises a flag the plug-in may read
// (octave/quit.h), and the Octave build of each gateway watches its
// computation with hostInterruptControl() and, when the computation stopped
// for it, calls acknowledgeHostInterrupt() and raises its catalogue's
// interrupted error. The published interface of the host the plug-in in
// mex/ is built for offers no such flag, so that plug-in computes unwatched
// and takes no import for it; there an interrupt takes effect once the call
// has returned. The Octave build defines these in octave/octave_interrupt.cpp.
#ifndef ORNIVEL_HOST_INTERRUPT_H
#define ORNIVEL_HOST_INTERRUPT_H

#include "ornivel/progress.h"

namespace ornivel {

// A control whose function answers stop once the host's user interrupted.
ProgressControl hostInterruptControl();

// The interrupt that stopped the computation is taken as handled: the host
// does not interrupt the error raised for it as well.
void acknowledgeHostInterrupt();

}  // namespace ornivel

#endif  // ORNIVEL_HOST_INTERRUPT_H
