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
// every step. Lazy blocks fall asleep 2^12 below the lower sum or above its
// ulp (most of them, soon after they leave the window), the sleepers are
// recomputed wherever a proof fails, and those within 2^64 of what matters
// wake: sleeping, recomputing and waking at almost every step.
struct StressHooks : ornivel::WindowWalkHooks {
  static int blockShift(std::ptrdiff_t) { return 2; }
  static constexpr ornivel::Extended kLeftShrinkMargin = 0x1p-4L;
  static constexpr ornivel::Extended kRightShrinkMargin = 0x1p40L;
  static constexpr ornivel::Extended kLeftSleepMargin = 0x1p-12L;
  static constexpr ornivel::Extended kRightSleepMargin = 0x1p12L;
  static constexpr ornivel::Extended kLeftWakeMargin = 0x1p-64L;
  static constexpr ornivel::Extended kRightWakeMargin = 0x1p-64L;
  static constexpr ornivel::Extended kLeftRebuildShare = 0.0L;
};

// Sleepers that never wake: a failed proof recomputes them and then takes
// them into the window one by one, replayed.
template <class Base>
struct NoWaking : Base {
  static constexpr bool kWaking = false;
};

// No block ever sleeps: the walk as it was before sleeping blocks.
template <class Base>
struct NoSleeping : Base {
  static constexpr bool kSleeping = false;
};

// A sleeper's bound without the term for products rounded below the normal
// range.
template <class Base>
struct SleeperWithoutSubnormalTerm : Base {
  static constexpr bool kSleeperSubnormalTerm = false;
};

// A wake that leaves the outermost block it wakes with the bound it had
// when it fell asleep.
template <class Base>
struct WakeForgetsABlock : Base {
  static constexpr bool kWakeSetsEveryBound = false;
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
