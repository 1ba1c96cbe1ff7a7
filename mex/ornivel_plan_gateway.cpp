// The OrnivelPlan plug-in's entry point: the characteristics of the sampling
// plan that Ornivel's boundary makes, for each true number of marked items.
//
// [p, asn] = OrnivelPlan(N, limitPercent, oddsPercent, n, K)
// [p, asn] = OrnivelPlan(N, limitPercent, oddsPercent, n, K, weights)
//
// Everything from reading the first input to the last store runs in the
// standard floating-point environment; the caller's comes back before the
// plug-in returns or raises an error.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>

#include "fp_environment.h"
#include "mex.h"
#include "ornivel/boundary.h"
#include "ornivel/heap_array.h"
#include "ornivel/input_checks.h"
#include "ornivel/plan.h"
#include "ornivel/plan_error_catalogue.h"

namespace {

using ornivel::PlanErrorKind;
using ornivel::PlanGatewayError;
using ornivel::raisePlanError;

// Inputs read as real double data must be exactly that; n alone may be
// empty, meaning n = N.
bool checkArray(const mxArray* const inputs[], ornivel::PlanInputSlot slot, bool emptyAllowed,
                PlanGatewayError* failure) {
  const mxArray* array = inputs[slot];
  const char* what = nullptr;
  if (array == nullptr) {
    what = "it is missing";
  } else if (mxGetNumberOfElements(array) == 0) {
    if (emptyAllowed) return true;
    what = "it is empty";
  } else if (!mxIsDouble(array)) {
    what = "it is not of class double";
  } else if (mxIsComplex(array)) {
    what = "it is complex";
  } else if (mxIsSparse(array)) {
    what = "it is sparse";
  }
  if (what == nullptr) return true;
  return raisePlanError(failure, PlanErrorKind::invalidInputType,
                        "Input %d (%s) must be a %sreal, full double array; %s.", slot + 1,
                        ornivel::kPlanInputSlotNames[slot], emptyAllowed ? "" : "non-empty, ",
                        what);
}

const double* valuesOf(const mxArray* array) {
  return static_cast<const double*>(mxGetData(array));
}

struct PlanRequest {
  ornivel::BoundaryParams params;
  std::int32_t sampleSize = 0;
  ornivel::HeapArray<std::int32_t> markedCounts;
};

bool readInputs(int nlhs, int nrhs, const mxArray* const inputs[], PlanRequest* request,
                PlanGatewayError* failure) {
  if (nrhs < ornivel::PLAN_IN_REQUIRED) {
    return raisePlanError(
        failure, PlanErrorKind::notEnoughInputs,
        "Five inputs are needed (N, limitPercent, oddsPercent, n, K), and optionally "
        "a sixth (weights); the call was given %d.",
        nrhs);
  }
  if (nrhs > ornivel::PLAN_IN_END) {
    return raisePlanError(
        failure, PlanErrorKind::tooManyInputs,
        "At most six inputs are taken (N, limitPercent, oddsPercent, n, K, weights); "
        "the call was given %d.",
        nrhs);
  }
  if (nlhs > ornivel::PLAN_OUT_END) {
    return raisePlanError(failure, PlanErrorKind::tooManyOutputs,
                          "At most two outputs are given (p, asn); the call asked for %d.", nlhs);
  }
  const bool weighted = nrhs == ornivel::PLAN_IN_END;
  for (int slot = 0; slot < nrhs; ++slot) {
    const bool emptyAllowed = slot == ornivel::PLAN_IN_SAMPLE_SIZE;
    if (!checkArray(inputs, static_cast<ornivel::PlanInputSlot>(slot), emptyAllowed, failure))
      return false;
  }

  std::int32_t n = 0;
  switch (ornivel::checkPopulation(valuesOf(inputs[ornivel::PLAN_IN_N])[0],
                                   ornivel::PopulationRounding::truncate, &n)) {
    case ornivel::InputFault::none:
      break;
    case ornivel::InputFault::populationNotFinite:
      return raisePlanError(failure, PlanErrorKind::invalidPopulationSize,
                            "Input 1 (N) must be a finite population size; it is NaN or infinite.");
    case ornivel::InputFault::populationTooLarge:
      return raisePlanError(failure, PlanErrorKind::invalidPopulationSize,
                            "Input 1 (N) must be a population size of at most 2147483647 items.");
    default:
      return raisePlanError(
          failure, PlanErrorKind::invalidPopulationSize,
          "Input 1 (N) must be a population size of at least 1 item; it truncates to "
          "less than 1.");
  }

  const double limitPercent = valuesOf(inputs[ornivel::PLAN_IN_LIMIT_PERCENT])[0];
  if (ornivel::checkSplitCount(n, limitPercent) != ornivel::InputFault::none) {
    return raisePlanError(
        failure, PlanErrorKind::splitCountOutOfRange,
        "Input 2 (limitPercent) must give a split count floor(N*limitPercent/100) "
        "from -1 to N = %ld; %.17g does not.",
        static_cast<long>(n), limitPercent);
  }

  std::int32_t sampleSize = n;
  if (mxGetNumberOfElements(inputs[ornivel::PLAN_IN_SAMPLE_SIZE]) != 0) {
    const double value = valuesOf(inputs[ornivel::PLAN_IN_SAMPLE_SIZE])[0];
    if (ornivel::checkSampleSize(n, value) != ornivel::PlanFault::none) {
      return raisePlanError(
          failure, PlanErrorKind::invalidSampleSize,
          "Input 4 (n) must be the largest sample size, a whole number from 1 to N = "
          "%ld, or [] for N; %.17g is not.",
          static_cast<long>(n), value);
    }
    sampleSize = static_cast<std::int32_t>(value);
  }

  const mxArray* counts = inputs[ornivel::PLAN_IN_MARKED_COUNTS];
  const std::size_t countCount = mxGetNumberOfElements(counts);
  const double* countValues = valuesOf(counts);
  for (std::size_t k = 0; k < countCount; ++k) {
    if (ornivel::checkMarkedCounts(n, countValues + k, 1) != ornivel::PlanFault::none) {
      return raisePlanError(
          failure, PlanErrorKind::invalidMarkedCount,
          "Input 5 (K) must hold true numbers of marked items, whole numbers from 0 "
          "to N = %ld; element %llu is %.17g.",
          static_cast<long>(n), static_cast<unsigned long long>(k) + 1, countValues[k]);
    }
  }

  const double* weights = nullptr;
  if (weighted) {
    const std::size_t weightCount = mxGetNumberOfElements(inputs[ornivel::PLAN_IN_WEIGHTS]);
    if (ornivel::checkWeightCount(n, weightCount) != ornivel::InputFault::none) {
      return raisePlanError(
          failure, PlanErrorKind::tooFewWeights,
          "Input 6 (weights) must hold the prior weights of K = 0..N, at least N+1 = "
          "%lld values; it holds %llu.",
          static_cast<long long>(n) + 1, static_cast<unsigned long long>(weightCount));
    }
    weights = valuesOf(inputs[ornivel::PLAN_IN_WEIGHTS]);
  }

  request->params.populationSize = n;
  request->params.limitPercent = limitPercent;
  request->params.oddsPercent = valuesOf(inputs[ornivel::PLAN_IN_ODDS_PERCENT])[0];
  request->params.priorWeights = weights;
  request->sampleSize = sampleSize;
  request->markedCounts.reset(countCount);
  for (std::size_t k = 0; k < countCount; ++k) {
    request->markedCounts[k] = static_cast<std::int32_t>(countValues[k]);
  }
  return true;
}

bool runGateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                PlanGatewayError* failure) {
  PlanRequest request;
  try {
    if (!readInputs(nlhs, nrhs, prhs, &request, failure)) return false;
    // The boundary exactly as Ornivel gives it, then the plan on it.
    ornivel::HeapArray<double> boundary(static_cast<std::size_t>(request.params.populationSize));
    ornivel::computeBoundary(request.params, boundary.data());
    ornivel::SamplingPlan plan;
    plan.populationSize = request.params.populationSize;
    plan.boundary = boundary.data();
    plan.sampleSize = request.sampleSize;
    ornivel::HeapArray<ornivel::PlanPoint> points(request.markedCounts.size());
    ornivel::planCurve(plan, request.markedCounts.data(), points.size(), points.data());

    // One column each, an element for every element of K. The host always
    // has room for the first output; the second is stored only when asked
    // for.
    const mwSize dims[1] = {static_cast<mwSize>(points.size())};
    plhs[ornivel::PLAN_OUT_CROSS_PROBABILITY] =
        mxCreateNumericArray(1, dims, mxDOUBLE_CLASS, mxREAL);
    double* probability =
        static_cast<double*>(mxGetData(plhs[ornivel::PLAN_OUT_CROSS_PROBABILITY]));
    double* draws = nullptr;
    if (nlhs > ornivel::PLAN_OUT_AVERAGE_DRAWS) {
      plhs[ornivel::PLAN_OUT_AVERAGE_DRAWS] = mxCreateNumericArray(1, dims, mxDOUBLE_CLASS, mxREAL);
      draws = static_cast<double*>(mxGetData(plhs[ornivel::PLAN_OUT_AVERAGE_DRAWS]));
    }
    for (std::size_t k = 0; k < points.size(); ++k) {
      probability[k] = points[k].crossProbability;
      if (draws != nullptr) draws[k] = points[k].averageDraws;
    }
    return true;
  } catch (const std::bad_alloc&) {
    return raisePlanError(
        failure, PlanErrorKind::outOfMemory,
        "Out of memory: the boundary and the plan for N = %ld need more memory than "
        "there is.",
        static_cast<long>(request.params.populationSize));
  } catch (const std::exception& exception) {
    return raisePlanError(failure, PlanErrorKind::computationFailed,
                          "The plan could not be computed: %s.", exception.what());
  }
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  PlanGatewayError failure;
  ornivel::FpEnvironment caller;
  ornivel::enterStandardFpEnvironment(caller);
  const bool succeeded = runGateway(nlhs, plhs, nrhs, prhs, &failure);
  ornivel::restoreFpEnvironment(caller);
  if (!succeeded) {
    // Every C++ object of the call is gone by now; the host's error routine
    // does not return here.
    mexErrMsgIdAndTxt(failure.identifier, "%s", failure.message);
  }
}
