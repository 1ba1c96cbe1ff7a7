/*
 * Converts between R values and the C++ side: arguments are checked and read into doubles, and
 * numbers and warnings go back as text or attributes. A refusal is returned as a Fault, empty on
 * success, which the caller must test before using the number. Type is checked before length and
 * length before the element is read, because each step relies on the one before.
 */
#include "r_arguments.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ornivel/prior_diagnosis.h"

namespace ornivel_r {

namespace {

bool isNumericType(SEXP value) {
  const int type = TYPEOF(value);
  // A factor is an integer vector of level codes, not of numbers.
  return (type == INTSXP || type == REALSXP || type == LGLSXP) && !Rf_isFactor(value);
}

std::string describeType(SEXP value) {
  if (Rf_isFactor(value)) return "a factor";
  if (value == R_NilValue) return "NULL";
  return std::string("an object of type '") + Rf_type2char(TYPEOF(value)) + "'";
}

}  // namespace

bool isMissing(double value) { return ISNA(value); }

std::string numberText(double value) {
  // NA must be tested first, since it is itself a NaN and would otherwise print as "NaN".
  if (ISNA(value)) return "NA";
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  // The fewest significant digits that read back as the same double...
  char text[400];
  // Stops at 17 without a test, because 17 significant digits identify any double.
  int digits = 1;
  for (; digits < 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  // ...written without an exponent where that stays short (110, 0.5).
  const double magnitude = std::fabs(value);
  // For 110 two digits suffice and the exponent is 2, so decimals is -1, taken as 0, giving "110".
  // For 0.5 one digit and exponent -1 give one decimal.
  if (magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e15)) {
    const int exponent = magnitude == 0.0 ? 0 : static_cast<int>(std::floor(std::log10(magnitude)));
    const int decimals = digits - 1 - exponent;
    std::snprintf(text, sizeof text, "%.*f", decimals > 0 ? decimals : 0, value);
    // log10 can round across a power of ten and spoil the count of decimals, so the text is read
    // back; on a mismatch the %g form below is used.
    if (std::strtod(text, nullptr) == value) return text;
  }
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

Fault checkNumericVector(SEXP value, const char* name, const char* expected) {
  if (isNumericType(value)) return {};
  return {"invalid_input_type",
          std::string(name) + ": expected " + expected + "; got " + describeType(value)};
}

Fault readSingleNumber(SEXP value, const char* name, double* number) {
  const char* expected = "a single number (integer, double or logical)";
  if (Fault fault = checkNumericVector(value, name, expected)) return fault;
  // Refuses an empty vector as well as a longer one.
  if (Rf_xlength(value) != 1) {
    return {"invalid_input_length", std::string(name) + ": expected a single number; got " +
                                        std::to_string(Rf_xlength(value)) + " values"};
  }
  switch (TYPEOF(value)) {
    case INTSXP:
    // One test serves both types because NA_LOGICAL and NA_INTEGER are the same int.
    case LGLSXP: {
      const int whole = TYPEOF(value) == INTSXP ? INTEGER(value)[0] : LOGICAL(value)[0];
      *number = whole == NA_INTEGER ? NA_REAL : static_cast<double>(whole);
      break;
    }
    default:
      *number = REAL(value)[0];
  }
  return {};
}

std::string priorWarning(std::int32_t n, std::int32_t splitCount, const double* weights) {
  // A null pointer means that no weights were given, so there is nothing to diagnose.
  if (weights == nullptr) return std::string();
  char text[400];
  ornivel::describePriorDefect(ornivel::diagnosePrior(n, splitCount, weights), splitCount, text,
                               sizeof text);
  return text;
}

SEXP withPriorWarning(SEXP result, const std::string& warning) {
  if (warning.empty()) return result;
  // Creating the symbol and the string may run the garbage collector, which could free an
  // unprotected result.
  PROTECT(result);
  Rf_setAttrib(result, Rf_install("priorWarning"), Rf_mkString(warning.c_str()));
  UNPROTECT(1);
  return result;
}

}  // namespace ornivel_r
