// The shipped posterior walk against the literal one, bit for bit: the whole
// boundary and the table the walk leaves behind, on starts that reach every
// path of the shipped walk (zero ends skipped, and the fall back to updating
// the whole band once a normaliser is zero, negative, infinite or NaN).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "band_walk.h"
#include "fp_state_upsetting_progress.h"
#include "literal_walk.h"
#include "posterior_walk.h"
#include "same_bits.h"
#include "walk_start.h"

namespace {

using ornivel::Extended;
using ornivel::PlatformReal;
using ornivel_reference::priorWalkInput;
using ornivel_reference::tableWalkInput;
using ornivel_reference::WalkInput;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct WalkCase {
  std::string name;
  std::function<WalkInput()> make;
  bool leavesZeroEnds;  // the shipped walk skips part of the band
};

// A fixed pseudo-random sequence in [0, 1), the same on both word sizes.
class Sequence {
 public:
  double next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) * 0x1p-53;
  }

 private:
  std::uint64_t state_ = 12345;
};

std::vector<double> weights(int n, const std::function<double(int, Sequence&)>& weight) {
  Sequence sequence;
  std::vector<double> w;
  for (int k = 0; k <= n; ++k) w.push_back(weight(k, sequence));
  return w;
}

WalkInput uniform(int n, double limitPercent, double oddsPercent) {
  return priorWalkInput(n, limitPercent, oddsPercent, {});
}

// Entry k of a table whose magnitudes fall by `bits` binary orders from one
// end of the band to the other, down into the subnormal range.
Extended falling(int k, int n, int bits) {
  return std::ldexp(1.0L, -static_cast<int>(static_cast<std::int64_t>(bits) * k / n));
}

