// The package's native entry for prior(): R/prior.R calls ornivel_prior_call
// through .Call. It reads and checks the arguments and makes the prior with
// the priors library every Ornivel front end shares; the weights and the
// summary come back as a list, a fault as list(condition, message).
#include <Rcpp.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "boundary_arguments.h"
#include "entry_points.h"
#include "ornivel/fp_environment.h"
#include "ornivel/prior.h"
#include "r_arguments.h"

#if defined(__FAST_MATH__)
#error "the prior's bits need IEEE arithmetic: compile without -ffast-math"
#endif

namespace {

using ornivel_r::Fault;

// Gives the R condition class for a library fault. weightsNotAllowed comes out as out_of_memory,
// and each fault without a case of its own, none included, falls to invalid_prior_parameter, so
// call it only once a fault is known.
const char* conditionOf(ornivel::PriorFault fault) {
  switch (fault) {
    case ornivel::PriorFault::populationSize:
      return "invalid_population_size";
    case ornivel::PriorFault::splitCount:
      return "split_count_out_of_range";
    case ornivel::PriorFault::parameterCount:
      return "invalid_prior_parameter_count";
    case ornivel::PriorFault::unreachable:
      return "unreachable_prior";
    case ornivel::PriorFault::weightsNotAllowed:
      return "out_of_memory";
    default:
      return "invalid_prior_parameter";
  }
}

// Holds the arguments, the request and the outcome of one call, so that the guarded lambda needs a
// single reference. The SEXPs are .Call arguments, which R keeps alive until the call returns. An
// empty fault means that result can be used.
struct PriorCall {
  SEXP nValue;
  SEXP limitValue;
  SEXP methodValue;
  SEXP parametersValue;
  ornivel::PriorRequest request;
  ornivel::PriorResult result;
  Fault fault;
};

// Reads and checks every argument and makes the prior; raises no R error,
// so that it can run inside the floating-point guard.
void runPriorCall(PriorCall& call) {
  std::int32_t n = 0;
  // Each check stores its Fault and tests it in the same condition. The first refusal ends the
  // call, so the later steps can rely on the values read before them.
  if ((call.fault = ornivel_r::readPopulation(call.nValue, &n))) return;
  double limitPercent = 0.0;
  if ((call.fault = ornivel_r::readSingleNumber(call.limitValue, "limitPercent", &limitPercent))) {
    return;
  }
  // Only NA is refused here; another NaN goes on to checkLimit.
  if (ornivel_r::isMissing(limitPercent)) {
    call.fault = {"invalid_input_type", "limitPercent: expected a percentage; got NA"};
    return;
  }
  if ((call.fault = ornivel_r::checkLimit(n, limitPercent))) return;
  const SEXP method = call.methodValue;
  // The order of the tests matters: XLENGTH and STRING_ELT are applied only once the value is
  // known to be a character vector, and element 0 is read only when there is exactly one.
  if (TYPEOF(method) != STRSXP || XLENGTH(method) != 1 || STRING_ELT(method, 0) == NA_STRING) {
    call.fault = {"invalid_input_type",
                  "method: expected the name of a prior as a single string, like \"sample\""};
    return;
  }
  const std::string name = CHAR(STRING_ELT(method, 0));
  call.request.populationSize = n;
  call.request.limitPercent = limitPercent;
  // Also fills in request.method, which the parameter limit below depends on.
  if (!ornivel::priorMethodNamed(name, &call.request.method)) {
    call.fault = {"invalid_prior_method",
                  "method: expected \"uniform\", \"beta-binomial\", \"sample\", \"impartial\", "
                  "\"excess\" or \"expected\"; got \"" +
                      name + "\""};
    return;
  }
  const SEXP parameters = call.parametersValue;
  if ((call.fault = ornivel_r::checkNumericVector(parameters, "...", "the prior's parameters"))) {
    return;
  }
  const R_xlen_t count = XLENGTH(parameters);
  // Must come before the loop, which writes request.parameters by index. Only too many are refused
  // here; a smaller count goes to makePrior in parameterCount.
  if (count > ornivel::mostPriorParameters(call.request.method)) {
    call.fault = {"invalid_prior_parameter_count",
                  name + ": expected " + ornivel::priorParameterList(call.request.method) +
                      "; got " + std::to_string(static_cast<long long>(count)) + " parameters"};
    return;
  }
  for (R_xlen_t i = 0; i < count; ++i) {
    double value = 0.0;
    // R stores a missing integer or logical as the smallest int, so a plain conversion would turn
    // NA into -2147483648. It becomes NA_REAL instead, and other values widen to double.
    switch (TYPEOF(parameters)) {
      case REALSXP:
        value = REAL(parameters)[i];
        break;
      case INTSXP:
        value = INTEGER(parameters)[i] == NA_INTEGER ? NA_REAL : INTEGER(parameters)[i];
        break;
      default:
        value = LOGICAL(parameters)[i] == NA_LOGICAL ? NA_REAL : LOGICAL(parameters)[i];
        break;
    }
    call.request.parameters[i] = value;
  }
  call.request.parameterCount = static_cast<int>(count);
  call.result = ornivel::makePrior(call.request);
  if (call.result.fault != ornivel::PriorFault::none) {
    std::string problem = call.result.problem;
    // The library's N is the argument n in R, so the first character of the message is replaced.
    if (call.result.parameter == "N") problem = "n" + problem.substr(1);
    // Other faults than a wrong parameter count get the method in front: with method "sample", a
    // problem "x" is reported as "sample: x".
    if (call.result.fault != ornivel::PriorFault::parameterCount) problem = name + ": " + problem;
    call.fault = {conditionOf(call.result.fault), problem};
  }
}

SEXP numberVector(double value) { return Rf_ScalarReal(value); }

// Splits the work in two: the computation runs inside the guard and records its fault, and the R
// objects are built only after the guard has ended, because an R allocation may raise an error
// that jumps over C++ frames.
SEXP priorCall(SEXP nValue, SEXP limitValue, SEXP methodValue, SEXP parametersValue) {
  PriorCall call{nValue, limitValue, methodValue, parametersValue, {}, {}, {}};
  ornivel::runInStandardFpEnvironment([&] { runPriorCall(call); });
  if (call.fault) return ornivel_r::faultRecord(call.fault);
  const ornivel::PriorDescription& d = call.result.description;
  // One weight for each K from 0 to N, so N = 100 gives 101.
  const std::size_t length = static_cast<std::size_t>(d.populationSize) + 1;
  Rcpp::NumericVector weights(length, 1.0);
  // When the library returns no weights, the fill of 1.0 stands and every K weighs the same.
  // Otherwise the copy needs the library's vector to hold all N + 1 values.
  if (!call.result.weights.empty()) {
    std::memcpy(weights.begin(), call.result.weights.data(), length * sizeof(double));
  }
  Rcpp::RObject solved = R_NilValue;
  // Stays NULL in the list unless the prior solved for a value; then it is one number carrying
  // that parameter's name.
  if (!d.solvedName.empty()) {
    Rcpp::NumericVector value = Rcpp::NumericVector::create(d.solvedValue);
    value.attr("names") = d.solvedName;
    solved = value;
  }
  Rcpp::RObject earlier = R_NilValue;
  if (d.hasEarlierSample) {
    earlier = Rcpp::NumericVector::create(Rcpp::Named("marked") = d.earlierMarked,
                                          Rcpp::Named("items") = d.earlierItems);
  }
  return Rcpp::List::create(
      Rcpp::Named("weights") = weights, Rcpp::Named("splitCount") = d.splitCount,
      Rcpp::Named("alpha") = numberVector(d.alpha), Rcpp::Named("beta") = numberVector(d.beta),
      Rcpp::Named("solved") = solved,
      Rcpp::Named("tolerableProbability") = numberVector(d.tolerableProbability),
      Rcpp::Named("priorOdds") = numberVector(d.priorOdds),
      Rcpp::Named("mean") = numberVector(d.mean), Rcpp::Named("mode") = d.mode,
      Rcpp::Named("upperBound") = d.upperBound, Rcpp::Named("earlierSample") = earlier,
      Rcpp::Named("family") = d.family, Rcpp::Named("words") = d.words);
}

}  // namespace

// The macros catch C++ exceptions and turn them into R errors, since an exception must not unwind
// through R's C frames.
extern "C" SEXP ornivel_prior_call(SEXP n, SEXP limitPercent, SEXP method, SEXP parameters) {
  BEGIN_RCPP
  return priorCall(n, limitPercent, method, parameters);
  END_RCPP
}
