// Saving, standardising and restoring the floating-point environment.
//
// The boundary's bits depend on the x87 precision control and rounding mode
// and, on x86-64, on the SSE control (rounding, flush-to-zero,
// denormals-are-zero). A host may have changed any of them, so every entry
// into the computation runs in a fixed environment and gives the caller's
// back afterwards.
#pragma once

#include <cstdint>

namespace ornivel {

struct FpEnvironment {
  // The x87 environment as fnstenv stores it: control, status and tag words
  // followed by the instruction and operand pointers (28 bytes).
  std::uint32_t x87[7];
  std::uint32_t mxcsr;  // SSE control and status; x86-64 only
};

// Saves the caller's environment into saved, then sets round to nearest with
// the 64-bit significand and every exception masked (and the default SSE
// state on x86-64).
void enterStandardFpEnvironment(FpEnvironment& saved);

// Puts the caller's environment back, its exception flags included; the
// flags the computation raised do not reach the caller.
void restoreFpEnvironment(const FpEnvironment& saved);

}  // namespace ornivel
