#include "ornivel/fp_environment.h"

namespace ornivel {

namespace {
// Round to nearest, 64-bit significand, all six exceptions masked.
constexpr std::uint16_t kStandardX87Control = 0x037F;
#if defined(__x86_64__)
// Round to nearest, no flush-to-zero, no denormals-are-zero, all masked.
constexpr std::uint32_t kStandardMxcsr = 0x1F80;
#endif
}  // namespace

// Both functions are kept out of line so that the x87 register stack is empty
// when they run and no arithmetic of the caller is scheduled across them.
__attribute__((noinline)) void enterStandardFpEnvironment(FpEnvironment& saved) {
  // fnstenv also masks every x87 exception, which is what we want anyway;
  // the body starts with no flag raised, as the SSE unit does below.
  __asm__ volatile("fnstenv %0" : "=m"(saved.x87) : : "memory");
  __asm__ volatile("fnclex" : : : "memory");
  std::uint16_t control = kStandardX87Control;
  __asm__ volatile("fldcw %0" : : "m"(control) : "memory");
#if defined(__x86_64__)
  __asm__ volatile("stmxcsr %0" : "=m"(saved.mxcsr) : : "memory");
  std::uint32_t mxcsr = kStandardMxcsr;
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
#else
  saved.mxcsr = 0;
#endif
}

__attribute__((noinline)) void restoreFpEnvironment(const FpEnvironment& saved) {
  // Reloading the caller's whole x87 environment replaces the status word
  // too: the flags the computation raised are dropped and the caller's own
  // come back, so no pending exception meets an unmasked control word. A
  // body that unmasked an exception whose flag it had raised (a progress
  // function called from inside a computation may) left it pending: fnclex
  // drops it without waiting, before fldenv would raise it.
  __asm__ volatile("fnclex" : : : "memory");
  __asm__ volatile("fldenv %0" : : "m"(saved.x87) : "memory");
#if defined(__x86_64__)
  __asm__ volatile("ldmxcsr %0" : : "m"(saved.mxcsr) : "memory");
#endif
}

// The body is reached only through a pointer from this opaque function, so
// none of its floating-point operations can be moved outside the guard, and
// nothing of the caller's is moved in.
ORNIVEL_FP_OPAQUE void runInStandardFpEnvironment(void (*body)(void* context), void* context) {
  FpEnvironment caller;
  enterStandardFpEnvironment(caller);
  try {
    body(context);
  } catch (...) {
    restoreFpEnvironment(caller);
    throw;
  }
  restoreFpEnvironment(caller);
}

}  // namespace ornivel
