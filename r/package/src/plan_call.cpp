// The package's native entry for plan(): plan() in R/plan.R calls
// ornivel_plan_call through .Call. It reads and checks the arguments of the
// boundary and of the plan, computes the boundary and the plan's
// characteristics at every K asked for, and hands back the columns of the
// result. A fault comes back as list(condition, message), which the R side
// raises as a classed condition; a failure to allocate, R's or the
// computation's, is caught and reported the same way.
#include <Rcpp.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "boundary_arguments.h"
#include "entry_points.h"
#include "ornivel/boundary.h"
#include "ornivel/fp_environment.h"
#include "ornivel/input_checks.h"
#include "ornivel/plan.h"
#include "r_arguments.h"
#include "r_watch.h"

#if defined(__FAST_MATH__)
#error "the plan's bits need IEEE arithmetic: compile without -ffast-math"
#endif

namespace {

using ornivel_r::Fault;

Fault readSampleSize(SEXP value, std::int32_t n, std::int32_t* sampleSize) {
  if (value == R_NilValue) {
    *sampleSize = n;
    return {};
  }
  double number = 0.0;
  if (Fault fault = ornivel_r::readSingleNumber(value, "sampleSize", &number)) return fault;
  if (ornivel::checkSampleSize(n, number) != ornivel::PlanFault::none) {
    return {"sample_size_out_of_range",
            "sampleSize: expected the largest number of draws, a whole number from 1 to n = " +
                std::to_string(n) + "; got " + ornivel_r::numberText(number)};
  }
  *sampleSize = static_cast<std::int32_t>(number);
  return {};
}

Fault readMarkedCounts(SEXP value, std::int32_t n, std::vector<std::int32_t>* counts) {
  if (Fault fault = ornivel_r::checkNumericVector(
          value, "k", "NULL (every K) or the values of K as integer, double or logical values")) {
    return fault;
  }
  const R_xlen_t count = Rf_xlength(value);
  if (count == 0) {
    return {"no_marked_counts", "k: expected at least one value of K; got none"};
  }
  counts->resize(static_cast<std::size_t>(count));
  for (R_xlen_t index = 0; index < count; ++index) {
    double number = 0.0;
    switch (TYPEOF(value)) {
      case INTSXP:
      case LGLSXP: {
        const int whole = TYPEOF(value) == INTSXP ? INTEGER(value)[index] : LOGICAL(value)[index];
        number = whole == NA_INTEGER ? NA_REAL : static_cast<double>(whole);
        break;
      }
      default:
        number = REAL(value)[index];
    }
    if (ornivel::checkMarkedCounts(n, &number, 1) != ornivel::PlanFault::none) {
      return {"marked_count_out_of_range",
              "k: expected whole numbers of marked items from 0 to n = " + std::to_string(n) +
                  "; k[" + std::to_string(static_cast<long long>(index) + 1) + "] is " +
                  ornivel_r::numberText(number)};
    }
    (*counts)[static_cast<std::size_t>(index)] = static_cast<std::int32_t>(number);
  }
  return {};
}

Fault readGridCount(SEXP value, std::int32_t* gridCount) {
  double number = 0.0;
  if (Fault fault = ornivel_r::readSingleNumber(value, "kGrid", &number)) return fault;
  if (ornivel::checkGridCount(number) != ornivel::PlanFault::none) {
    return {"grid_count_out_of_range",
            "kGrid: expected the number of values of K, a whole number of at least 2 (and at "
            "most 2147483647); got " +
                ornivel_r::numberText(number)};
  }
  *gridCount = static_cast<std::int32_t>(number);
  return {};
}

// The values of K asked for: a list, an even grid, or by default the plan's
// default values of K (as the command line's).
Fault readMarkedCountsAskedFor(SEXP countsValue, SEXP gridValue, std::int32_t n,
                               std::int32_t splitCount, std::vector<std::int32_t>* counts) {
  if (countsValue != R_NilValue && gridValue != R_NilValue) {
    return {"conflicting_k_arguments", "k and kGrid: give one or the other"};
  }
  if (countsValue != R_NilValue) return readMarkedCounts(countsValue, n, counts);
  if (gridValue != R_NilValue) {
    std::int32_t gridCount = 0;
    if (Fault fault = readGridCount(gridValue, &gridCount)) return fault;
    *counts = ornivel::markedCountGrid(n, gridCount);
    return {};
  }
  *counts = ornivel::defaultMarkedCounts(n, splitCount);
  return {};
}

// R reports a failed allocation as an R error; caught here, inside plain C
// frames, it becomes a null result instead.
struct Allocation {
  SEXPTYPE type;
  R_xlen_t length;
};
SEXP allocateVector(void* allocation) {
  const auto* wanted = static_cast<const Allocation*>(allocation);
  return Rf_allocVector(wanted->type, wanted->length);
}
SEXP allocationFailed(SEXP, void*) { return R_NilValue; }
SEXP tryAllocate(SEXPTYPE type, R_xlen_t length) {
  Allocation allocation{type, length};
  return R_tryCatchError(allocateVector, &allocation, allocationFailed, nullptr);
}

// list(K, crossProbability, averageDraws), or R_NilValue when R has not the
// memory for it.
// The three columns, with the split count and the sample size the plan used
// as attributes "splitCount" and "sampleSize".
SEXP resultColumns(const std::vector<ornivel::PlanPoint>& points, std::int32_t splitCount,
                   std::int32_t sampleSize) {
  const auto count = static_cast<R_xlen_t>(points.size());
  SEXP columns = PROTECT(tryAllocate(VECSXP, 3));
  SEXP names = PROTECT(tryAllocate(STRSXP, 3));
  SEXP markedCounts = PROTECT(tryAllocate(INTSXP, count));
  SEXP crossProbabilities = PROTECT(tryAllocate(REALSXP, count));
  SEXP averageDraws = PROTECT(tryAllocate(REALSXP, count));
  SEXP splitCountValue = PROTECT(tryAllocate(INTSXP, 1));
  SEXP sampleSizeValue = PROTECT(tryAllocate(INTSXP, 1));
  SEXP result = R_NilValue;
  if (columns != R_NilValue && names != R_NilValue && markedCounts != R_NilValue &&
      crossProbabilities != R_NilValue && averageDraws != R_NilValue &&
      splitCountValue != R_NilValue && sampleSizeValue != R_NilValue) {
    INTEGER(splitCountValue)[0] = splitCount;
    INTEGER(sampleSizeValue)[0] = sampleSize;
    for (R_xlen_t index = 0; index < count; ++index) {
      const ornivel::PlanPoint& point = points[static_cast<std::size_t>(index)];
      INTEGER(markedCounts)[index] = point.markedCount;
      REAL(crossProbabilities)[index] = point.crossProbability;
      REAL(averageDraws)[index] = point.averageDraws;
    }
    SET_VECTOR_ELT(columns, 0, markedCounts);
    SET_VECTOR_ELT(columns, 1, crossProbabilities);
    SET_VECTOR_ELT(columns, 2, averageDraws);
    // The three names are short strings R keeps in its cache; a failure
    // here is as unlikely as anywhere in R.
    SET_STRING_ELT(names, 0, Rf_mkChar("K"));
    SET_STRING_ELT(names, 1, Rf_mkChar("crossProbability"));
    SET_STRING_ELT(names, 2, Rf_mkChar("averageDraws"));
    Rf_setAttrib(columns, R_NamesSymbol, names);
    Rf_setAttrib(columns, Rf_install("splitCount"), splitCountValue);
    Rf_setAttrib(columns, Rf_install("sampleSize"), sampleSizeValue);
    result = columns;
  }
  UNPROTECT(7);
  return result;
}

struct PlanCall {
  SEXP nValue;
  SEXP limitValue;
  SEXP oddsValue;
  SEXP weightsValue;
  SEXP sampleSizeValue;
  SEXP countsValue;
  SEXP gridValue;
  SEXP reportValue;          // NULL or the R function the watch calls
  SEXP result = R_NilValue;  // unprotected: nothing allocates after it
  Fault fault;
  std::string priorWarning;  // weights that are no proper prior, in words
};

// Every argument read and checked before the computation starts, whose cost
// grows with n squared. Raises no R error (R's failure to allocate is
// caught), so that it can run inside the floating-point guard.
void runPlanCall(PlanCall& call) {
  std::int32_t n = 0;
  if ((call.fault = ornivel_r::readPopulation(call.nValue, &n))) return;
  double limitPercent = 0.0;
  if ((call.fault = ornivel_r::readSingleNumber(call.limitValue, "limitPercent", &limitPercent))) {
    return;
  }
  double oddsPercent = 0.0;
  if ((call.fault = ornivel_r::readSingleNumber(call.oddsValue, "oddsPercent", &oddsPercent))) {
    return;
  }
  if ((call.fault = ornivel_r::checkLimit(n, limitPercent))) return;

  try {
    std::vector<double> converted;
    const double* weights = nullptr;
    if (call.weightsValue != R_NilValue) {
      if ((call.fault = ornivel_r::readWeights(call.weightsValue, n, &converted, &weights))) {
        return;
      }
    }
    std::int32_t sampleSize = 0;
    if ((call.fault = readSampleSize(call.sampleSizeValue, n, &sampleSize))) return;
    std::vector<std::int32_t> counts;
    const std::int32_t splitCount = ornivel::splitCountOf(n, limitPercent);
    if ((call.fault =
             readMarkedCountsAskedFor(call.countsValue, call.gridValue, n, splitCount, &counts))) {
      return;
    }

    ornivel::BoundaryParams params;
    params.populationSize = n;
    params.limitPercent = limitPercent;
    params.oddsPercent = oddsPercent;
    params.priorWeights = weights;
    std::vector<ornivel::PlanPoint> points;
    ornivel_r::RWatch watch(call.reportValue);
    if (ornivel::planForBoundary(params, sampleSize, counts, watch.control(), &points) ==
        ornivel::Outcome::stopped) {
      call.fault = watch.stopFault();
      return;
    }
    call.result = resultColumns(points, splitCount, sampleSize);
    call.priorWarning = ornivel_r::priorWarning(n, splitCount, weights);
    if (call.result == R_NilValue) throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
    call.fault = {"out_of_memory", ornivel_r::outOfMemoryMessage(n)};
  } catch (const std::length_error&) {
    call.fault = {"out_of_memory", ornivel_r::outOfMemoryMessage(n)};
  }
}

SEXP planCall(PlanCall call) {
  // Reading, checking and computing all run in the standard floating-point
  // environment; R's own is given back afterwards.
  ornivel::runInStandardFpEnvironment([&] { runPlanCall(call); });
  if (call.fault) return ornivel_r::faultRecord(call.fault);
  return ornivel_r::withPriorWarning(call.result, call.priorWarning);
}

}  // namespace

extern "C" SEXP ornivel_plan_call(SEXP n, SEXP limitPercent, SEXP oddsPercent, SEXP weights,
                                  SEXP sampleSize, SEXP markedCounts, SEXP gridCount, SEXP report) {
  BEGIN_RCPP
  return planCall(
      {n, limitPercent, oddsPercent, weights, sampleSize, markedCounts, gridCount, report});
  END_RCPP
}
