#include "boundary_arguments.h"

#include <cmath>
#include <cstdio>

#include "ornivel/boundary.h"
#include "ornivel/call_memory.h"
#include "ornivel/input_checks.h"

namespace ornivel_r {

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
  char text[400];
  std::uint64_t available = 0;
  if (ornivel::callExceedsAvailableMemory(n, &available)) {
    ornivel::describeMemoryShortfall("n", n, available, text, sizeof text);
    return std::string("out of memory: ") + text;
  }
  std::snprintf(text, sizeof text,
                "out of memory: n = %ld needs about %.1f MiB for the boundary and the posterior "
                "table",
                static_cast<long>(n), ornivel::boundaryMemoryMebibytes(n));
  return text;
}

SEXP faultRecord(const Fault& fault) {
  return Rcpp::List::create(Rcpp::Named("condition") = fault.condition,
                            Rcpp::Named("message") = fault.message);
}

}  // namespace ornivel_r
