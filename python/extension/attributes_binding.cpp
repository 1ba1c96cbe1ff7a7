// ornivel._core.attributes_size and attributes_bound: fixed-size attribute
// plans and upper deviation limits, for Python callers.
//
// The pure-Python layer has turned the percentages into decimal texts and
// the counts into ints; this layer asks the attributes room and hands back
// its numbers with the rendering's text and JSON, the tool's own bytes.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <string>

#include "bindings.h"
#include "ornivel/attributes.h"
#include "ornivel/rendering/attribute_formats.h"

namespace py = pybind11;

namespace ornivel_python {

namespace {

// The room's parameter as the Python functions name it.
std::string pythonName(const std::string& parameter) {
  if (parameter == "confidence") return "confidence_percent";
  if (parameter == "tolerable") return "tolerable_percent";
  if (parameter == "expected") return "expected_percent";
  return parameter;
}

bool methodOf(const std::string& name, ornivel::AttributeMethod* method) {
  if (name.empty()) return false;
  if (!ornivel::attributeMethodNamed(name, method)) {
    throw py::value_error("method: expected 'hypergeometric', 'binomial' or 'poisson'; got " +
                          std::string(py::repr(py::str(name))));
  }
  return true;
}

template <typename Result>
void raiseFault(const Result& result) {
  switch (result.fault) {
    case ornivel::AttributeFault::none:
      return;
    case ornivel::AttributeFault::input:
      throw py::value_error(pythonName(result.parameter) + ": " + result.problem);
    case ornivel::AttributeFault::notFound:
      throw py::value_error(result.problem);
    case ornivel::AttributeFault::outOfMemory:
      throw std::bad_alloc();
  }
}

py::dict attributesSize(const std::string& confidence, const std::string& tolerable,
                        const std::string& expected, std::int64_t population,
                        const std::string& method) {
  ornivel::AttributeSizeRequest request;
  request.confidencePercent = confidence;
  request.tolerablePercent = tolerable;
  request.expectedPercent = expected;
  request.populationSize = population;
  request.methodGiven = methodOf(method, &request.method);
  ornivel::AttributeSizeResult result;
  {
    py::gil_scoped_release release;
    result = ornivel::planAttributeSample(request);
  }
  raiseFault(result);
  ornivel_rendering::AttributeSizeInputs inputs;
  inputs.populationSize = population;
  py::dict d;
  d["method"] = ornivel::attributeMethodName(result.method);
  d["confidence_percent"] = result.confidencePercent;
  d["tolerable_percent"] = result.tolerablePercent;
  d["expected_percent"] = result.expectedPercent;
  d["risk_percent"] = result.riskPercent;
  d["sample_size"] = result.sampleSize;
  d["allowed_deviations"] = result.allowedDeviations;
  d["tolerable_count"] = result.method == ornivel::AttributeMethod::hypergeometric
                             ? py::object(py::int_(result.tolerableCount))
                             : py::object(py::none());
  d["risk_at_tolerable"] = result.riskAtTolerable;
  d["conclusion"] = ornivel_rendering::attributeSizeConclusion(result);
  d["text"] = ornivel_rendering::formatAttributeSize(inputs, result);
  inputs.format = ornivel_rendering::AttributeFormat::json;
  d["json"] = ornivel_rendering::formatAttributeSize(inputs, result);
  return d;
}

py::dict attributesBound(const std::string& confidence, std::int64_t drawn, std::int64_t deviations,
                         std::int64_t population, const std::string& method,
                         const std::string& tolerable) {
  ornivel::AttributeBoundRequest request;
  request.confidencePercent = confidence;
  request.drawn = drawn;
  request.deviations = deviations;
  request.populationSize = population;
  request.methodGiven = methodOf(method, &request.method);
  request.tolerableGiven = !tolerable.empty();
  request.tolerablePercent = tolerable;
  ornivel::AttributeBoundResult result;
  {
    py::gil_scoped_release release;
    result = ornivel::boundAttributeSample(request);
  }
  raiseFault(result);
  ornivel_rendering::AttributeBoundInputs inputs;
  inputs.drawn = drawn;
  inputs.deviations = deviations;
  inputs.populationSize = population;
  const bool hypergeometric = result.method == ornivel::AttributeMethod::hypergeometric;
  py::dict d;
  d["method"] = ornivel::attributeMethodName(result.method);
  d["confidence_percent"] = result.confidencePercent;
  d["tolerable_percent"] =
      result.concluded ? py::object(py::str(result.tolerablePercent)) : py::object(py::none());
  d["risk_percent"] = result.riskPercent;
  d["upper_bound_rate"] = result.upperBoundRate;
  d["upper_bound_k"] =
      hypergeometric ? py::object(py::int_(result.upperBoundK)) : py::object(py::none());
  d["supported"] =
      result.concluded ? py::object(py::bool_(result.supported)) : py::object(py::none());
  d["conclusion"] = result.concluded
                        ? py::object(py::str(ornivel_rendering::attributeBoundConclusion(result)))
                        : py::object(py::none());
  d["text"] = ornivel_rendering::formatAttributeBound(inputs, result);
  inputs.format = ornivel_rendering::AttributeFormat::json;
  d["json"] = ornivel_rendering::formatAttributeBound(inputs, result);
  return d;
}

}  // namespace

void bindAttributes(py::module_& module) {
  module.def("attributes_size", &attributesSize, py::arg("confidence_percent"),
             py::arg("tolerable_percent"), py::arg("expected_percent"), py::arg("population"),
             py::arg("method"),
             "The fixed-size attribute plan; population 0 for none, method '' for the default.");
  module.def("attributes_bound", &attributesBound, py::arg("confidence_percent"), py::arg("drawn"),
             py::arg("deviations"), py::arg("population"), py::arg("method"),
             py::arg("tolerable_percent"),
             "The upper deviation limit; population 0 for none, method '' for the default, "
             "tolerable_percent '' for no conclusion.");
}

}  // namespace ornivel_python
