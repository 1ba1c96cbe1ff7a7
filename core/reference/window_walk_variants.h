// Window walks for the tests: the stress setting, which shrinks the window as
// far as it goes, and walks that are wrong on purpose, each breaking one of
// the claims the walk relies on. The tests must catch every one of them.
#pragma once

#include <cstddef>

#include "precision.h"
#include "window_walk.h"

namespace ornivel_reference {

// Tiny blocks, a left margin that leaves the coupled chains unable to meet,
// a right margin far beyond ulp/4: the window extends and replays at almost
// every step.
struct StressHooks : ornivel::WindowWalkHooks {
  static int blockShift(std::ptrdiff_t) { return 2; }
  static constexpr ornivel::Extended kLeftShrinkMargin = 0x1p-4L;
  static constexpr ornivel::Extended kRightShrinkMargin = 0x1p40L;
};

// The lower chain from +0 without the coupling.
template <class Base>
struct UncoupledLeftEnd : Base {
  static constexpr bool kCoupledLeftEnd = false;
};

// The right end proved up to 2^20 ulp rather than below a quarter of one.
template <class Base>
struct LooseRightEnd : Base {
  static ornivel::Extended rightTolerance(ornivel::Extended ulp) { return ulp * 0x1p20L; }
};

// A lazy block's bound not multiplied by the pending normaliser.
template <class Base>
struct BoundWithoutNormaliser : Base {
  static ornivel::Extended updatedBound(ornivel::Extended oMax, ornivel::PlatformReal m,
                                        ornivel::Extended bound, ornivel::Extended) {
    return (oMax * m) * bound;
  }
};

// A replay that applies the next step's normaliser.
template <class Base>
struct ReplayWithNextNormaliser : Base {
  static ornivel::Extended replayNormaliser(const ornivel::Extended* pending, std::ptrdiff_t step,
                                            std::ptrdiff_t latest) {
    return step < latest ? pending[step + 1] : pending[step];
  }
};

// A replayed block whose bound has reached 0 keeps its stale stored entries.
template <class Base>
struct KeepsStaleZeroBlocks : Base {
  static constexpr bool kClearZeroBoundBlocks = false;
};

}  // namespace ornivel_reference
