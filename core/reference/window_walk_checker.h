// The checked mode of the window walk. A shadow of the step-by-step walk's
// table runs beside it, and at every step each claim the window walk relies
// on is tested against the true entries of that step:
//   - the step's kind is the one the step-by-step walk takes;
//   - the window holds the blocks next to the split, within the band;
//   - each lazy block's bound is at least each of its entries, so a zero
//     bound means exact zeros, and a block left out of the bound pass holds
//     zeros;
//   - each sleeping block's bound (the one its record gives, after the
//     common factors of the steps it slept, or after its recomputation) is
//     at least each of its entries; the term the left sleepers add to Phi is
//     at least their entries' sum, and 0 only where they are all zero; the
//     term the right sleepers add to the largest bound there is at least
//     each of their entries;
//   - the bound Phi of the entries left of the window is at least their
//     chain's partial sum (the left end's coupling starts from it);
//   - the largest bound right of the window is at least each entry there,
//     and where the upper chain stops early each entry after it is below a
//     quarter of the sum's last place (the right end);
//   - both chains end at the step-by-step sums, bit for bit;
//   - a replayed block and the scaled window hold the step-by-step entries,
//     bit for bit, and a window entry held as a pair of doubles lies in the
//     range where the pair gives it back exactly.
// The first claim that fails is kept with its step, block and entry.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "posterior_walk.h"
#include "precision.h"
#include "window_walk.h"

namespace ornivel_checked {

using ornivel::Extended;
using ornivel::PlatformReal;
using ornivel::WindowWalkView;
using Index = std::ptrdiff_t;

class WalkChecker {
 public:
  // table: the walk's start, q[0..N], as the walk receives it.
  WalkChecker(const ornivel::WalkStart& start, const Extended* table)
      : n_(start.populationSize),
        c_(start.splitCount),
        threshold_(start.oddsThreshold),
        lower_(start.lowerMass),
        upper_(start.upperMass),
        normalised_(table, table + n_ + 1),
        raw_(normalised_),
        previousRaw_(normalised_) {}

  const std::string& violation() const { return violation_; }
  bool violated() const { return !violation_.empty(); }
  std::int64_t stepsChecked() const { return steps_; }
  std::int64_t claimsChecked() const { return claims_; }
  // Points at which the sleepers were checked, and those with any sleeper.
  std::int64_t sleeperChecks() const { return sleeperChecks_; }
  std::int64_t pointsWithSleepers() const { return sleepingChecks_; }

  // The window walk has handed over to the band walk: nothing more to check.
  void stop() { stopped_ = true; }

  void startedStep(const WindowWalkView& v) {
    if (done()) return;
    ++steps_;
    step(v.step);
    claim(v.accept == accept_, v, -1, -1, "the step's kind is the step-by-step walk's");
    claim(v.from == from_ && v.to == to_, v, -1, -1, "the band is the step-by-step walk's");
  }

  void replayedBlock(const WindowWalkView& v, Index b, Index last) {
    if (done()) return;
    const std::vector<Extended>* reference = nullptr;
    if (last == v.step) {
      reference = &raw_;
    } else if (last == v.step - 1) {
      reference = &previousRaw_;
    } else {
      claim(false, v, b, -1, "a block is replayed to this step or the one before");
      return;
    }
    for (Index k = blockStart(v, b); k <= blockEnd(v, b); ++k) {
      if (!claim(sameBits(v.table[k], (*reference)[k]), v, b, k,
                 "a replayed block holds the step-by-step entries"))
        return;
    }
  }

  void boundsUpdated(const WindowWalkView& v, Extended phi, Extended rightLargest) {
    if (done()) return;
    const Index bandLow = v.from >> v.shift;
    const Index bandHigh = v.to >> v.shift;
    if (!claim(v.windowLow <= v.neededLow && v.neededHigh <= v.windowHigh, v, -1, -1,
               "the window holds the blocks next to the split") ||
        !claim(bandLow <= v.windowLow && v.windowHigh <= bandHigh, v, -1, -1,
               "the window lies within the band") ||
        !claim(v.liveLow <= v.windowLow && v.windowHigh <= v.liveHigh, v, -1, -1,
               "the blocks of the bound pass hold the window"))
      return;
    if (!sleeperClaims(v)) return;
    for (Index b = bandLow; b <= bandHigh; ++b) {
      if (b >= v.windowLow && b <= v.windowHigh) continue;
      const bool live = b >= v.liveLow && b <= v.liveHigh;
      const bool asleep = live && (b < v.awakeLow || b > v.awakeHigh);
      for (Index k = blockStart(v, b); k <= blockEnd(v, b); ++k) {
        const Extended e = raw_[k];
        if (asleep) {
          if (!claim(e <= v.sleeperBound[b], v, b, k,
                     "a sleeping block's bound is at least its entries"))
            return;
        } else if (live) {
          if (!claim(e <= v.bound[b], v, b, k, "a lazy block's bound is at least its entries"))
            return;
        } else if (!claim(e == 0.0L, v, b, k, "a block left out of the bound pass holds zeros")) {
          return;
        }
        if (b > v.windowHigh &&
            !claim(e <= rightLargest, v, b, k,
                   "the largest bound right of the window is at least each entry there"))
          return;
      }
    }
    leftClaim(v, phi, blockStart(v, v.windowLow));
  }

