// The package's native entry: boundary() in R/boundary.R calls
// ornivel_boundary_call through .Call. It reads and checks the arguments,
// creates the result vector and hands both to the boundary computation.
// A fault comes back as list(condition, message), which the R side raises as
// a classed condition. R's own failure to allocate the result is caught here
// and reported the same way, as is the computation's.
#include <Rcpp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "ornivel/boundary.h"
#include "ornivel/input_checks.h"
#include "r_arguments.h"

#if defined(__FAST_MATH__)
#error "the boundary's bits need IEEE arithmetic: compile without -ffast-math"
#endif

namespace {

using ornivel_r::Fault;
using ornivel_r::numberText;

Fault readPopulation(SEXP value, std::int32_t* n) {
  double number = 0.0;
  if (Fault fault = ornivel_r::readSingleNumber(value, "n", &number)) return fault;
  const std::string given = numberText(number);
  const char* condition = "invalid_population_size";
  switch (ornivel::checkPopulation(number, ornivel::PopulationRounding::truncate, n)) {
    case ornivel::InputFault::none:
      return {};
    case ornivel::InputFault::populationNotFinite:
      if (std::isinf(number)) {
        return {condition,
                number > 0
                    ? "n: expected a population size of at most 2147483647 items; got " + given
                    : "n: expected a population size of at least 1 item; got " + given};
      }
      return {condition,
              "n: expected the population size, a whole number of items from 1 up; got " + given};
    case ornivel::InputFault::populationTooLarge:
      return {condition, "n: expected a population size of at most 2147483647 items; got " + given};
    default: {
      std::string message = "n: expected a population size of at least 1 item; got " + given;
      if (std::trunc(number) != number) {
        message += ", which truncates to " + numberText(std::trunc(number) + 0.0);
      }
      return {condition, message};
    }
  }
}

Fault checkLimit(std::int32_t n, double limitPercent) {
  if (ornivel::checkSplitCount(n, limitPercent) == ornivel::InputFault::none) return {};
  std::string message =
      "limitPercent: expected a percentage whose split count floor(n * limitPercent / 100) lies "
      "from -1 to n = " +
      std::to_string(n) + "; got " + numberText(limitPercent);
  if (std::isnan(limitPercent))
    return {"split_count_out_of_range", message + ", which is not a number"};
  const double splitCount = std::floor(ornivel::splitProduct(n, limitPercent));
  char bounds[112];
  std::snprintf(bounds, sizeof bounds,
                " (for n = %ld, limitPercent from about %.6g up to below %.6g)",
                static_cast<long>(n), -100.0 / n, 100.0 * (static_cast<double>(n) + 1.0) / n);
  return {"split_count_out_of_range",
          message + ", which gives split count " + numberText(splitCount) + bounds};
}

// Points *weights at w[0..n]: R's own doubles, or a converted copy of
// integer and logical values.
Fault readWeights(SEXP value, std::int32_t n, std::vector<double>* converted,
                  const double** weights) {
  if (Fault fault = ornivel_r::checkNumericVector(
          value, "weights",
          "NULL (the uniform prior) or the prior weights of K = 0..n as integer, double or "
          "logical values")) {
    return fault;
  }
  const R_xlen_t count = Rf_xlength(value);
  if (ornivel::checkWeightCount(n, static_cast<std::size_t>(count)) != ornivel::InputFault::none) {
    return {"too_few_weights",
            "weights: expected at least n+1 = " + std::to_string(static_cast<long long>(n) + 1) +
                " prior weights (K = 0.." + std::to_string(n) + "); got " +
                std::to_string(static_cast<long long>(count))};
  }
  if (TYPEOF(value) == REALSXP) {
    *weights = REAL(value);
    return {};
  }
  const int* whole = TYPEOF(value) == INTSXP ? INTEGER(value) : LOGICAL(value);
  converted->resize(static_cast<std::size_t>(n) + 1);
  for (std::size_t k = 0; k < converted->size(); ++k) {
    (*converted)[k] = whole[k] == NA_INTEGER ? NA_REAL : static_cast<double>(whole[k]);
  }
  *weights = converted->data();
  return {};
}

std::string outOfMemoryMessage(std::int32_t n) {
  const double bytes = static_cast<double>(n) * sizeof(double) +
                       (static_cast<double>(n) + 1.0) * sizeof(ornivel::Extended);
  char text[200];
  std::snprintf(text, sizeof text,
                "out of memory: n = %ld needs about %.1f MiB for the boundary and the posterior "
                "table",
                static_cast<long>(n), bytes / (1024.0 * 1024.0));
  return text;
}

// R reports a failed allocation as an R error; caught here, inside plain C
// frames, it becomes a null result instead.
SEXP allocateDoubles(void* length) {
  return Rf_allocVector(REALSXP, *static_cast<R_xlen_t*>(length));
}
SEXP allocationFailed(SEXP, void*) { return R_NilValue; }

SEXP faultRecord(const Fault& fault) {
  return Rcpp::List::create(Rcpp::Named("condition") = fault.condition,
                            Rcpp::Named("message") = fault.message);
}

struct BoundaryCall {
  SEXP nValue;
  SEXP limitValue;
  SEXP oddsValue;
  SEXP weightsValue;
  SEXP result = R_NilValue;  // unprotected: nothing allocates after it
  Fault fault;
};

// The arguments read and checked, the result allocated and filled. Raises
// no R error: R's failure to allocate is caught, the rest are plain code.
void runBoundaryCall(BoundaryCall& call) {
  std::int32_t n = 0;
  if ((call.fault = readPopulation(call.nValue, &n))) return;
  double limitPercent = 0.0;
  if ((call.fault = ornivel_r::readSingleNumber(call.limitValue, "limitPercent", &limitPercent))) {
    return;
  }
  double oddsPercent = 0.0;
  if ((call.fault = ornivel_r::readSingleNumber(call.oddsValue, "oddsPercent", &oddsPercent))) {
    return;
  }
  if ((call.fault = checkLimit(n, limitPercent))) return;

  try {
    std::vector<double> converted;
    const double* weights = nullptr;
    if (call.weightsValue != R_NilValue) {
      if ((call.fault = readWeights(call.weightsValue, n, &converted, &weights))) return;
    }

    R_xlen_t length = n;
    SEXP result = R_tryCatchError(allocateDoubles, &length, allocationFailed, nullptr);
    if (result == R_NilValue) throw std::bad_alloc();

    ornivel::BoundaryParams params;
    params.populationSize = n;
    params.limitPercent = limitPercent;
    params.oddsPercent = oddsPercent;
    params.priorWeights = weights;
    ornivel::computeBoundary(params, REAL(result));
    call.result = result;
  } catch (const std::bad_alloc&) {
    call.fault = {"out_of_memory", outOfMemoryMessage(n)};
  }
}

SEXP boundaryCall(SEXP nValue, SEXP limitValue, SEXP oddsValue, SEXP weightsValue) {
  BoundaryCall call{nValue, limitValue, oddsValue, weightsValue};
  runBoundaryCall(call);
  if (call.fault) return faultRecord(call.fault);
  return call.result;
}

}  // namespace

extern "C" SEXP ornivel_boundary_call(SEXP n, SEXP limitPercent, SEXP oddsPercent, SEXP weights) {
  BEGIN_RCPP
  return boundaryCall(n, limitPercent, oddsPercent, weights);
  END_RCPP
}

namespace {

const R_CallMethodDef kCallMethods[] = {
    {"ornivel_boundary_call", reinterpret_cast<DL_FUNC>(&ornivel_boundary_call), 4},
    {nullptr, nullptr, 0}};

}  // namespace

extern "C" void R_init_ornivel(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, kCallMethods, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
