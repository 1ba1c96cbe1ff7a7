// Reading the arguments of an R call into the numbers the computation takes.
//
// R hands over integer, double and logical vectors; anything else is refused.
// Every refusal names the argument, says what was expected and what was
// given, and carries the name of its condition class so that R code can tell
// the faults apart.
#pragma once

#include <Rinternals.h>

#include <cstdint>
#include <string>

namespace ornivel_r {

// What weights that are no proper prior make of the result
// (ornivel/prior_diagnosis.h); empty for none or for the uniform prior.
std::string priorWarning(std::int32_t n, std::int32_t splitCount, const double* weights);

// result with the warning as its attribute "priorWarning", which the R
// function turns into a warning; result itself when there is none. Outside
// the floating-point guard: it may raise an R error.
SEXP withPriorWarning(SEXP result, const std::string& warning);

struct Fault {
  std::string condition;  // "" when there is none; else e.g. "invalid_input_type"
  std::string message;

  explicit operator bool() const { return !condition.empty(); }
};

// A number as R shows it: NA, NaN, Inf, -Inf, or the shortest decimal text
// that reads back as the same double.
std::string numberText(double value);

// A single integer, double or logical value as a double; NA becomes NA_real_
// (a NaN to the arithmetic).
Fault readSingleNumber(SEXP value, const char* name, double* number);

// A vector of integer, double or logical values; checks the type only.
Fault checkNumericVector(SEXP value, const char* name, const char* expected);

// True when the value is NA (as opposed to another NaN).
bool isMissing(double value);

}  // namespace ornivel_r