  // After a side's sleepers were recomputed (and some woke): the new
  // records, the awake blocks' bounds and the sides' terms.
  void sleepersRebuilt(const WindowWalkView& v) {
    if (done() || !sleeperClaims(v)) return;
    for (Index b = v.from >> v.shift; b <= (v.to >> v.shift); ++b) {
      if (b >= v.windowLow && b <= v.windowHigh) continue;
      if (b < v.liveLow || b > v.liveHigh || b < v.awakeLow || b > v.awakeHigh) continue;
      for (Index k = blockStart(v, b); k <= blockEnd(v, b); ++k) {
        if (!claim(raw_[k] <= v.bound[b], v, b, k,
                   "a woken or lazy block's bound is at least its entries"))
          return;
      }
    }
  }

  void lowerChainSummed(const WindowWalkView& v, Extended phi, Extended sum) {
    if (done()) return;
    if (!sleeperClaims(v)) return;
    if (!leftClaim(v, phi, v.windowFirst)) return;
    claim(sameBits(sum, lower_), v, -1, -1, "the lower chain ends at the step-by-step sum");
  }

  void upperChainSummed(const WindowWalkView& v, Extended largest, Extended sum) {
    if (done()) return;
    for (Index k = v.windowLast + 1; k <= v.to; ++k) {
      const Extended e = raw_[k];
      if (!claim(e <= largest, v, k >> v.shift, k,
                 "the largest bound right of the window is at least each entry there"))
        return;
      if (!claim(e == 0.0L || (sum > 0.0L && e < ornivel::window_walk_detail::ulpOf(sum) / 4), v,
                 k >> v.shift, k,
                 "each entry after the upper chain's end is below a quarter of its last place"))
        return;
    }
    claim(sameBits(sum, upper_), v, -1, -1, "the upper chain ends at the step-by-step sum");
  }

  void windowSummed(const WindowWalkView& v) {
    if (done()) return;
    for (Index k = v.windowFirst; k <= v.windowLast; ++k) {
      if (v.pairs != nullptr && !claim(pairHolds(v.pairs[k], raw_[k]), v, k >> v.shift, k,
                                       "a window entry held as a pair lies where pairs are exact"))
        return;
      if (!claim(sameBits(v.windowEntry(k), raw_[k]), v, k >> v.shift, k,
                 "the window holds the step-by-step entries"))
        return;
    }
  }

 private:
  bool done() const { return stopped_ || violated(); }

  static bool sameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }

  // The pair of e: two +0 halves for +0, else e in the range where a pair is
  // exact and its high half e rounded to double.
  static bool pairHolds(const ornivel::EntryPair& pair, Extended e) {
    if (e == 0.0L && !std::signbit(e)) {
      return pair.high == 0.0 && pair.low == 0.0 && !std::signbit(pair.high) &&
             !std::signbit(pair.low);
    }
    return e >= ornivel::kPairLeast && e < ornivel::kPairBeyond &&
           pair.high == ornivel::roundToDouble(e);
  }

  static Index blockStart(const WindowWalkView& v, Index b) {
    return std::max<Index>(b << v.shift, v.from);
  }
  static Index blockEnd(const WindowWalkView& v, Index b) {
    return std::min<Index>(((b + 1) << v.shift) - 1, v.to);
  }

  // The sleepers of both sides: the range they lie in, each one's bound and
  // each side's term.
  bool sleeperClaims(const WindowWalkView& v) {
    const Index bandLow = v.from >> v.shift;
    const Index bandHigh = v.to >> v.shift;
    const Index leftFirst = std::max(bandLow, v.liveLow);
    const Index rightLast = std::min(bandHigh, v.liveHigh);
    if (!claim(v.awakeLow <= v.windowLow && v.awakeHigh >= v.windowHigh, v, -1, -1,
               "the awake blocks lie between the sleepers and the window"))
      return false;
    Extended leftSum = 0.0L;
    for (Index b = leftFirst; b < v.awakeLow; ++b) {
      for (Index k = blockStart(v, b); k <= blockEnd(v, b); ++k) {
        if (!claim(raw_[k] <= v.sleeperBound[b], v, b, k,
                   "a sleeping block's bound is at least its entries"))
          return false;
        leftSum += raw_[k];
      }
    }
    if (!claim(leftSum <= v.leftSleepers && (v.leftSleepers != 0.0L || leftSum == 0.0L), v, -1, -1,
               "the left sleepers' term is at least their entries' sum"))
      return false;
    for (Index b = v.awakeHigh + 1; b <= rightLast; ++b) {
      for (Index k = blockStart(v, b); k <= blockEnd(v, b); ++k) {
        if (!claim(raw_[k] <= v.sleeperBound[b], v, b, k,
                   "a sleeping block's bound is at least its entries") ||
            !claim(raw_[k] <= v.rightSleepers, v, b, k,
                   "the right sleepers' term is at least each of their entries"))
          return false;
      }
    }
    ++sleeperChecks_;
    if (leftFirst < v.awakeLow || v.awakeHigh < rightLast) ++sleepingChecks_;
    return true;
  }

