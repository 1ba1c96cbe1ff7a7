// The package's native entries for attributesSize() and attributesBound():
// R/attributes.R calls them through .Call. A percentage comes as a single
// string (read as the decimal written) or number (read as the shortest
// decimal that gives it back); the result is a list with the room's numbers
// and the rendering's text and JSON, a fault as list(condition, message).
#include <Rcpp.h>

#include <cstdint>
#include <string>

#include "boundary_arguments.h"
#include "entry_points.h"
#include "ornivel/attributes.h"
#include "ornivel/fp_environment.h"
#include "ornivel/rendering/attribute_formats.h"
#include "ornivel/rendering/number_text.h"
#include "r_arguments.h"

#if defined(__FAST_MATH__)
#error "the attribute plans' bits need IEEE arithmetic: compile without -ffast-math"
#endif

namespace {

using ornivel_r::Fault;

// A single percentage as its decimal text; empty allowed only when optional
// and the value is NULL.
Fault readPercent(SEXP value, const char* name, bool optional, std::string* text, bool* given) {
  *given = false;
  if (optional && Rf_isNull(value)) return {};
  const std::string expected = std::string(name) +
                               ": expected a single percentage (a number, or its decimal as a "
                               "string, like \"3.5\")";
  if (XLENGTH(value) != 1) return {"invalid_input_length", expected};
  if (TYPEOF(value) == STRSXP) {
    if (STRING_ELT(value, 0) == NA_STRING) return {"invalid_input_type", expected + "; got NA"};
    *text = CHAR(STRING_ELT(value, 0));
  } else if (TYPEOF(value) == REALSXP || TYPEOF(value) == INTSXP) {
    double number = 0.0;
    if (Fault fault = ornivel_r::readSingleNumber(value, name, &number)) return fault;
    if (ornivel_r::isMissing(number)) return {"invalid_input_type", expected + "; got NA"};
    *text = ornivel_rendering::shortestText(number);
  } else {
    return {"invalid_input_type", expected};
  }
  *given = true;
  return {};
}

// A whole number from lowest to highest, or 0 for NULL when optional.
Fault readCount(SEXP value, const char* name, bool optional, double lowest, double highest,
                const std::string& what, std::int64_t* count) {
  *count = 0;
  if (optional && Rf_isNull(value)) return {};
  double number = 0.0;
  if (Fault fault = ornivel_r::readSingleNumber(value, name, &number)) return fault;
  if (!(number >= lowest && number <= highest) ||
      number != static_cast<double>(static_cast<std::int64_t>(number))) {
    return {"invalid_input_type",
            std::string(name) + ": expected " + what + "; got " + ornivel_r::numberText(number)};
  }
  *count = static_cast<std::int64_t>(number);
  return {};
}

Fault readMethod(SEXP value, bool* given, ornivel::AttributeMethod* method) {
  *given = !Rf_isNull(value);
  if (!*given) return {};
  if (TYPEOF(value) != STRSXP || XLENGTH(value) != 1 || STRING_ELT(value, 0) == NA_STRING ||
      !ornivel::attributeMethodNamed(CHAR(STRING_ELT(value, 0)), method)) {
    return {"invalid_attribute_method",
            "method: expected \"hypergeometric\", \"binomial\" or \"poisson\""};
  }
  return {};
}

// The room's parameter as the R functions name it.
std::string rName(const std::string& parameter) {
  if (parameter == "confidence") return "confidencePercent";
  if (parameter == "tolerable") return "tolerablePercent";
  if (parameter == "expected") return "expectedPercent";
  return parameter;
}

template <typename Result>
Fault faultOf(const Result& result) {
  switch (result.fault) {
    case ornivel::AttributeFault::none:
      return {};
    case ornivel::AttributeFault::input:
      return {"invalid_attribute_input", rName(result.parameter) + ": " + result.problem};
    case ornivel::AttributeFault::notFound:
      return {"no_attribute_sample_size", result.problem};
    case ornivel::AttributeFault::outOfMemory:
      return {"out_of_memory", result.problem};
  }
  return {};
}

SEXP optionalInteger(bool present, std::int64_t value) {
  return present ? Rf_ScalarReal(static_cast<double>(value)) : R_NilValue;
}

SEXP sizeCall(SEXP confidence, SEXP tolerable, SEXP expected, SEXP population, SEXP method) {
  ornivel::AttributeSizeRequest request;
  ornivel::AttributeSizeResult result;
  ornivel_rendering::AttributeSizeInputs inputs;
  std::string text, json;
  Fault fault;
  ornivel::runInStandardFpEnvironment([&] {
    bool given = false;
    if ((fault = readPercent(confidence, "confidencePercent", false, &request.confidencePercent,
                             &given)) ||
        (fault = readPercent(tolerable, "tolerablePercent", false, &request.tolerablePercent,
                             &given)) ||
        (fault =
             readPercent(expected, "expectedPercent", false, &request.expectedPercent, &given)) ||
        (fault = readCount(population, "population", true, 1, 2147483647,
                           "a population size N from 1 to 2147483647 items",
                           &request.populationSize)) ||
        (fault = readMethod(method, &request.methodGiven, &request.method))) {
      return;
    }
    result = ornivel::planAttributeSample(request);
    if ((fault = faultOf(result))) return;
    inputs.populationSize = request.populationSize;
    text = ornivel_rendering::formatAttributeSize(inputs, result);
    inputs.format = ornivel_rendering::AttributeFormat::json;
    json = ornivel_rendering::formatAttributeSize(inputs, result);
  });
  if (fault) return ornivel_r::faultRecord(fault);
  const bool hypergeometric = result.method == ornivel::AttributeMethod::hypergeometric;
  return Rcpp::List::create(
      Rcpp::Named("method") = std::string(ornivel::attributeMethodName(result.method)),
      Rcpp::Named("confidencePercent") = result.confidencePercent,
      Rcpp::Named("tolerablePercent") = result.tolerablePercent,
      Rcpp::Named("expectedPercent") = result.expectedPercent,
      Rcpp::Named("population") =
          optionalInteger(request.populationSize > 0, request.populationSize),
      Rcpp::Named("riskPercent") = result.riskPercent,
      Rcpp::Named("sampleSize") = static_cast<double>(result.sampleSize),
      Rcpp::Named("allowedDeviations") = static_cast<double>(result.allowedDeviations),
      Rcpp::Named("tolerableCount") = optionalInteger(hypergeometric, result.tolerableCount),
      Rcpp::Named("riskAtTolerable") = result.riskAtTolerable,
      Rcpp::Named("conclusion") = ornivel_rendering::attributeSizeConclusion(result),
      Rcpp::Named("text") = text, Rcpp::Named("json") = json);
}

SEXP boundCall(SEXP confidence, SEXP drawn, SEXP deviations, SEXP population, SEXP method,
               SEXP tolerable) {
  ornivel::AttributeBoundRequest request;
  ornivel::AttributeBoundResult result;
  ornivel_rendering::AttributeBoundInputs inputs;
  std::string text, json;
  Fault fault;
  ornivel::runInStandardFpEnvironment([&] {
    bool given = false;
    const double largest = static_cast<double>(ornivel::kLargestDrawnSample);
    if ((fault = readPercent(confidence, "confidencePercent", false, &request.confidencePercent,
                             &given)) ||
        (fault =
             readCount(drawn, "drawn", false, 1, largest,
                       "a sample size n from 1 to " + std::to_string(ornivel::kLargestDrawnSample),
                       &request.drawn)) ||
        (fault =
             readCount(deviations, "deviations", false, 0, static_cast<double>(request.drawn),
                       "a number of deviations k from 0 to n = " + std::to_string(request.drawn),
                       &request.deviations)) ||
        (fault = readCount(population, "population", true, 1, 2147483647,
                           "a population size N from 1 to 2147483647 items",
                           &request.populationSize)) ||
        (fault = readMethod(method, &request.methodGiven, &request.method)) ||
        (fault = readPercent(tolerable, "tolerablePercent", true, &request.tolerablePercent,
                             &request.tolerableGiven))) {
      return;
    }
    result = ornivel::boundAttributeSample(request);
    if ((fault = faultOf(result))) return;
    inputs.drawn = request.drawn;
    inputs.deviations = request.deviations;
    inputs.populationSize = request.populationSize;
    text = ornivel_rendering::formatAttributeBound(inputs, result);
    inputs.format = ornivel_rendering::AttributeFormat::json;
    json = ornivel_rendering::formatAttributeBound(inputs, result);
  });
  if (fault) return ornivel_r::faultRecord(fault);
  const bool hypergeometric = result.method == ornivel::AttributeMethod::hypergeometric;
  Rcpp::RObject tolerablePercent = R_NilValue, supported = R_NilValue, conclusion = R_NilValue;
  if (result.concluded) {
    tolerablePercent = Rcpp::wrap(result.tolerablePercent);
    supported = Rcpp::wrap(result.supported);
    conclusion = Rcpp::wrap(ornivel_rendering::attributeBoundConclusion(result));
  }
  return Rcpp::List::create(
      Rcpp::Named("method") = std::string(ornivel::attributeMethodName(result.method)),
      Rcpp::Named("confidencePercent") = result.confidencePercent,
      Rcpp::Named("drawn") = static_cast<double>(request.drawn),
      Rcpp::Named("deviations") = static_cast<double>(request.deviations),
      Rcpp::Named("population") =
          optionalInteger(request.populationSize > 0, request.populationSize),
      Rcpp::Named("riskPercent") = result.riskPercent,
      Rcpp::Named("upperBoundRate") = result.upperBoundRate,
      Rcpp::Named("upperBoundK") = optionalInteger(hypergeometric, result.upperBoundK),
      Rcpp::Named("tolerablePercent") = tolerablePercent, Rcpp::Named("supported") = supported,
      Rcpp::Named("conclusion") = conclusion, Rcpp::Named("text") = text,
      Rcpp::Named("json") = json);
}

}  // namespace

extern "C" SEXP ornivel_attributes_size_call(SEXP confidence, SEXP tolerable, SEXP expected,
                                             SEXP population, SEXP method) {
  BEGIN_RCPP
  return sizeCall(confidence, tolerable, expected, population, method);
  END_RCPP
}

extern "C" SEXP ornivel_attributes_bound_call(SEXP confidence, SEXP drawn, SEXP deviations,
                                              SEXP population, SEXP method, SEXP tolerable) {
  BEGIN_RCPP
  return boundCall(confidence, drawn, deviations, population, method, tolerable);
  END_RCPP
}
