// [seen, result, identifier] = call_in_fp_state (x87Control, mxcsr, args...):
// Octave calls Ornivel (args...), through ornivel_try_call, with the
// caller's floating-point state set to the given x87 control word and SSE
// control register (no exception flags raised), as a user's session might
// have it. seen is [x87Control, x87Status, mxcsr] as found right after the
// call; result and identifier are Ornivel's result or error identifier.
// Octave's own state is put back before the helper returns.
#include <cstdint>
#include <cstring>

#include "mex.h"

namespace {

struct X87Environment {
  std::uint32_t words[7];  // control, status, tag, then pointers (fnstenv)
};

// Nothing between setting the state and the call, or between the call and
// reading the state back, is arithmetic.
__attribute__((noipa)) void callOrnivelIn(std::uint16_t control, std::uint32_t mxcsr, int nrhs,
                                          mxArray** rhs, mxArray** results, double* seen) {
  X87Environment saved;
  std::uint32_t savedMxcsr;
  __asm__ volatile("fnstenv %0" : "=m"(saved) : : "memory");
  __asm__ volatile("fldenv %0" : : "m"(saved) : "memory");
  __asm__ volatile("stmxcsr %0" : "=m"(savedMxcsr) : : "memory");
  X87Environment caller = saved;
  caller.words[0] = (caller.words[0] & 0xFFFF0000u) | control;
  caller.words[1] = caller.words[1] & 0xFFFF0000u;
  __asm__ volatile("fldenv %0" : : "m"(caller) : "memory");
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
  mexCallMATLAB(2, results, nrhs, rhs, "ornivel_try_call");
  std::uint16_t controlAfter;
  std::uint16_t statusAfter;
  std::uint32_t mxcsrAfter;
  __asm__ volatile("fnstcw %0" : "=m"(controlAfter) : : "memory");
  __asm__ volatile("fnstsw %0" : "=m"(statusAfter) : : "memory");
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsrAfter) : : "memory");
  __asm__ volatile("fnclex\n\tfldenv %0" : : "m"(saved) : "memory");
  __asm__ volatile("ldmxcsr %0" : : "m"(savedMxcsr) : "memory");
  seen[0] = controlAfter;
  seen[1] = statusAfter;
  seen[2] = mxcsrAfter;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 2 || nrhs > 10) mexErrMsgTxt("call_in_fp_state (x87Control, mxcsr, args...)");
  const auto control = static_cast<std::uint16_t>(mxGetScalar(prhs[0]));
  const auto mxcsr = static_cast<std::uint32_t>(mxGetScalar(prhs[1]));
  mxArray* rhs[8];
  for (int k = 2; k < nrhs; ++k) rhs[k - 2] = const_cast<mxArray*>(prhs[k]);
  mxArray* results[2] = {nullptr, nullptr};
  double seen[3];
  callOrnivelIn(control, mxcsr, nrhs - 2, rhs, results, seen);
  plhs[0] = mxCreateDoubleMatrix(1, 3, mxREAL);
  std::memcpy(mxGetPr(plhs[0]), seen, sizeof seen);
  if (nlhs > 1) plhs[1] = results[0];
  if (nlhs > 2) plhs[2] = results[1];
}
