/*
 * Builds the input for a walk over K = 0..N: a table with one entry for each K, its sums up to the
 * split count and above it, and an odds threshold. The table is either computed from a prior's
 * weights, with equal weights standing in for an empty list, or handed in ready together with its
 * threshold. Both ways add the entries in ascending K in Extended, an order that affects the last
 * bits of the sums.
 */
#include "walk_start.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "precision.h"

namespace ornivel_reference {

using ornivel::Extended;
using ornivel::PlatformReal;

WalkInput priorWalkInput(int n, double limitPercent, double oddsPercent,
                         const std::vector<double>& weights) {
  const std::int64_t c =
      static_cast<std::int64_t>(std::floor(ornivel::splitProduct(n, limitPercent)));
  WalkInput input{{n, static_cast<std::int32_t>(c), 0.0L, 0.0L, 0.0L},
                  std::vector<Extended>(static_cast<std::size_t>(n) + 1)};
  Extended* q = input.table.data();
  const double* w = weights.data();
  Extended lower = 0.0L;
  Extended upper = 0.0L;
  const PlatformReal p = static_cast<PlatformReal>(oddsPercent) / PlatformReal(100);
  if (!weights.empty()) {
    const PlatformReal r = PlatformReal(1) / static_cast<PlatformReal>(n);
    Extended lowerWeight = 0.0L;
    Extended upperWeight = 0.0L;
    for (std::int64_t k = 0; k <= n; ++k) {
      // A list that is not empty must hold N + 1 weights, as k runs to N inclusive.
      q[k] = (static_cast<Extended>(k) * r) * w[k];
      if (k <= c) {
        lower += q[k];
        lowerWeight += w[k];
      } else {
        upper += q[k];
        upperWeight += w[k];
      }
    }
    input.start.oddsThreshold = upperWeight / (lowerWeight * p);
  } else {
    const double nd = n;
    // The factor 2 / (N (N + 1)) makes the entries sum to 1: for N = 4 it is 0.1 and they are 0,
    // 0.1, 0.2, 0.3 and 0.4.
    const PlatformReal g =
        PlatformReal(2) / static_cast<PlatformReal>(ornivel::roundToDouble(nd * (nd + 1.0)));
    for (std::int64_t k = 0; k <= n; ++k) {
      q[k] = static_cast<Extended>(k) * g;
      if (k <= c) {
        lower += q[k];
      } else {
        upper += q[k];
      }
    }
    const PlatformReal excessCount = static_cast<PlatformReal>(n - c);
    const PlatformReal tolerableCount = static_cast<PlatformReal>(c + 1);
    input.start.oddsThreshold = excessCount / (p * tolerableCount);
  }
  input.start.lowerMass = lower;
  input.start.upperMass = upper;
  return input;
}

WalkInput tableWalkInput(int splitCount, Extended threshold, std::vector<Extended> table) {
  const std::int64_t n = static_cast<std::int64_t>(table.size()) - 1;
  Extended lower = 0.0L;
  Extended upper = 0.0L;
  const Extended* q = table.data();
  for (std::int64_t k = 0; k <= n; ++k) {
    if (k <= splitCount) {
      lower += q[k];
    } else {
      upper += q[k];
    }
  }
  // The table is moved out last, after its size and sums have been taken.
  return {{static_cast<std::int32_t>(n), splitCount, threshold, lower, upper}, std::move(table)};
}

}  // namespace ornivel_reference
