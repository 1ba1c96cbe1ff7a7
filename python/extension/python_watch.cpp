#include "python_watch.h"

#include <utility>

namespace py = pybind11;

namespace ornivel_python {

PythonWatch::PythonWatch(py::object progress, py::object stopEvent)
    : progress_(std::move(progress)), stopEvent_(std::move(stopEvent)) {}

// Runs with the lock held: the members hold Python references.
PythonWatch::~PythonWatch() = default;

ornivel::ProgressControl PythonWatch::control() {
  ornivel::ProgressControl control;
  control.report = report;
  control.userData = this;
  return control;
}

ornivel::ProgressAnswer PythonWatch::report(void* self, double fraction) {
  PythonWatch& watch = *static_cast<PythonWatch*>(self);
  py::gil_scoped_acquire locked;
  try {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!watch.stopEvent_.is_none() && watch.stopEvent_.attr("is_set")().cast<bool>()) {
      PyErr_SetNone(PyExc_KeyboardInterrupt);
      throw py::error_already_set();
    }
    if (!watch.progress_.is_none()) watch.progress_(fraction);
  } catch (py::error_already_set& error) {
    watch.raised_ = std::make_unique<py::error_already_set>(std::move(error));
    return ornivel::ProgressAnswer::stop;
  } catch (const std::exception& error) {
    // A value pybind11 could not convert (is_set() not returning a bool).
    PyErr_SetString(PyExc_TypeError, error.what());
    watch.raised_ = std::make_unique<py::error_already_set>();
    return ornivel::ProgressAnswer::stop;
  }
  return ornivel::ProgressAnswer::carryOn;
}

void PythonWatch::raiseStop() {
  if (raised_ == nullptr) {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
  py::error_already_set raised = std::move(*raised_);
  raised_.reset();
  throw raised;
}

}  // namespace ornivel_python
