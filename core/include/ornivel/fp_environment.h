// Saving, standardising and restoring the floating-point environment.
//
// The boundary's bits depend on the x87 precision control and rounding mode
// and, on x86-64, on the SSE control (rounding, flush-to-zero,
// denormals-are-zero). A caller may also have unmasked exceptions, so that a
// comparison with NaN, a truncation or the load of a subnormal would trap. A
// host may have changed any of these, so every floating-point operation of a
// call (reading the inputs, checking and converting them, the computation and
// the last store) runs in one fixed environment, and the caller's is given
// back afterwards with its own exception flags.
//
// Every front end runs its whole call through runInStandardFpEnvironment.
#pragma once

#include <cstdint>
#include <type_traits>

// Keeps a function out of line and opaque to the optimiser, so that none of
// its floating-point operations is moved across a change of environment made
// around its call. Clang has no such attribute; there the function is kept
// out of line, and the change of environment is in a translation unit of its
// own.
#if defined(__clang__)
#define ORNIVEL_FP_OPAQUE __attribute__((noinline))
#else
#define ORNIVEL_FP_OPAQUE __attribute__((noipa))
#endif

namespace ornivel {

struct FpEnvironment {
  // The x87 environment as fnstenv stores it: control, status and tag words
  // followed by the instruction and operand pointers (28 bytes).
  std::uint32_t x87[7];
  std::uint32_t mxcsr;  // SSE control and status; x86-64 only
};

// Saves the caller's environment into saved, then sets round to nearest with
// the 64-bit significand and every exception masked (x87 control word
// 0x037F), and on x86-64 the default SSE state (MXCSR 0x1F80: round to
// nearest, no flush-to-zero, no denormals-are-zero, all masked, no flags).
void enterStandardFpEnvironment(FpEnvironment& saved);

// Puts the caller's environment back, its exception flags included; the
// flags raised since enterStandardFpEnvironment do not reach the caller.
void restoreFpEnvironment(const FpEnvironment& saved);

// Runs body(context) in the standard environment and gives the caller's
// environment back when body returns or throws. body must do every
// floating-point operation of the call itself and must not leave by any way
// but a return or an exception (a host's error routine that jumps back to
// the host is called only after this returns).
void runInStandardFpEnvironment(void (*body)(void* context), void* context);

// The same for any callable: runs f() in the standard environment, e.g.
//   ornivel::runInStandardFpEnvironment([&] { fault = checkEverything(inputs); });
template <typename Callable>
void runInStandardFpEnvironment(Callable&& f) {
  using Body = std::remove_reference_t<Callable>;
  runInStandardFpEnvironment([](void* context) { (*static_cast<Body*>(context))(); },
                             const_cast<void*>(static_cast<const void*>(&f)));
}

}  // namespace ornivel
