// ornivel._core.PreservedFpEnvironment: a context manager that gives the
// caller's floating-point environment back when the block ends.
//
// The computation guards its own arithmetic, but a call from Python does
// more: numpy converts the weights (and clears or raises flags as it goes),
// the interpreter compares floats with signalling comparisons, and an error
// message does arithmetic of its own. The package wraps each public call in
// this, so that the caller's rounding mode, precision and exception flags
// come out as they went in.
#include <pybind11/pybind11.h>

#include <cfenv>

#include "bindings.h"

namespace py = pybind11;

namespace ornivel_python {

namespace {

struct PreservedFpEnvironment {
  std::fenv_t saved{};
};

}  // namespace

void bindFpEnvironment(py::module_& module) {
  py::class_<PreservedFpEnvironment>(module, "PreservedFpEnvironment",
                                     "with PreservedFpEnvironment(): ... restores the "
                                     "floating-point environment (rounding, precision, "
                                     "exception flags) of the thread at the end of the block.")
      .def(py::init<>())
      .def("__enter__",
           [](PreservedFpEnvironment& self) -> PreservedFpEnvironment& {
             std::fegetenv(&self.saved);
             return self;
           })
      .def("__exit__", [](PreservedFpEnvironment& self, const py::args&) {
        std::fesetenv(&self.saved);
        return false;
      });
}

}  // namespace ornivel_python