const std::vector<WalkCase>& walkCases() {
  static const std::vector<WalkCase> cases = {
      {"uniform, limit 5, odds 5", [] { return uniform(400, 5, 5); }, false},
      {"uniform, limit 50, even odds (ties)", [] { return uniform(401, 50, 100); }, false},
      {"uniform, tie at sample size 1", [] { return uniform(18, 10, 5); }, false},
      {"two items", [] { return uniform(2, 50, 100); }, false},
      {"limit 0", [] { return uniform(300, 0, 5); }, false},
      {"limit 100", [] { return uniform(300, 100, 5); }, false},
      {"limit 100, odds 0", [] { return uniform(300, 100, 0); }, false},
      {"split -1", [] { return uniform(300, -0.2, 5); }, false},
      {"split -1, odds -0", [] { return uniform(300, -0.2, -0.0); }, false},
      {"split -1, infinite odds", [] { return uniform(300, -0.2, kInf); }, false},
      {"odds NaN", [] { return uniform(300, 30, kNaN); }, false},
      {"odds infinite", [] { return uniform(300, 30, kInf); }, false},
      {"odds 0", [] { return uniform(300, 30, 0); }, false},
      {"odds negative", [] { return uniform(300, 50, -5); }, false},
      {"unit weights", [] { return priorWalkInput(301, 50, 100, std::vector<double>(302, 1.0)); },
       false},
      {"uneven weights",
       [] {
         return priorWalkInput(400, 5, 5, weights(400, [](int, Sequence& s) { return s.next(); }));
       },
       false},
      {"weights with zeros at both ends and inside",
       [] {
         return priorWalkInput(400, 20, 10, weights(400, [](int k, Sequence& s) {
                                 return k < 40 || k > 330 || k % 7 == 0 ? 0.0 : s.next();
                               }));
       },
       true},
      {"subnormal weights",
       [] {
         return priorWalkInput(300, 10, 5, weights(300, [](int k, Sequence& s) {
                                 return k % 3 == 0 ? 1.0 : s.next() * 0x1p-1060;
                               }));
       },
       false},
      {"only subnormal weights above the split",
       [] {
         return priorWalkInput(300, 10, 5, weights(300, [](int k, Sequence&) {
                                 return k <= 30 ? 1.0 : 4.9406564584124654e-324;
                               }));
       },
       false},
      {"huge weights",
       [] {
         return priorWalkInput(300, 30, 5, weights(300, [](int k, Sequence& s) {
                                 return k % 2 == 0 ? DBL_MAX : 1e300 * s.next();
                               }));
       },
       false},
      {"negative weights",
       [] {
         return priorWalkInput(300, 30, 5,
                               weights(300, [](int, Sequence& s) { return s.next() - 0.45; }));
       },
       false},
      {"negative weights, sums below zero",
       [] {
         return priorWalkInput(300, 30, 5, weights(300, [](int k, Sequence& s) {
                                 return k < 100 ? s.next() : -s.next();
                               }));
       },
       false},
      {"negative zero weights with zero ends",
       [] {
         return priorWalkInput(300, 30, 5, weights(300, [](int k, Sequence& s) {
                                 return k > 50 && k < 250 && k % 2 == 0 ? s.next() : -0.0;
                               }));
       },
       true},
      {"an infinite weight",
       [] {
         return priorWalkInput(300, 30, 5, weights(300, [](int k, Sequence&) {
                                 return k == 200 ? kInf : (k > 250 ? 0.0 : 1.0);
                               }));
       },
       true},
      {"a negative infinite weight",
       [] {
         return priorWalkInput(
             300, 30, 5, weights(300, [](int k, Sequence&) { return k == 20 ? -kInf : 1.0; }));
       },
       false},
      {"a NaN weight below zero ends",
       [] {
         return priorWalkInput(300, 30, 5, weights(300, [](int k, Sequence&) {
                                 return k == 150 ? kNaN : (k > 200 ? 0.0 : 1.0);
                               }));
       },
       true},
      {"all weights zero", [] { return priorWalkInput(300, 30, 5, std::vector<double>(301, 0.0)); },
       true},
      {"no tolerable weight",
       [] {
         return priorWalkInput(300, 30, 5,
                               weights(300, [](int k, Sequence&) { return k <= 90 ? 0.0 : 1.0; }));
       },
       true},
      // Starts no prior gives: the extended range is wider than double's, so
      // entries only reach the underflow threshold from such a table, or
      // from a plain prior at N of some tens of thousands.
      {"entries falling through the extended range",
       [] {
         const int n = 3000;
         std::vector<Extended> q(n + 1);
         for (int k = 1; k <= n; ++k) q[k] = falling(k, n, 20000);
         return tableWalkInput(150, 19.0L, q);
       },
       true},
      {"a bump falling through the extended range at both ends",
       [] {
         const int n = 3000;
         std::vector<Extended> q(n + 1);
         for (int k = 1; k <= n; ++k) q[k] = falling(std::abs(2 * k - n), n, 30000);
         return tableWalkInput(n / 2, 1.0L, q);
       },
       true},
      {"a bump that the band leaves",
       [] {
         const int n = 2000;
         std::vector<Extended> q(n + 1);
         for (int k = 1; k <= n; ++k) q[k] = falling(std::abs(4 * k - n), n, 30000);
         return tableWalkInput(100, 0.5L, q);
       },
       true},
      {"sums overflowing the extended range",
       [] {
         std::vector<Extended> q(201, LDBL_MAX / 3);
         return tableWalkInput(100, 1.0L, q);
       },
       false},
      {"sum turning negative while zero ends are skipped",
       [] {
         const int n = 2000;
         std::vector<Extended> q(n + 1);
         for (int k = 1; k <= n; ++k) q[k] = k < 500 ? 1.0L : (k < 1500 ? -1e-3L : 0.0L);
         return tableWalkInput(n / 2, std::numeric_limits<Extended>::quiet_NaN(), q);
       },
       true},
  };
  return cases;
}

struct WalkResult {
  std::vector<double> boundary;
  std::vector<Extended> table;
};

using Walk = std::function<void(const ornivel::WalkStart&, Extended*, double*)>;

WalkResult run(const WalkInput& input, const Walk& walk) {
  WalkResult result{std::vector<double>(input.table.size() - 2, -1.0), input.table};
  walk(input.start, result.table.data(), result.boundary.data());
  return result;
}

// The 80 bits of an extended value, without the padding bytes.
std::string bits(Extended value) {
  unsigned char bytes[10];
  std::memcpy(bytes, &value, sizeof bytes);
  std::ostringstream text;
  text << std::hex;
  for (int b = 9; b >= 0; --b) text << (bytes[b] >> 4) << (bytes[b] & 15);
  return text.str();
}

