// The posterior walk as it ships: the same arithmetic as the step-by-step
// walk (clear, scale and sum, normalise the whole table), rearranged so that
// each sample size touches only the entries that can still be non-zero.
//
// Three rearrangements, none of which moves a rounding:
// - Band. At sample size i with d marked draws only q[d..d+N-i] can be
//   non-zero, and an update reads only entries the previous update wrote.
//   Entries outside the band are never read again, so they are not cleared
//   during the walk; after it they get exactly what the last normalisation
//   makes of a cleared entry (+0 times s: zero, or NaN after s = 1/0).
// - Deferred normalisation. The table holds the entries of the last update
//   before its normalisation; the next update forms (o*m) * (q*s), the same
//   two products in the same order as scaling the normalised entry q*s. The
//   pending s is 1 before the first update (q*1 is q), and the last one is
//   applied after the walk, so the table is left normalised.
// - Zero ends. While every normaliser has been positive and finite, an entry
//   that is exactly zero (either sign) stays that same zero under every later
//   update, and adding a zero leaves a sum unchanged (a sum that starts at +0
//   never becomes -0). The runs of exact zeros at the two ends of the band
//   are therefore skipped. Once a normaliser is zero, negative, infinite or
//   NaN, every entry of the band is updated for the rest of the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "ornivel/progress.h"
#include "posterior_walk.h"
#include "precision.h"

namespace ornivel {

// The points of the walk that the tests and the benchmark look into; the
// plug-in uses these.
struct BandWalkHooks {
  // An entry after an update: o and m are the step factor's numerator and
  // reciprocal, entry the stored (not yet normalised) value, s the pending
  // normaliser.
  static Extended updatedEntry(Extended o, PlatformReal m, Extended entry, Extended s) {
    return (o * m) * (entry * s);
  }
  // Whether exact zeros come out of the next update as the same zeros.
  static bool zerosSurvive(Extended s) {
    return s > 0.0L && s <= std::numeric_limits<Extended>::max();
  }
  // Called once per run of updated entries with the number of additions made.
  void addedEntries(std::ptrdiff_t) {}
};

namespace band_walk_detail {

using Index = std::ptrdiff_t;

// Updates q[from..to] and returns their sum, formed from +0 in ascending k.
// The numerator o of entry k is first + kStep * (k - from), a whole number
// taken from an integer counter. Two entries a round give the loads more room
// ahead of the chain of additions.
template <int kStep, class Hooks>
Extended updateRun(Extended* q, Index from, Index to, Index first, PlatformReal m, Extended s,
                   Hooks& hooks) {
  Extended sum = 0.0L;
  Index o = first;
  Index k = from;
  for (; k + 1 <= to; k += 2, o += 2 * kStep) {
    const Extended e0 = hooks.updatedEntry(static_cast<Extended>(o), m, q[k], s);
    const Extended e1 = hooks.updatedEntry(static_cast<Extended>(o + kStep), m, q[k + 1], s);
    q[k] = e0;
    q[k + 1] = e1;
    sum += e0;
    sum += e1;
  }
  for (; k <= to; ++k, o += kStep) {
    const Extended entry = hooks.updatedEntry(static_cast<Extended>(o), m, q[k], s);
    q[k] = entry;
    sum += entry;
  }
  if (to >= from) hooks.addedEntries(to - from + 1);
  return sum;
}

// Narrows [first, last] to its first and last entries that are not exactly
// zero (NaN is not zero); leaves first > last when every entry is zero.
inline void trimZeroEnds(const Extended* q, Index& first, Index& last) {
  while (first <= last && q[first] == 0.0L) ++first;
  while (last > first && q[last] == 0.0L) --last;
}

}  // namespace band_walk_detail

// With progress (ProgressPacer or NoProgress) asked once a step: a walk
// told to stop returns at once, boundary written in part.
template <class Hooks, class Progress>
void walkBand(const WalkStart& start, Extended* q, double* boundary, Hooks& hooks,
              Progress& progress) {
  using band_walk_detail::Index;
  using band_walk_detail::trimZeroEnds;
  using band_walk_detail::updateRun;

  const Index n = start.populationSize;
  const Index c = start.splitCount;
  const Extended threshold = start.oddsThreshold;
  Extended lower = start.lowerMass;
  Extended upper = start.upperMass;
  Index marked = 1;
  progress.setWorkShape(ProgressPacer::WorkShape::bandWalk);

  Extended s = 1.0L;  // normalisation not yet applied to the stored entries
  // While skipping, the stored entries of the band outside [first, last] are
  // exact zeros. Entry 0 is never updated.
  bool skipping = true;
  Index first = 1;
  Index last = n;
  trimZeroEnds(q, first, last);
  // The entries the latest update wrote.
  Index from = 0;
  Index to = -1;

  for (Index i = 1; i <= n - 1; ++i) {
    if (progress.shouldStop(i - 1, n - 1)) return;
    const Index left = n - i;  // items not yet drawn
    const PlatformReal m = PlatformReal(1) / static_cast<PlatformReal>(left);

    // A quotient, not a cross-multiplication: NaN fails, +inf passes.
    const bool accept = upper / lower >= threshold;

    // Unmarked draw: q[marked..marked+left-1] scale by (marked+left-k)/left.
    // Marked draw: q[marked+1..marked+left] scale by (k-marked)/left.
    from = accept ? marked : marked + 1;
    to = from + left - 1;
    Index x = from;
    Index y = to;
    if (skipping) {
      if (x < first) x = first;
      if (y > last) y = last;
    }
    // q[x..split] belong to the lower sum, q[split+1..y] to the upper one.
    Index split = c < x - 1 ? x - 1 : c;
    if (split > y) split = y;
    if (accept) {
      const Index top = marked + left;
      lower = updateRun<-1>(q, x, split, top - x, m, s, hooks);
      upper = updateRun<-1>(q, split + 1, y, top - (split + 1), m, s, hooks);
    } else {
      lower = updateRun<+1>(q, x, split, x - marked, m, s, hooks);
      upper = updateRun<+1>(q, split + 1, y, split + 1 - marked, m, s, hooks);
      ++marked;
    }
    boundary[i - 1] = static_cast<double>(marked);

    s = 1.0L / (lower + upper);
    if (skipping && !hooks.zerosSurvive(s)) skipping = false;
    if (skipping) {
      first = x;
      last = y;
      trimZeroEnds(q, first, last);
    }
  }

  // The last normalisation: the entries of the last update, and every other
  // entry as a cleared one (+0) comes out of it.
  const Extended cleared = 0.0L * s;
  for (Index k = 0; k < from; ++k) q[k] = cleared;
  for (Index k = from; k <= to; ++k) q[k] = q[k] * s;
  for (Index k = to + 1; k <= n; ++k) q[k] = cleared;
}

template <class Hooks>
void walkBand(const WalkStart& start, Extended* q, double* boundary, Hooks& hooks) {
  NoProgress unwatched;
  walkBand(start, q, boundary, hooks, unwatched);
}

}  // namespace ornivel
