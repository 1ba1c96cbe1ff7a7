// A long computation of ornivel._core watched from Python: the walk runs
// without the interpreter lock and, every 50 ms or so, the progress control
// takes the lock briefly to run the interpreter's signal handlers (in the
// main thread, where Python runs them: Ctrl-C raises KeyboardInterrupt
// there), to call the caller's progress function with the fraction done, and
// to look at the batch's stop event. Whatever of these raises stops the
// computation; the exception is kept and raised once the call is back under
// the lock.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "ornivel/progress.h"

namespace ornivel_python {

class PythonWatch {
 public:
  // progress: None or a callable taking the fraction done; stopEvent: None
  // or an object whose is_set() says that the call is to stop (a
  // threading.Event shared by a batch). Built with the lock held.
  PythonWatch(pybind11::object progress, pybind11::object stopEvent);
  ~PythonWatch();

  ornivel::ProgressControl control();
  // With the lock held, after a stopped computation: raises what stopped it.
  [[noreturn]] void raiseStop();

 private:
  static ornivel::ProgressAnswer report(void* self, double fraction);

  pybind11::object progress_;
  pybind11::object stopEvent_;
  std::unique_ptr<pybind11::error_already_set> raised_;
};

}  // namespace ornivel_python
