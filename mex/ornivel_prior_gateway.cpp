// The OrnivelPrior plug-in's entry point: the prior weights w(1) = w[0] ...
// w(N+1) = w[N] that a statement of what is known gives, for Ornivel and
// OrnivelPlan to take as their weights.
//
// w = OrnivelPrior(N, limitPercent, method, parameters...)
//
// method is a char row: 'uniform', 'beta-binomial', 'sample', 'impartial',
// 'excess' or 'expected'; the parameters follow as numbers, one per input or
// several in one array. A call runs in three steps, as Ornivel's does: the
// checks and the solve in the standard floating-point environment, the
// output created by the host in the caller's environment, the weights
// written into it in the standard environment. No C++ object of the call
// lives while the host runs, so its error routine, which does not return
// here, leaves nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "mex.h"
#include "ornivel/fp_environment.h"
#include "ornivel/host_inputs.h"
#include "ornivel/input_checks.h"
#include "ornivel/prior.h"
#include "ornivel/prior_error_catalogue.h"

namespace {

using ornivel::PriorErrorKind;
using ornivel::raiseError;
using ornivel::valueAt;

struct PriorCall {
  int nlhs;
  int nrhs;
  const mxArray** prhs;
  ornivel::PriorGatewayError error;  // identifier null while the call goes well
  // Found by the first step.
  std::int32_t populationSize;
  ornivel::PriorMethod method;
  double alpha;
  double beta;
  // Given to the third step.
  double* weights;
};

bool failed(const PriorCall& call) { return call.error.identifier != nullptr; }

bool checkNumeric(PriorCall* call, int slot, const char* name) {
  const char* what = ornivel::unreadableArrayReason(call->prhs[slot]);
  if (what == nullptr) return true;
  return raiseError(&call->error, PriorErrorKind::invalidInputType,
                    "Input %d (%s) must be a non-empty, real, full numeric or logical array; %s.",
                    slot + 1, name, what);
}

// The method's name from a char array: at most kLongestPriorMethodName
// characters, each plain ASCII, read element by element from the host's
// character data, whatever width its characters have.
bool readMethod(PriorCall* call, char (&name)[ornivel::kLongestPriorMethodName + 1]) {
  const mxArray* array = call->prhs[ornivel::PRIOR_IN_METHOD];
  const std::size_t length = mxGetNumberOfElements(array);
  if (mxGetClassID(array) != mxCHAR_CLASS || length == 0) {
    return raiseError(&call->error, PriorErrorKind::invalidInputType,
                      "Input 3 (method) must be the name of a prior as text, like 'sample'; %s.",
                      length == 0 ? "it is empty" : "it is not text (char)");
  }
  if (length > static_cast<std::size_t>(ornivel::kLongestPriorMethodName)) {
    return raiseError(&call->error, PriorErrorKind::unknownMethod,
                      "Input 3 (method) must be uniform, beta-binomial, sample, impartial, "
                      "excess or expected; it is %llu characters long.",
                      static_cast<unsigned long long>(length));
  }
  const auto* characters = static_cast<const mxChar*>(mxGetData(array));
  for (std::size_t i = 0; i < length; ++i) {
    const auto code =
        static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<mxChar>>(characters[i]));
    if (code < 0x20 || code > 0x7E) {
      return raiseError(&call->error, PriorErrorKind::unknownMethod,
                        "Input 3 (method) must be uniform, beta-binomial, sample, impartial, "
                        "excess or expected; character %llu is not plain text.",
                        static_cast<unsigned long long>(i) + 1);
    }
    name[i] = static_cast<char>(code);
  }
  name[length] = '\0';
  return true;
}

PriorErrorKind kindOf(ornivel::PriorFault fault) {
  switch (fault) {
    case ornivel::PriorFault::populationSize:
      return PriorErrorKind::invalidPopulationSize;
    case ornivel::PriorFault::splitCount:
      return PriorErrorKind::splitCountOutOfRange;
    case ornivel::PriorFault::parameterCount:
      return PriorErrorKind::invalidParameterCount;
    case ornivel::PriorFault::unreachable:
      return PriorErrorKind::unreachablePrior;
    case ornivel::PriorFault::weightsNotAllowed:
      return PriorErrorKind::outOfMemory;
    default:
      return PriorErrorKind::invalidParameter;
  }
}

