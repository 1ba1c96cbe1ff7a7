// ornivel._core.prior: the priors from what is known, for Python callers.
//
// The pure-Python layer has turned the caller's values into an int, a float,
// a method name and a list of floats; this layer makes the prior with the
// priors library every front end shares and words its faults as ValueError.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bindings.h"
#include "ornivel/prior.h"

namespace py = pybind11;

namespace ornivel_python {

namespace {

// (weights or None, summary dict); the limit's parameter is named as Python
// names it.
py::tuple prior(std::int32_t n, double limitPercent, const std::string& method,
                const std::vector<double>& parameters) {
  ornivel::PriorRequest request;
  request.populationSize = n;
  request.limitPercent = limitPercent;
  if (!ornivel::priorMethodNamed(method, &request.method)) {
    throw py::value_error(
        "method: expected 'uniform', 'beta-binomial', 'sample', 'impartial', 'excess' or "
        "'expected'; got " +
        std::string(py::repr(py::str(method))));
  }
  if (parameters.size() > 3) {
    throw py::value_error(method + ": expected " + ornivel::priorParameterList(request.method) +
                          "; got " + std::to_string(parameters.size()) + " parameters");
  }
  request.parameterCount = static_cast<int>(parameters.size());
  for (std::size_t i = 0; i < parameters.size(); ++i) request.parameters[i] = parameters[i];
  ornivel::PriorResult result;
  {
    py::gil_scoped_release release;
    result = ornivel::makePrior(request);
  }
  if (result.fault == ornivel::PriorFault::weightsNotAllowed) {
    throw std::bad_alloc();
  }
  if (result.fault != ornivel::PriorFault::none) {
    std::string problem = result.problem;
    if (result.parameter == "limitPercent") {
      problem = "limit_percent" + problem.substr(result.parameter.size());
    } else if (result.parameter == "N") {
      problem = "n" + problem.substr(1);
    }
    for (std::size_t at = problem.find("limitPercent"); at != std::string::npos;
         at = problem.find("limitPercent", at)) {
      problem.replace(at, 12, "limit_percent");
    }
    if (result.fault != ornivel::PriorFault::parameterCount) problem = method + ": " + problem;
    throw py::value_error(problem);
  }
  const ornivel::PriorDescription& d = result.description;
  py::object weights = py::none();
  if (!result.weights.empty()) {
    py::array_t<double> array(static_cast<py::ssize_t>(result.weights.size()));
    std::memcpy(array.mutable_data(), result.weights.data(),
                result.weights.size() * sizeof(double));
    weights = std::move(array);
  }
  py::dict summary;
  summary["split_count"] = d.splitCount;
  summary["alpha"] = d.alpha;
  summary["beta"] = d.beta;
  summary["solved"] = d.solvedName.empty()
                          ? py::object(py::none())
                          : py::object(py::make_tuple(d.solvedName, d.solvedValue));
  summary["tolerable_probability"] = d.tolerableProbability;
  summary["prior_odds"] = d.priorOdds;
  summary["mean"] = d.mean;
  summary["mode"] = d.mode;
  summary["upper_bound"] = d.upperBound;
  summary["earlier_sample"] = d.hasEarlierSample
                                  ? py::object(py::make_tuple(d.earlierMarked, d.earlierItems))
                                  : py::object(py::none());
  summary["family"] = d.family;
  summary["words"] = d.words;
  return py::make_tuple(weights, summary);
}

}  // namespace

void bindPrior(py::module_& module) {
  module.def("prior", &prior, py::arg("n"), py::arg("limit_percent"), py::arg("method"),
             py::arg("parameters"),
             "The prior weights and summary of a statement of what is known; see ornivel.prior.");
}

}  // namespace ornivel_python
