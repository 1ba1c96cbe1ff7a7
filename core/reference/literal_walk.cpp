#include "literal_walk.h"

#include <cstdint>

#include "precision.h"

namespace ornivel_reference {

using ornivel::Extended;
using ornivel::PlatformReal;

void literalWalk(const ornivel::WalkStart& start, Extended* q, double* boundary) {
  const std::int64_t n = start.populationSize;
  const std::int64_t c = start.splitCount;
  const Extended threshold = start.oddsThreshold;
  Extended lower = start.lowerMass;
  Extended upper = start.upperMass;
  std::int64_t marked = 1;

  for (std::int64_t i = 1; i <= n - 1; ++i) {
    const std::int64_t left = n - i;  // items not yet drawn
    const PlatformReal m = PlatformReal(1) / static_cast<PlatformReal>(left);

    // A quotient, not a cross-multiplication: NaN fails, +inf passes.
    const bool accept = upper / lower >= threshold;

    std::int64_t k = 0;
    if (accept) {
      // Next draw unmarked: entry k scales by (left - (k - marked)) / left.
      for (; k < marked; ++k) q[k] = 0.0L;
      lower = 0.0L;
      upper = 0.0L;
      Extended o = static_cast<Extended>(left);
      for (; k <= n && o > 0; ++k, o -= 1) {
        q[k] = (o * m) * q[k];
        if (k <= c) {
          lower += q[k];
        } else {
          upper += q[k];
        }
      }
    } else {
      // Next draw marked: entry k scales by (k - marked) / left.
      for (; k <= marked; ++k) q[k] = 0.0L;
      lower = 0.0L;
      upper = 0.0L;
      Extended o = 1.0L;
      for (; k <= n && o <= static_cast<Extended>(left); ++k, o += 1) {
        q[k] = (o * m) * q[k];
        if (k <= c) {
          lower += q[k];
        } else {
          upper += q[k];
        }
      }
      ++marked;
    }
    for (; k <= n; ++k) q[k] = 0.0L;
    boundary[i - 1] = static_cast<double>(marked);

    const Extended s = 1.0L / (lower + upper);
    for (std::int64_t j = 0; j <= n; ++j) q[j] = q[j] * s;
  }
}

}  // namespace ornivel_reference