  // Phi bounds the chain over the entries from the band's start up to
  // (not including) `first`; a zero Phi claims they are all zero.
  bool leftClaim(const WindowWalkView& v, Extended phi, Index first) {
    Extended partial = 0.0L;
    for (Index k = v.from; k < first; ++k) partial += raw_[k];
    return claim(partial <= phi && (phi != 0.0L || partial == 0.0L), v, first >> v.shift, first,
                 "Phi is at least the partial sum of the entries left of the window");
  }

  bool claim(bool holds, const WindowWalkView& v, Index block, Index entry, const char* what) {
    ++claims_;
    if (holds || violated()) return holds;
    violation_ = "step " + std::to_string(v.step);
    if (block >= 0) violation_ += ", block " + std::to_string(block);
    if (entry >= 0) violation_ += ", entry " + std::to_string(entry);
    violation_ += ": claim \"" + std::string(what) + "\" does not hold";
    return false;
  }

  // Step i of the step-by-step walk: raw_ holds its entries before the
  // normalisation (the window walk's entries, whose normaliser is pending),
  // previousRaw_ those of step i - 1, lower_ and upper_ its sums.
  void step(Index i) {
    const Index left = n_ - i;
    const PlatformReal m = PlatformReal(1) / static_cast<PlatformReal>(left);
    accept_ = upper_ / lower_ >= threshold_;
    previousRaw_.swap(raw_);
    std::fill(raw_.begin(), raw_.end(), Extended(0.0L));
    lower_ = 0.0L;
    upper_ = 0.0L;
    Index k = accept_ ? marked_ : marked_ + 1;
    from_ = k;
    to_ = k + left - 1;
    if (accept_) {
      Extended o = static_cast<Extended>(left);
      for (; k <= n_ && o > 0; ++k, o -= 1) add(k, (o * m) * normalised_[k]);
    } else {
      Extended o = 1.0L;
      for (; k <= n_ && o <= static_cast<Extended>(left); ++k, o += 1) {
        add(k, (o * m) * normalised_[k]);
      }
      ++marked_;
    }
    const Extended s = 1.0L / (lower_ + upper_);
    for (Index j = 0; j <= n_; ++j) normalised_[j] = raw_[j] * s;
  }

  void add(Index k, Extended entry) {
    raw_[k] = entry;
    if (k <= c_) {
      lower_ += entry;
    } else {
      upper_ += entry;
    }
  }

  Index n_;
  Index c_;
  Extended threshold_;
  Extended lower_;
  Extended upper_;
  Index marked_ = 1;
  bool accept_ = false;
  Index from_ = 0;
  Index to_ = -1;
  std::vector<Extended> normalised_;
  std::vector<Extended> raw_;
  std::vector<Extended> previousRaw_;
  bool stopped_ = false;
  std::string violation_;
  std::int64_t steps_ = 0;
  std::int64_t claims_ = 0;
  std::int64_t sleeperChecks_ = 0;
  std::int64_t sleepingChecks_ = 0;
};

// The window walk's hooks Base, with every claim shown to a checker.
template <class Base>
struct Checked : Base {
  static constexpr bool kObserved = true;
  WalkChecker* checker = nullptr;

  void fellBack() {
    Base::fellBack();
    checker->stop();
  }
  void startedStep(const WindowWalkView& v) { checker->startedStep(v); }
  void replayedBlock(const WindowWalkView& v, Index b, Index last) {
    checker->replayedBlock(v, b, last);
  }
  void boundsUpdated(const WindowWalkView& v, Extended phi, Extended rightLargest) {
    checker->boundsUpdated(v, phi, rightLargest);
  }
  void lowerChainSummed(const WindowWalkView& v, Extended phi, Extended sum) {
    checker->lowerChainSummed(v, phi, sum);
  }
  void upperChainSummed(const WindowWalkView& v, Extended largest, Extended sum) {
    checker->upperChainSummed(v, largest, sum);
  }
  void windowSummed(const WindowWalkView& v) { checker->windowSummed(v); }
  void sleepersRebuilt(const WindowWalkView& v) { checker->sleepersRebuilt(v); }
};

}  // namespace ornivel_checked