// The first difference, bit for bit, between a walk's result and the literal
// walk's.
testing::AssertionResult matchesLiteralWalk(const WalkResult& expected, const WalkResult& actual) {
  for (std::size_t j = 0; j < expected.boundary.size(); ++j) {
    if (!ornivel_reference::sameBits(expected.boundary[j], actual.boundary[j])) {
      return testing::AssertionFailure() << "boundary[" << j << "] is " << actual.boundary[j]
                                         << ", the literal walk gives " << expected.boundary[j];
    }
  }
  for (std::size_t k = 0; k < expected.table.size(); ++k) {
    if (!ornivel_reference::sameBits(expected.table[k], actual.table[k])) {
      return testing::AssertionFailure()
             << "table entry " << k << " holds " << bits(actual.table[k])
             << ", the literal walk leaves " << bits(expected.table[k]);
    }
  }
  return testing::AssertionSuccess();
}

// Wrong on purpose: o * (m * (q * s)) rounds differently from (o * m) * (q * s).
struct ReassociatedHooks : ornivel::BandWalkHooks {
  static Extended updatedEntry(Extended o, PlatformReal m, Extended entry, Extended s) {
    return o * (m * (entry * s));
  }
};

// Wrong on purpose: keeps skipping zero ends whatever the normaliser.
struct NeverFallingBackHooks : ornivel::BandWalkHooks {
  static bool zerosSurvive(Extended) { return true; }
};

struct CountingHooks : ornivel::BandWalkHooks {
  std::int64_t added = 0;
  void addedEntries(std::ptrdiff_t count) { added += count; }
};

template <class Hooks>
Walk bandWalkWith() {
  return [](const ornivel::WalkStart& start, Extended* q, double* boundary) {
    Hooks hooks;
    ornivel::walkBand(start, q, boundary, hooks);
  };
}

TEST(WalkEquivalence, ShippedWalkMatchesTheLiteralWalk) {
  for (const WalkCase& c : walkCases()) {
    const WalkInput input = c.make();
    EXPECT_TRUE(matchesLiteralWalk(run(input, ornivel_reference::literalWalk),
                                   run(input, ornivel::walkPosterior)))
        << c.name;
  }
}

// Watched at every step by a progress function that upsets the
// floating-point state each time, the band walk gives the same bits.
TEST(WalkEquivalence, WatchedAtEveryStepTheBandWalkMatchesTheLiteralWalk) {
  ornivel_test::UpsettingProgress seen;
  const Walk watchedBandWalk = [&](const ornivel::WalkStart& start, Extended* q, double* boundary) {
    ornivel::BandWalkHooks hooks;
    ornivel::ProgressPacer progress(ornivel_test::upsettingControl(&seen), {0, 0});
    ornivel::walkBand(start, q, boundary, hooks, progress);
  };
  for (const WalkCase& c : walkCases()) {
    const WalkInput input = c.make();
    EXPECT_TRUE(
        matchesLiteralWalk(run(input, ornivel_reference::literalWalk), run(input, watchedBandWalk)))
        << c.name;
  }
  EXPECT_GT(seen.calls, 1000);
}

// The cases marked so reach the skipping path; the others update the whole
// band, N(N-1)/2 additions.
TEST(WalkEquivalence, ZeroEndsAreSkippedWhereTheCasesSaySo) {
  for (const WalkCase& c : walkCases()) {
    const WalkInput input = c.make();
    const std::int64_t n = input.start.populationSize;
    CountingHooks hooks;
    std::vector<double> boundary(input.table.size() - 2);
    std::vector<Extended> table = input.table;
    ornivel::walkBand(input.start, table.data(), boundary.data(), hooks);
    if (c.leavesZeroEnds) {
      EXPECT_LT(hooks.added, n * (n - 1) / 2) << c.name;
    } else {
      EXPECT_EQ(hooks.added, n * (n - 1) / 2) << c.name;
    }
  }
}

TEST(WalkEquivalence, TheComparisonCatchesWalksThatAreWrongOnPurpose) {
  const std::vector<std::pair<std::string, Walk>> wrongWalks = {
      {"reassociated update", bandWalkWith<ReassociatedHooks>()},
      {"no fall back", bandWalkWith<NeverFallingBackHooks>()},
  };
  for (const auto& [name, walk] : wrongWalks) {
    int caught = 0;
    for (const WalkCase& c : walkCases()) {
      const WalkInput input = c.make();
      if (!matchesLiteralWalk(run(input, ornivel_reference::literalWalk), run(input, walk))) {
        ++caught;
        std::printf("  %s: caught by \"%s\"\n", name.c_str(), c.name.c_str());
      }
    }
    EXPECT_GT(caught, 0) << name;
    std::printf("%s: caught by %d of %zu cases\n", name.c_str(), caught, walkCases().size());
  }
}

}  // namespace
