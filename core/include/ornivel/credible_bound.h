// The upper credible bound of a distribution over K, one rule for every
// front end: the prior's summary (ornivel prior) and the evaluation of
// findings (ornivel evaluate) both call it.
//
// The bound at level is the smallest K whose running sum of the masses from
// the lowest K up reaches level times the whole sum. The sums run in x87
// extended precision in ascending K over masses that are not negative; each
// carries a relative error below (4N + 8) 2^-64, so a running sum within
// that much of the target is taken to reach it. At an exact tie, where
// P(K' <= K) equals the level (as the prior "expected:0.01,0.95" makes it at
// its K, or a level of 0.5 often does), the bound is that K, not the next.
// Only an exact running sum that falls short of the level by less than that
// relative error, and by more than nothing, is placed one K too low.
//
// Runs in the standard floating-point environment (fp_environment.h), where
// long double carries 64 bits of precision.
#pragma once

#include <cstdint>

namespace ornivel {

// mass(i) for i = 0..count-1 is the mass of K = firstK + i; total is their
// sum in ascending order; populationSize is N. Returns firstK + the index at
// which the running sum first reaches the level, firstK + count - 1 when it
// never does.
template <typename Mass>
std::int64_t credibleUpperBound(Mass&& mass, std::int64_t firstK, std::int64_t count,
                                long double total, double level, std::int64_t populationSize) {
  const long double slack = static_cast<long double>(4 * populationSize + 8) * 0x1p-64L * total;
  const long double target = static_cast<long double>(level) * total - slack;
  long double running = 0.0L;
  for (std::int64_t i = 0; i < count; ++i) {
    running += static_cast<long double>(mass(i));
    if (running >= target) return firstK + i;
  }
  return firstK + count - 1;
}

}  // namespace ornivel
