// The OrnivelPlan plug-in's entry point: the characteristics of the sampling
// plan that Ornivel's boundary makes, for each true number of marked items.
//
// [p, asn] = OrnivelPlan(N, limitPercent, oddsPercent, n, K)
// [p, asn] = OrnivelPlan(N, limitPercent, oddsPercent, n, K, weights)
//
// A call runs in three steps, as Ornivel's does. The first, in the standard
// floating-point environment, reads and checks every input and makes sure
// the boundary's memory can be had; the second, in the caller's
// environment, creates the outputs (the host's own code); the third, in the
// standard environment again, converts what is not double, computes the
// boundary and the plan and fills the outputs. The host's error routine,
// which does not return here, is called only from mexFunction itself, in the
// caller's environment, when no C++ object of the call is left to destroy.
#include <cstddef>
#include <cstdint>
#include <new>

#include "mex.h"
#include "ornivel/boundary.h"
#include "ornivel/call_memory.h"
#include "ornivel/fp_environment.h"
#include "ornivel/heap_array.h"
#include "ornivel/host_inputs.h"
#include "ornivel/host_interrupt.h"
#include "ornivel/input_checks.h"
#include "ornivel/plan.h"
#include "ornivel/plan_error_catalogue.h"

namespace {

using ornivel::PlanErrorKind;
using ornivel::PlanInputSlot;
using ornivel::raiseError;
using ornivel::valueAt;

// What the steps of one call share. mexFunction itself only passes it on:
// every floating-point member is written and read inside the guarded steps.
struct PlanCall {
  int nlhs;
  int nrhs;
  const mxArray** prhs;
  ornivel::PlanGatewayError error;  // identifier null while the call goes well
  // Found by the first step.
  std::int32_t populationSize;
  double limitPercent;
  double oddsPercent;
  std::int32_t sampleSize;
  std::size_t countCount;  // elements of K
  const mxArray* weights;  // null for the uniform prior
  // Given to the third step.
  double* crossProbability;
  double* averageDraws;  // null when the second output was not asked for
};

bool failed(const PlanCall& call) { return call.error.identifier != nullptr; }

// Inputs must be real, full arrays of a class that converts to double, and
// not empty, except n, where [] means N.
bool checkArray(PlanCall* call, PlanInputSlot slot) {
  const mxArray* array = call->prhs[slot];
  const bool emptyAllowed = slot == ornivel::PLAN_IN_SAMPLE_SIZE;
  if (array != nullptr && emptyAllowed && mxGetNumberOfElements(array) == 0) return true;
  const char* what = array == nullptr ? "it is missing" : ornivel::unreadableArrayReason(array);
  if (what == nullptr) return true;
  return raiseError(&call->error, PlanErrorKind::invalidInputType,
                    "Input %d (%s) must be a %sreal, full numeric or logical array%s; %s.",
                    slot + 1, ornivel::kPlanInputSlotNames[slot], emptyAllowed ? "" : "non-empty, ",
                    emptyAllowed ? " or []" : "", what);
}

bool checkPopulation(PlanCall* call) {
  switch (ornivel::checkPopulation(valueAt(call->prhs[ornivel::PLAN_IN_N], 0),
                                   ornivel::PopulationRounding::truncate, &call->populationSize)) {
    case ornivel::InputFault::none:
      return true;
    case ornivel::InputFault::populationNotFinite:
      return raiseError(&call->error, PlanErrorKind::invalidPopulationSize,
                        "Input 1 (N) must be a finite population size; it is NaN or "
                        "infinite.");
    case ornivel::InputFault::populationTooLarge:
      return raiseError(&call->error, PlanErrorKind::invalidPopulationSize,
                        "Input 1 (N) must be a population size of at most 2147483647 "
                        "items.");
    default:
      return raiseError(&call->error, PlanErrorKind::invalidPopulationSize,
                        "Input 1 (N) must be a population size of at least 1 item; it "
                        "truncates to less than 1.");
  }
}

void refuseForMemory(PlanCall* call) {
  std::uint64_t available = 0;
  if (ornivel::callExceedsAvailableMemory(call->populationSize, &available)) {
    char text[400];
    ornivel::describeMemoryShortfall("N", call->populationSize, available, text, sizeof text);
    raiseError(&call->error, PlanErrorKind::outOfMemory, "Out of memory: %s.", text);
    return;
  }
  raiseError(&call->error, PlanErrorKind::outOfMemory,
             "Out of memory: the boundary and the posterior table for N = %ld need %.3g "
             "bytes.",
             static_cast<long>(call->populationSize),
             static_cast<double>(call->populationSize) * sizeof(double) +
                 (static_cast<double>(call->populationSize) + 1.0) *
                     static_cast<double>(sizeof(ornivel::Extended)));
}

// The first step: everything that can refuse the call before the outputs
// exist. Runs in the standard environment.
ORNIVEL_FP_OPAQUE void checkCall(void* context) {
  auto* call = static_cast<PlanCall*>(context);
  if (call->nrhs < ornivel::PLAN_IN_REQUIRED) {
    raiseError(&call->error, PlanErrorKind::notEnoughInputs,
               "Five inputs are needed (N, limitPercent, oddsPercent, n, K), and optionally "
               "a sixth (weights); the call was given %d.",
               call->nrhs);
    return;
  }
  if (call->nrhs > ornivel::PLAN_IN_END) {
    raiseError(&call->error, PlanErrorKind::tooManyInputs,
               "At most six inputs are taken (N, limitPercent, oddsPercent, n, K, "
               "weights); the call was given %d.",
               call->nrhs);
    return;
  }
  if (call->nlhs > ornivel::PLAN_OUT_END) {
    raiseError(&call->error, PlanErrorKind::tooManyOutputs,
               "At most two outputs are given (p, asn); the call asked for %d.", call->nlhs);
    return;
  }
  for (int slot = ornivel::PLAN_IN_N; slot < call->nrhs; ++slot) {
    if (!checkArray(call, static_cast<PlanInputSlot>(slot))) return;
  }
  if (!checkPopulation(call)) return;
  const std::int32_t n = call->populationSize;

  call->limitPercent = valueAt(call->prhs[ornivel::PLAN_IN_LIMIT_PERCENT], 0);
  call->oddsPercent = valueAt(call->prhs[ornivel::PLAN_IN_ODDS_PERCENT], 0);
  if (ornivel::checkSplitCount(n, call->limitPercent) != ornivel::InputFault::none) {
    raiseError(&call->error, PlanErrorKind::splitCountOutOfRange,
               "Input 2 (limitPercent) must give a split count floor(N*limitPercent/100) "
               "from -1 to N = %ld; %.17g does not.",
               static_cast<long>(n), call->limitPercent);
    return;
  }

  call->sampleSize = n;
  const mxArray* sampleSize = call->prhs[ornivel::PLAN_IN_SAMPLE_SIZE];
  if (mxGetNumberOfElements(sampleSize) != 0) {
    const double value = valueAt(sampleSize, 0);
    if (ornivel::checkSampleSize(n, value) != ornivel::PlanFault::none) {
      raiseError(&call->error, PlanErrorKind::invalidSampleSize,
                 "Input 4 (n) must be the largest sample size, a whole number from 1 to N = "
                 "%ld, or [] for N; %.17g is not.",
                 static_cast<long>(n), value);
      return;
    }
    call->sampleSize = static_cast<std::int32_t>(value);
  }

  const mxArray* counts = call->prhs[ornivel::PLAN_IN_MARKED_COUNTS];
  call->countCount = mxGetNumberOfElements(counts);
  for (std::size_t k = 0; k < call->countCount; ++k) {
    const double value = valueAt(counts, k);
    if (ornivel::checkMarkedCounts(n, &value, 1) != ornivel::PlanFault::none) {
      raiseError(&call->error, PlanErrorKind::invalidMarkedCount,
                 "Input 5 (K) must hold true numbers of marked items, whole numbers from 0 "
                 "to N = %ld; element %llu is %.17g.",
                 static_cast<long>(n), static_cast<unsigned long long>(k) + 1, value);
      return;
    }
  }

  call->weights = nullptr;
  if (call->nrhs == ornivel::PLAN_IN_END) {
    const std::size_t weightCount = mxGetNumberOfElements(call->prhs[ornivel::PLAN_IN_WEIGHTS]);
    if (ornivel::checkWeightCount(n, weightCount) != ornivel::InputFault::none) {
      raiseError(&call->error, PlanErrorKind::tooFewWeights,
                 "Input 6 (weights) must hold the prior weights of K = 0..N, at least "
                 "N+1 = %lld values; it holds %llu.",
                 static_cast<long long>(n) + 1, static_cast<unsigned long long>(weightCount));
      return;
    }
    call->weights = call->prhs[ornivel::PLAN_IN_WEIGHTS];
  }

  // A boundary whose table cannot exist is refused now, before anything of
  // the size of N is made.
  if (!ornivel::posteriorTableCanBeAllocated(n)) refuseForMemory(call);
}

// The third step: what is not double as doubles, the boundary, the plan and
// the outputs. Runs in the standard environment.
ORNIVEL_FP_OPAQUE void computeCall(void* context) {
  auto* call = static_cast<PlanCall*>(context);
  const std::int32_t n = call->populationSize;
  try {
    ornivel::HeapArray<double> converted;
    const double* weights = nullptr;
    if (call->weights != nullptr) {
      if (mxGetClassID(call->weights) == mxDOUBLE_CLASS) {
        weights = static_cast<const double*>(mxGetData(call->weights));
      } else {
        converted.reset(static_cast<std::size_t>(n) + 1);
        for (std::size_t k = 0; k < converted.size(); ++k) {
          converted[k] = valueAt(call->weights, k);
        }
        weights = converted.data();
      }
    }
    const mxArray* counts = call->prhs[ornivel::PLAN_IN_MARKED_COUNTS];
    ornivel::HeapArray<std::int32_t> markedCounts(call->countCount);
    for (std::size_t k = 0; k < call->countCount; ++k) {
      markedCounts[k] = static_cast<std::int32_t>(valueAt(counts, k));
    }

    // The boundary exactly as Ornivel gives it, then the plan on it.
    ornivel::BoundaryParams params;
    params.populationSize = n;
    params.limitPercent = call->limitPercent;
    params.oddsPercent = call->oddsPercent;
    params.priorWeights = weights;
    ornivel::HeapArray<double> boundary(static_cast<std::size_t>(n));
    ornivel::SamplingPlan plan;
    plan.populationSize = n;
    plan.boundary = boundary.data();
    plan.sampleSize = call->sampleSize;
    ornivel::HeapArray<ornivel::PlanPoint> points(call->countCount);
#if defined(octave_mex_h)
    // Octave lets the call notice its user's Ctrl-C (ornivel/host_interrupt.h).
    const ornivel::ProgressControl control = ornivel::hostInterruptControl();
    if (ornivel::computeBoundary(params, boundary.data(), control) == ornivel::Outcome::stopped ||
        ornivel::planCurve(plan, markedCounts.data(), points.size(), points.data(), control) ==
            ornivel::Outcome::stopped) {
      ornivel::acknowledgeHostInterrupt();
      raiseError(&call->error, PlanErrorKind::interrupted,
                 "Interrupted: the computation was stopped and its results dropped.");
      return;
    }
#else
    ornivel::computeBoundary(params, boundary.data());
    ornivel::planCurve(plan, markedCounts.data(), points.size(), points.data());
#endif
    for (std::size_t k = 0; k < points.size(); ++k) {
      call->crossProbability[k] = points[k].crossProbability;
      if (call->averageDraws != nullptr) call->averageDraws[k] = points[k].averageDraws;
    }
  } catch (const std::bad_alloc&) {
    refuseForMemory(call);
  } catch (const std::exception& exception) {
    raiseError(&call->error, PlanErrorKind::computationFailed,
               "The plan could not be computed: %s.", exception.what());
  }
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  PlanCall call;
  call.nlhs = nlhs;
  call.nrhs = nrhs;
  call.prhs = prhs;
  call.error.identifier = nullptr;
  ornivel::runInStandardFpEnvironment(checkCall, &call);
  if (!failed(call)) {
    // One column each, an element for every element of K. The host always
    // has room for the first output; the second is made only when asked for.
    const mwSize dims[1] = {static_cast<mwSize>(call.countCount)};
    plhs[ornivel::PLAN_OUT_CROSS_PROBABILITY] =
        mxCreateNumericArray(1, dims, mxDOUBLE_CLASS, mxREAL);
    call.crossProbability =
        static_cast<double*>(mxGetData(plhs[ornivel::PLAN_OUT_CROSS_PROBABILITY]));
    call.averageDraws = nullptr;
    if (nlhs > ornivel::PLAN_OUT_AVERAGE_DRAWS) {
      plhs[ornivel::PLAN_OUT_AVERAGE_DRAWS] = mxCreateNumericArray(1, dims, mxDOUBLE_CLASS, mxREAL);
      call.averageDraws = static_cast<double*>(mxGetData(plhs[ornivel::PLAN_OUT_AVERAGE_DRAWS]));
    }
    ornivel::runInStandardFpEnvironment(computeCall, &call);
  }
  if (failed(call)) {
    // The caller's environment is back, and nothing of the call needs
    // destroying: the host's error routine does not return here.
    mexErrMsgIdAndTxt(call.error.identifier, "%s", call.error.message);
  }
}
