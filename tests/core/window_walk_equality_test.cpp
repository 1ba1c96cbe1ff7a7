// The window walk against the literal walk, bit for bit: the recorded
// counts, the sums of every step (through the counts and the normalisers,
// hence the table) and the table it leaves. Targeted priors put the walk's
// proofs on their edges; a seeded random sweep covers the rest; walks that
// are wrong on purpose show that the comparison catches each way the proofs
// can be broken.
//
// Built twice: as is, and with WINDOW_WALK_STRESS, where the window is
// shrunk as hard as it goes (blocks of 4, shrinking far past what the proofs
// accept) so that it extends and replays at almost every step.
//
// ORNIVEL_WINDOW_SWEEP=<count> runs a longer random sweep of that many
// cases, with N up to 6000.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "emulated_build.h"
#include "fixed_sequence.h"
#include "fp_state_upsetting_progress.h"
#include "literal_walk.h"
#include "posterior_walk.h"
#include "walk_start.h"
#include "window_walk.h"
#include "window_walk_variants.h"

namespace {

using ornivel::Extended;
using ornivel::PlatformReal;
using ornivel::WindowWalkHooks;
using ornivel_reference::priorWalkInput;
using ornivel_reference::WalkInput;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Counts what the walk did.
template <class Base>
struct Counting : Base {
  std::int64_t scaled = 0;
  std::int64_t extensions = 0;
  std::int64_t replayed = 0;
  int fallbacks = 0;
  void addedEntries(std::ptrdiff_t count) { scaled += count; }
  void extendedWindow() { ++extensions; }
  void replayedEntries(std::ptrdiff_t count) { replayed += count; }
  void fellBack() { ++fallbacks; }
};

using ornivel_reference::StressHooks;

#ifdef WINDOW_WALK_STRESS
using TestedHooks = StressHooks;
// The stress walk's bound pass costs as much as the literal walk: smaller N.
int sized(int n) { return n / 3; }
#else
using TestedHooks = WindowWalkHooks;
int sized(int n) { return n; }
#endif

// Wrong on purpose, each breaking one proof.
using UncoupledLeftEnd = ornivel_reference::UncoupledLeftEnd<TestedHooks>;
using LooseRightEnd = ornivel_reference::LooseRightEnd<TestedHooks>;
using BoundWithoutNormaliser = ornivel_reference::BoundWithoutNormaliser<TestedHooks>;
using ReplayWithNextNormaliser = ornivel_reference::ReplayWithNextNormaliser<TestedHooks>;

using ornivel_reference::Sequence;

// Prior shapes that put the window's proofs on their edges; x = k / N.
using Shape = std::function<double(int k, int n, Sequence&)>;

struct NamedShape {
  const char* name;
  Shape weight;
};

const std::vector<NamedShape>& shapes() {
  static const std::vector<NamedShape> list = {
      {"uniform weights", [](int, int, Sequence&) { return 1.0; }},
      {"one huge weight far from the split",
       [](int k, int n, Sequence&) { return k == n * 4 / 5 ? 1e300 : 1.0; }},
      {"two spikes",
       [](int k, int n, Sequence&) { return k == n / 5 || k == n * 7 / 10 ? 1.0 : 1e-300; }},
      {"mass at both ends",
       [](int k, int n, Sequence&) { return k < n / 10 || k > n * 9 / 10 ? 1.0 : 1e-200; }},
      {"rising as e^700", [](int k, int n, Sequence&) { return std::exp(700.0 * k / n); }},
      {"falling as e^-700", [](int k, int n, Sequence&) { return std::exp(-700.0 * k / n); }},
      {"every 7th weight zero",
       [](int k, int, Sequence& s) { return k % 7 == 0 ? 0.0 : 0.5 + s.next(); }},
      {"alternating blocks of 1e-250 and 1",
       [](int k, int, Sequence&) { return (k / 37) % 2 == 0 ? 1e-250 : 1.0; }},
      {"subnormal tails",
       [](int k, int n, Sequence& s) {
         return k > n / 4 && k < n / 2 ? 1.0 : 4.9406564584124654e-324 * (1 + s.below(1000));
       }},
      {"random weights", [](int, int, Sequence& s) { return s.next(); }},
  };
  return list;
}

std::vector<double> weightsOf(const Shape& shape, int n, std::uint64_t seed) {
  Sequence sequence(seed);
  std::vector<double> w;
  for (int k = 0; k <= n; ++k) w.push_back(shape(k, n, sequence));
  return w;
}

struct WalkCase {
  std::string name;
  WalkInput input;
};

std::string describe(const char* prior, int n, double limit, double odds) {
  char text[160];
  std::snprintf(text, sizeof text, "%s, N %d, limit %g, odds %g", prior, n, limit, odds);
  return text;
}

WalkCase priorCase(const char* prior, int n, double limit, double odds,
                   const std::vector<double>& w) {
  return {describe(prior, n, limit, odds), priorWalkInput(n, limit, odds, w)};
}

const std::vector<WalkCase>& targetedCases() {
  static const std::vector<WalkCase> cases = [] {
    std::vector<WalkCase> list;
    const int n = sized(2000);
    const double parameters[][2] = {{5, 5}, {50, 100}, {2.8, 5}, {10, 50}, {90, 20}};
    for (const NamedShape& shape : shapes()) {
      const std::vector<double> w = weightsOf(shape.weight, n, 7);
      for (const auto& p : parameters) list.push_back(priorCase(shape.name, n, p[0], p[1], w));
    }
    for (const auto& p : parameters)
      list.push_back(priorCase("uniform prior", sized(3000), p[0], p[1], {}));
    // A narrow bump over a floor many orders lower: the floor's tail leaves
    // the window, then the walk drives the posterior back onto it.
    struct Bump {
      int n;
      double limit;
      double odds;
      int where;
      int width;
      double floor;
    };
    const Bump bumps[] = {
        {621, 11.1, kNaN, 168, 11, 1e-282}, {2410, 18.6, kNaN, 2046, 23, 1e-70},
        {987, 16.4, kNaN, 543, 27, 1e-108}, {898, 4.85, kNaN, 559, 8, 1e-118},
        {928, 47.7, 1e30, 386, 34, 1e-58},  {582, 77.6, 1e30, 423, 1, 1e-81},
        {641, 80.4, 1e30, 492, 33, 1e-79},  {1343, 31, 100, 102, 19, 1e-253},
        {1481, 18.1, kNaN, 983, 9, 1e-192},
    };
    for (const Bump& b : bumps) {
      const int bn = sized(b.n);
      const int where = b.where * bn / b.n;
      std::vector<double> w(static_cast<std::size_t>(bn) + 1, b.floor);
      for (int k = where; k <= where + b.width; ++k) w[static_cast<std::size_t>(k)] = 1.0;
      list.push_back(priorCase("a narrow bump over a floor", bn, b.limit, b.odds, w));
    }
    // Ties in real arithmetic at every second sample size.
    const int odd = sized(2501);  // odd in both builds
    list.push_back(priorCase("uniform prior", odd, 50, 100, {}));
    list.push_back(priorCase("unit weights", odd, 50, 100,
                             std::vector<double>(static_cast<std::size_t>(odd) + 1, 1.0)));
    for (double limit : {0.0, 0.05, 1.0, 20.0, 33.3, 75.0, 99.0, 99.95, 100.0}) {
      list.push_back(priorCase("uniform prior", sized(1500), limit, 5, {}));
    }
    for (double odds : {0.0, kNaN, 1e30, 1e-30, -0.0}) {
      list.push_back(priorCase("uniform prior", sized(1500), 30, odds, {}));
    }
    list.push_back(priorCase("uniform prior, limit 100 and odds 0", sized(1500), 100, 0, {}));
    // Negative and non-finite weights: the band walk does it all.
    std::vector<double> negative = weightsOf(shapes()[9].weight, 1500, 3);
    negative[700] = -0.25;
    list.push_back(priorCase("one negative weight", 1500, 30, 5, negative));
    std::vector<double> infinite(1501, 1.0);
    infinite[1000] = std::numeric_limits<double>::infinity();
    list.push_back(priorCase("an infinite weight", 1500, 30, 5, infinite));
    // Sums that vanish during the walk (weights only far above the split).
    std::vector<double> high(1501, 0.0);
    for (int k = 1400; k <= 1500; ++k) high[k] = 1.0;
    list.push_back(priorCase("weights only at the top", 1500, 30, 5, high));
    return list;
  }();
  return cases;
}

// Random starts: N, split, odds and a random shape with random parameters.
WalkCase randomCase(std::uint64_t seed, int largestN) {
  Sequence s(seed);
  const int n = 2 + s.below(largestN - 1);
  const double limit = s.next() < 0.1 ? s.below(101) : 100 * s.next() * s.next();
  const double oddsChoices[] = {5, 10, 50, 100, 1, 0.5, 200};
  const double odds = s.next() < 0.5 ? oddsChoices[s.below(7)] : 100 * s.next();
  const int kind = s.below(4);
  std::vector<double> w;
  const char* prior = "uniform prior";
  if (kind == 1) {
    prior = shapes()[static_cast<std::size_t>(s.below(static_cast<int>(shapes().size())))].name;
    for (const NamedShape& shape : shapes()) {
      if (shape.name == prior) w = weightsOf(shape.weight, n, seed);
    }
  } else if (kind >= 2) {
    // A smooth random log-profile with occasional spikes and zero runs.
    prior = "random profile";
    const double slope = (s.next() - 0.5) * 1400;
    const double curve = (s.next() - 0.5) * 2000;
    const double centre = s.next();
    for (int k = 0; k <= n; ++k) {
      const double x = static_cast<double>(k) / n - centre;
      double v = std::exp(std::max(-740.0, std::min(700.0, slope * x + curve * x * x)));
      if (s.next() < 0.01) v *= 1e100;
      if (s.next() < 0.02) v = 0;
      w.push_back(v);
    }
  }
  return {describe(prior, n, limit, odds) + ", seed " + std::to_string(seed),
          priorWalkInput(n, limit, odds, w)};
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

template <class Hooks>
Walk windowWalkWith() {
  return [](const ornivel::WalkStart& start, Extended* q, double* boundary) {
    Hooks hooks;
    ornivel::walkWindow(start, q, boundary, hooks);
  };
}

testing::AssertionResult sameBits(const WalkResult& expected, const WalkResult& actual) {
  for (std::size_t j = 0; j < expected.boundary.size(); ++j) {
    if (std::memcmp(&expected.boundary[j], &actual.boundary[j], sizeof(double)) != 0) {
      return testing::AssertionFailure() << "boundary[" << j << "] is " << actual.boundary[j]
                                         << ", the literal walk gives " << expected.boundary[j];
    }
  }
  for (std::size_t k = 0; k < expected.table.size(); ++k) {
    if (std::memcmp(&expected.table[k], &actual.table[k], 10) != 0) {
      return testing::AssertionFailure()
             << "table entry " << k << " is " << static_cast<double>(actual.table[k])
             << ", the literal walk leaves " << static_cast<double>(expected.table[k]);
    }
  }
  return testing::AssertionSuccess();
}

const std::vector<WalkCase>& quickSweep() {
  static const std::vector<WalkCase> cases = [] {
    std::vector<WalkCase> list;
    // Under an emulator the first 40 seeds: the targeted starts and these
    // still catch each wrong walk below.
    const std::uint64_t seeds = ornivel_test::nativeOrEmulated(120, 40);
    for (std::uint64_t seed = 1; seed <= seeds; ++seed)
      list.push_back(randomCase(seed, sized(1200)));
    return list;
  }();
  return cases;
}

// Both case lists, with the literal walk's results alongside.
struct Suite {
  std::vector<const WalkCase*> cases;
  std::vector<WalkResult> literal;
};

const Suite& suite() {
  static const Suite all = [] {
    Suite s;
    for (const auto* list : {&targetedCases(), &quickSweep()}) {
      for (const WalkCase& c : *list) {
        s.cases.push_back(&c);
        s.literal.push_back(run(c.input, ornivel_reference::literalWalk));
      }
    }
    return s;
  }();
  return all;
}

TEST(WindowWalk, MatchesTheLiteralWalkOnTargetedAndRandomStarts) {
  const Suite& all = suite();
  Counting<TestedHooks> hooks;
  for (std::size_t j = 0; j < all.cases.size(); ++j) {
    const WalkResult window =
        run(all.cases[j]->input, [&](const ornivel::WalkStart& start, Extended* q, double* b) {
          ornivel::walkWindow(start, q, b, hooks);
        });
    EXPECT_TRUE(sameBits(all.literal[j], window)) << all.cases[j]->name;
  }
  std::printf("%zu starts: %lld entries scaled, %lld extensions, %lld entry updates replayed\n",
              all.cases.size(), static_cast<long long>(hooks.scaled),
              static_cast<long long>(hooks.extensions), static_cast<long long>(hooks.replayed));
}

// Watched at every step by a progress function that upsets the
// floating-point state each time, the walk gives the same bits.
TEST(WindowWalk, WatchedAtEveryStepItMatchesTheLiteralWalk) {
  const Suite& all = suite();
  TestedHooks hooks;
  ornivel_test::UpsettingProgress seen;
  for (std::size_t j = 0; j < all.cases.size(); ++j) {
    const WalkResult window =
        run(all.cases[j]->input, [&](const ornivel::WalkStart& start, Extended* q, double* b) {
          ornivel::ProgressPacer progress(ornivel_test::upsettingControl(&seen), {0, 0});
          ornivel::walkWindow(start, q, b, hooks, progress);
          EXPECT_FALSE(progress.stopped());
        });
    EXPECT_TRUE(sameBits(all.literal[j], window)) << all.cases[j]->name;
  }
  EXPECT_GT(seen.calls, 10000);
}

// The shipped walk is the window walk, and it keeps to a fraction of the
// band where the posterior is narrow; the band walk takes over where the
// proofs need non-negative finite entries and normalisers.
TEST(WindowWalk, ScalesAFractionOfTheBandAndFallsBackWhereItMust) {
  struct Expectation {
    const char* name;
    WalkInput input;
    bool fallsBack;
  };
  std::vector<double> negative(1501, 1.0);
  negative[700] = -0.25;
  std::vector<double> nan(1501, 1.0);
  nan[10] = kNaN;
  std::vector<double> high(1501, 0.0);
  for (int k = 1400; k <= 1500; ++k) high[k] = 1.0;
  const Expectation cases[] = {
      {"uniform prior", priorWalkInput(sized(4000), 5, 5, {}), false},
      {"a negative weight", priorWalkInput(1500, 30, 5, negative), true},
      {"a NaN weight", priorWalkInput(1500, 30, 5, nan), true},
      {"sums that vanish", priorWalkInput(1500, 30, 5, high), true},
  };
  for (const Expectation& c : cases) {
    Counting<TestedHooks> hooks;
    const WalkResult window =
        run(c.input, [&](const ornivel::WalkStart& start, Extended* q, double* b) {
          ornivel::walkWindow(start, q, b, hooks);
        });
    EXPECT_TRUE(sameBits(run(c.input, ornivel_reference::literalWalk), window)) << c.name;
    EXPECT_EQ(hooks.fallbacks, c.fallsBack ? 1 : 0) << c.name;
    if (!c.fallsBack) {
      const std::int64_t n = c.input.start.populationSize;
      EXPECT_LT(hooks.scaled, n * (n - 1) / 2 / 3) << c.name;
    }
  }
  const WalkInput input = priorWalkInput(3000, 50, 100, {});
  EXPECT_TRUE(
      sameBits(run(input, ornivel_reference::literalWalk), run(input, ornivel::walkPosterior)));
}

TEST(WindowWalk, TheComparisonCatchesWindowWalksThatAreWrongOnPurpose) {
  const Suite& all = suite();
  const std::vector<std::pair<std::string, Walk>> wrongWalks = {
      {"chain from +0 without the coupling", windowWalkWith<UncoupledLeftEnd>()},
      {"right end proved up to 2^20 ulp", windowWalkWith<LooseRightEnd>()},
      {"block bound not multiplied by s", windowWalkWith<BoundWithoutNormaliser>()},
      {"replay with the next step's normaliser", windowWalkWith<ReplayWithNextNormaliser>()},
  };
  for (const auto& [name, walk] : wrongWalks) {
    std::size_t j = 0;
    while (j < all.cases.size() && sameBits(all.literal[j], run(all.cases[j]->input, walk))) ++j;
    ASSERT_LT(j, all.cases.size()) << name << ": not caught by any start";
    std::printf("%s: caught by \"%s\"\n", name.c_str(), all.cases[j]->name.c_str());
  }
}

TEST(WindowWalk, LongRandomSweep) {
  const char* count = std::getenv("ORNIVEL_WINDOW_SWEEP");
  if (count == nullptr) GTEST_SKIP() << "set ORNIVEL_WINDOW_SWEEP=<cases> to run it";
  const long cases = std::strtol(count, nullptr, 10);
  Counting<TestedHooks> hooks;
  for (long j = 0; j < cases; ++j) {
    const WalkCase c = randomCase(100000 + static_cast<std::uint64_t>(j), 6000);
    const WalkResult window =
        run(c.input, [&](const ornivel::WalkStart& start, Extended* q, double* b) {
          ornivel::walkWindow(start, q, b, hooks);
        });
    ASSERT_TRUE(sameBits(run(c.input, ornivel_reference::literalWalk), window)) << c.name;
  }
  std::printf("%ld starts: %lld extensions\n", cases, static_cast<long long>(hooks.extensions));
}

}  // namespace
