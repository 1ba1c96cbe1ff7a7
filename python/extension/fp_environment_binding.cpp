// ornivel._core.StandardFpEnvironment: a context manager that runs its block
// in the standard floating-point environment and gives the caller's back
// when the block ends.
//
// The computation guards its own arithmetic, but a call from Python does
// more: numpy converts the weights (and checks and clears flags as it goes),
// the interpreter compares floats with signalling comparisons, and an error
// message does arithmetic of its own. The package runs each public call in
// this, so that all of it sees round to nearest with the 64-bit significand,
// and the caller's rounding mode, precision and exception flags come out as
// they went in.
#include <pybind11/pybind11.h>

#include <cfenv>

#include "bindings.h"

namespace py = pybind11;

namespace ornivel_python {

namespace {

struct StandardFpEnvironment {
  std::fenv_t caller{};
};

}  // namespace

void bindFpEnvironment(py::module_& module) {
  py::class_<StandardFpEnvironment>(
      module, "StandardFpEnvironment",
      "with StandardFpEnvironment(): ... runs the block in the standard floating-point "
      "environment (round to nearest, every exception masked, no flags) and restores the "
      "thread's own environment, its flags included, when the block ends.")
      .def(py::init<>())
      .def("__enter__",
           [](StandardFpEnvironment& self) -> StandardFpEnvironment& {
             std::feholdexcept(&self.caller);  // saves, then clears the flags
             std::fesetenv(FE_DFL_ENV);
             return self;
           })
      .def("__exit__", [](StandardFpEnvironment& self, const py::args&) {
        std::fesetenv(&self.caller);
        return false;
      });
}

}  // namespace ornivel_python
