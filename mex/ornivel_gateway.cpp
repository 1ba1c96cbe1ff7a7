// The plug-in's entry point: reads the host's inputs, checks them, creates
// the result and hands both to the boundary computation.
//
// Ornivel(N, limitPercent, oddsPercent)          uniform prior
// Ornivel(N, limitPercent, oddsPercent, weights) weighted prior, w[0..N]
#include <cstdint>
#include <cstdio>
#include <new>

#include "mex.h"
#include "ornivel/boundary.h"
#include "ornivel/input_checks.h"

namespace {

// An error for the host, held in plain storage so that nothing needs
// destroying when the host takes control back.
struct GatewayError {
  const char* identifier = nullptr;
  char message[320] = {};
};

const char* const kInputNames[] = {"N", "limitPercent", "oddsPercent", "weights"};

bool fail(GatewayError* error, const char* identifier, const char* message) {
  error->identifier = identifier;
  std::snprintf(error->message, sizeof error->message, "%s", message);
  return false;
}

// Inputs the gateway reads as real double data must be exactly that.
bool checkArray(const mxArray* array, int index, GatewayError* error) {
  const char* what = nullptr;
  if (array == nullptr || mxGetNumberOfElements(array) == 0) {
    what = "it is empty";
  } else if (!mxIsDouble(array)) {
    what = "it is not of class double";
  } else if (mxIsComplex(array)) {
    what = "it is complex";
  } else if (mxIsSparse(array)) {
    what = "it is sparse";
  }
  if (what == nullptr) return true;
  error->identifier = "Ornivel:invalidInputType";
  std::snprintf(error->message, sizeof error->message,
                "Input %d (%s) must be a non-empty, real, full double array; %s.", index + 1,
                kInputNames[index], what);
  return false;
}

double firstValue(const mxArray* array) { return static_cast<const double*>(mxGetData(array))[0]; }

bool runGateway(mxArray* plhs[], int nrhs, const mxArray* prhs[], GatewayError* error) {
  if (nrhs < 3) {
    error->identifier = "Ornivel:notEnoughInputs";
    std::snprintf(error->message, sizeof error->message,
                  "Three inputs are needed (N, limitPercent, oddsPercent), and optionally a "
                  "fourth (weights); the call was given %d.",
                  nrhs);
    return false;
  }
  const bool weighted = nrhs == 4;
  for (int index = 0; index < (weighted ? 4 : 3); ++index) {
    if (!checkArray(prhs[index], index, error)) return false;
  }

  std::int32_t n = 0;
  switch (
      ornivel::checkPopulation(firstValue(prhs[0]), ornivel::PopulationRounding::truncate, &n)) {
    case ornivel::InputFault::none:
      break;
    case ornivel::InputFault::populationNotFinite:
      return fail(error, "Ornivel:invalidPopulationSize",
                  "Input 1 (N) must be a finite population size; it is NaN or infinite.");
    case ornivel::InputFault::populationTooLarge:
      return fail(error, "Ornivel:invalidPopulationSize",
                  "Input 1 (N) must be a population size of at most 2147483647 items.");
    default:
      return fail(error, "Ornivel:invalidPopulationSize",
                  "Input 1 (N) must be a population size of at least 1 item; it truncates to "
                  "less than 1.");
  }

  const double limitPercent = firstValue(prhs[1]);
  const double oddsPercent = firstValue(prhs[2]);
  if (ornivel::checkSplitCount(n, limitPercent) != ornivel::InputFault::none) {
    error->identifier = "Ornivel:splitCountOutOfRange";
    std::snprintf(error->message, sizeof error->message,
                  "Input 2 (limitPercent) must give a split count floor(N*limitPercent/100) "
                  "from -1 to N = %ld; %.17g does not.",
                  static_cast<long>(n), limitPercent);
    return false;
  }

  const double* weights = nullptr;
  if (weighted) {
    if (ornivel::checkWeightCount(n, mxGetNumberOfElements(prhs[3])) != ornivel::InputFault::none) {
      error->identifier = "Ornivel:tooFewWeights";
      std::snprintf(error->message, sizeof error->message,
                    "Input 4 (weights) must hold the prior weights of K = 0..N, at least N+1 = "
                    "%lld values; it holds %lld.",
                    static_cast<long long>(n) + 1,
                    static_cast<long long>(mxGetNumberOfElements(prhs[3])));
      return false;
    }
    weights = static_cast<const double*>(mxGetData(prhs[3]));
  }

  // The result exists, and sits in the output slot, before the computation
  // starts; it is stored whether or not the caller asked for it.
  const mwSize dims[1] = {static_cast<mwSize>(n)};
  plhs[0] = mxCreateNumericArray(1, dims, mxDOUBLE_CLASS, mxREAL);
  double* boundary = static_cast<double*>(mxGetData(plhs[0]));

  ornivel::BoundaryParams params;
  params.populationSize = n;
  params.limitPercent = limitPercent;
  params.oddsPercent = oddsPercent;
  params.priorWeights = weights;
  try {
    ornivel::computeBoundary(params, boundary);
  } catch (const std::bad_alloc&) {
    error->identifier = "Ornivel:outOfMemory";
    std::snprintf(error->message, sizeof error->message,
                  "Out of memory: the posterior table for N = %ld needs %.3g bytes.",
                  static_cast<long>(n),
                  (static_cast<double>(n) + 1.0) * static_cast<double>(sizeof(ornivel::Extended)));
    return false;
  }
  return true;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  static_cast<void>(nlhs);  // the result is stored whether or not it was asked for
  GatewayError error;
  if (!runGateway(plhs, nrhs, prhs, &error)) {
    // Every C++ object of the call is gone by now; the host's error routine
    // does not return here.
    mexErrMsgIdAndTxt(error.identifier, "%s", error.message);
  }
}
