// A progress function that does everything a careless caller's function
// could do to the floating-point state: another x87 rounding and precision,
// an unmasked x87 zero-divide, SSE rounding toward zero with flush-to-zero,
// denormals-are-zero and an unmasked SSE zero-divide, and raised flags in
// both units. A computation that did not shield itself from it would change
// bits (or trap at its next division by zero).
#pragma once

#include <cstdint>

#include "ornivel/progress.h"

namespace ornivel_test {

struct UpsettingProgress {
  std::int64_t calls = 0;
  double lastFraction = -1.0;
  bool fractionsRose = true;
  std::int64_t stopAtCall = -1;  // answer stop at this call (from 1); -1 never
};

__attribute__((noipa)) inline ornivel::ProgressAnswer upsetFpState(void* userData,
                                                                   double fraction) {
  auto& seen = *static_cast<UpsettingProgress*>(userData);
  ++seen.calls;
  if (!(fraction >= seen.lastFraction && fraction >= 0.0 && fraction <= 1.0)) {
    seen.fractionsRose = false;
  }
  seen.lastFraction = fraction;
  // Flags: invalid, overflow, underflow and inexact, in both units.
  volatile long double huge = 1e4000L;
  volatile long double x87 = huge * huge;
  x87 = (huge - huge) * 0.0L;
  x87 = 1e-4000L * 1e-4000L;
  volatile double big = 1e300;
  volatile double sse = big * big;
  sse = 1e-300 * 1e-300;
  sse = (sse - sse) / sse;
  static_cast<void>(x87);
  static_cast<void>(sse);
  // Round toward zero, 24-bit significand, zero-divide unmasked.
  const std::uint16_t control = 0x0C7B;
  __asm__ volatile("fldcw %0" : : "m"(control));
#if defined(__x86_64__)
  // Round toward zero, flush-to-zero, denormals-are-zero, zero-divide
  // unmasked, the other flags raised.
  std::uint32_t mxcsr = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr = ((mxcsr | 0xE040u | 0x003Bu) & ~0x0204u);
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#endif
  return seen.calls == seen.stopAtCall ? ornivel::ProgressAnswer::stop
                                       : ornivel::ProgressAnswer::carryOn;
}

inline ornivel::ProgressControl upsettingControl(UpsettingProgress* seen) {
  ornivel::ProgressControl control;
  control.report = upsetFpState;
  control.userData = seen;
  return control;
}

}  // namespace ornivel_test