// The first step: every input read and checked, the prior's parameters
// solved for. Runs in the standard environment.
ORNIVEL_FP_OPAQUE void checkCall(void* context) {
  auto* call = static_cast<PriorCall*>(context);
  if (call->nrhs < ornivel::PRIOR_IN_REQUIRED) {
    raiseError(&call->error, PriorErrorKind::notEnoughInputs,
               "Three inputs are needed (N, limitPercent, method), then the method's "
               "parameters; the call was given %d.",
               call->nrhs);
    return;
  }
  if (call->nlhs > 1) {
    raiseError(&call->error, PriorErrorKind::tooManyOutputs,
               "One output is given (the weights); the call asked for %d.", call->nlhs);
    return;
  }
  if (!checkNumeric(call, ornivel::PRIOR_IN_N, "N") ||
      !checkNumeric(call, ornivel::PRIOR_IN_LIMIT_PERCENT, "limitPercent")) {
    return;
  }
  switch (ornivel::checkPopulation(valueAt(call->prhs[ornivel::PRIOR_IN_N], 0),
                                   ornivel::PopulationRounding::truncate, &call->populationSize)) {
    case ornivel::InputFault::none:
      break;
    case ornivel::InputFault::populationNotFinite:
      raiseError(&call->error, PriorErrorKind::invalidPopulationSize,
                 "Input 1 (N) must be a finite population size; it is NaN or infinite.");
      return;
    case ornivel::InputFault::populationTooLarge:
      raiseError(&call->error, PriorErrorKind::invalidPopulationSize,
                 "Input 1 (N) must be a population size of at most 2147483647 items.");
      return;
    default:
      raiseError(&call->error, PriorErrorKind::invalidPopulationSize,
                 "Input 1 (N) must be a population size of at least 1 item; it truncates to "
                 "less than 1.");
      return;
  }
  ornivel::PriorRequest request;
  request.populationSize = call->populationSize;
  request.limitPercent = valueAt(call->prhs[ornivel::PRIOR_IN_LIMIT_PERCENT], 0);
  if (ornivel::checkSplitCount(call->populationSize, request.limitPercent) !=
      ornivel::InputFault::none) {
    raiseError(&call->error, PriorErrorKind::splitCountOutOfRange,
               "Input 2 (limitPercent) must give a split count floor(N*limitPercent/100) "
               "from -1 to N = %ld; %.17g does not.",
               static_cast<long>(call->populationSize), request.limitPercent);
    return;
  }
  char name[ornivel::kLongestPriorMethodName + 1];
  if (!readMethod(call, name)) return;
  if (!ornivel::priorMethodNamed(name, &request.method)) {
    raiseError(&call->error, PriorErrorKind::unknownMethod,
               "Input 3 (method) must be uniform, beta-binomial, sample, impartial, excess or "
               "expected; it is '%s'.",
               name);
    return;
  }
  int count = 0;
  for (int slot = ornivel::PRIOR_IN_PARAMETERS; slot < call->nrhs; ++slot) {
    if (!checkNumeric(call, slot, "a parameter")) return;
    const mxArray* array = call->prhs[slot];
    const std::size_t elements = mxGetNumberOfElements(array);
    for (std::size_t k = 0; k < elements; ++k) {
      if (count == ornivel::mostPriorParameters(request.method)) {
        raiseError(&call->error, PriorErrorKind::invalidParameterCount,
                   "The prior %s takes %s; the call gave more than %d values.", name,
                   ornivel::priorParameterList(request.method), count);
        return;
      }
      request.parameters[count++] = valueAt(array, k);
    }
  }
  request.parameterCount = count;
  const ornivel::PriorResult prior = ornivel::checkPrior(request);
  if (prior.fault != ornivel::PriorFault::none) {
    raiseError(&call->error, kindOf(prior.fault), "OrnivelPrior(N, limitPercent, '%s', ...): %s.",
               name, prior.problem.c_str());
    return;
  }
  call->method = request.method;
  call->alpha = prior.description.alpha;
  call->beta = prior.description.beta;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  PriorCall call;
  call.nlhs = nlhs;
  call.nrhs = nrhs;
  call.prhs = prhs;
  call.error.identifier = nullptr;
  ornivel::runInStandardFpEnvironment(checkCall, &call);
  if (!failed(call)) {
    // A column of N + 1 weights, filled in the standard environment.
    const mwSize dims[1] = {static_cast<mwSize>(call.populationSize) + 1};
    plhs[0] = mxCreateNumericArray(1, dims, mxDOUBLE_CLASS, mxREAL);
    ornivel::fillPriorWeights(call.method, call.populationSize, call.alpha, call.beta,
                              static_cast<double*>(mxGetData(plhs[0])));
  }
  if (failed(call)) {
    // The caller's environment is back, and nothing of the call needs
    // destroying: the host's error routine does not return here.
    mexErrMsgIdAndTxt(call.error.identifier, "%s", call.error.message);
  }
}
