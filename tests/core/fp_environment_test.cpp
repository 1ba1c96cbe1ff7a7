// The boundary does not depend on the caller's floating-point environment,
// and the caller gets its environment back exactly.
#include "ornivel/fp_environment.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "emulated_build.h"
#include "guarded_computation.h"
#include "model_vectors.h"
#include "ornivel/boundary.h"
#include "ornivel/chain_thread.h"
#include "sanitized_build.h"

namespace {

struct Environment {
  std::string name;
  std::uint16_t x87Control;
  std::uint32_t mxcsr;  // ignored on IA-32
};

constexpr std::uint16_t kDefaultX87 = 0x037F;
constexpr std::uint32_t kDefaultMxcsr = 0x1F80;

std::uint16_t readX87Control() {
  std::uint16_t control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return control;
}

std::uint16_t readX87Status() {
  std::uint16_t status;
  __asm__ volatile("fnstsw %0" : "=m"(status));
  return status;
}

void writeX87Control(std::uint16_t control) { __asm__ volatile("fldcw %0" : : "m"(control)); }

#if defined(__x86_64__)
std::uint32_t readMxcsr() {
  std::uint32_t mxcsr;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  return mxcsr;
}
void writeMxcsr(std::uint32_t mxcsr) { __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr)); }
#else
std::uint32_t readMxcsr() { return 0; }
void writeMxcsr(std::uint32_t) {}
#endif

struct Seen {
  std::vector<double> boundary;
  std::uint16_t x87Control;
  std::uint32_t mxcsr;
};

// Sets the caller's environment, computes, reads the environment back and
// returns to the default before any arithmetic of the test runs again.
// `guarded` false skips the guard, to show that it is needed.
__attribute__((noipa)) void computeIn(const Environment& env, const ornivel::BoundaryParams& params,
                                      bool guarded, Seen* seen) {
  writeX87Control(env.x87Control);
  writeMxcsr(env.mxcsr);
  if (guarded) {
    ornivel::computeBoundary(params, seen->boundary.data());
  } else {
    ornivel::computeBoundaryInStandardEnvironment(params, seen->boundary.data());
  }
  seen->x87Control = readX87Control();
  seen->mxcsr = readMxcsr();
  writeX87Control(kDefaultX87);
  writeMxcsr(kDefaultMxcsr);
}

Seen runIn(const Environment& env, const ornivel_test::VectorCase& c, bool guarded) {
  ornivel::BoundaryParams params;
  params.populationSize = c.n;
  params.limitPercent = c.limitPercent;
  params.oddsPercent = c.oddsPercent;
  params.priorWeights = c.weights.empty() ? nullptr : c.weights.data();
  Seen seen{std::vector<double>(c.n), 0, 0};
  computeIn(env, params, guarded, &seen);
  return seen;
}

const std::vector<Environment>& callerEnvironments() {
  static const std::vector<Environment> envs = {
      {"x87 53-bit significand", 0x027F, kDefaultMxcsr},
      {"x87 24-bit significand", 0x007F, kDefaultMxcsr},
      {"x87 rounding down", 0x077F, kDefaultMxcsr},
      {"x87 rounding up", 0x0B7F, kDefaultMxcsr},
      {"x87 rounding toward zero", 0x0F7F, kDefaultMxcsr},
      {"x87 invalid and zero-divide unmasked", 0x0372, kDefaultMxcsr},
      {"SSE flush-to-zero and denormals-are-zero", kDefaultX87, kDefaultMxcsr | 0x8040},
      {"SSE rounding down", kDefaultX87, 0x3F80},
      {"SSE rounding up", kDefaultX87, 0x5F80},
      {"SSE rounding toward zero", kDefaultX87, 0x7F80},
      {"everything changed", 0x0E72, 0x7F80 | 0x8040},
  };
  return envs;
}

TEST(FpEnvironment, BoundaryIsTheSameWhateverTheCallersState) {
  for (const Environment& env : callerEnvironments()) {
    for (const ornivel_test::VectorCase& c : ornivel_test::vectorCases()) {
      if (!ornivel_test::appliesHere(c)) continue;
      const Seen seen = runIn(env, c, true);
      EXPECT_EQ(seen.boundary, c.expected) << c.name << " under " << env.name;
      EXPECT_EQ(seen.x87Control, env.x87Control) << env.name;
#if defined(__x86_64__)
      EXPECT_EQ(seen.mxcsr, env.mxcsr) << env.name;
#endif
    }
  }
}

// The walk's upper chain on the worker thread the front ends lend it: the
// bits are those of one thread whatever the caller's environment, which it
// gets back. N = 100,000 has windows wide enough to share out; so, under an
// emulator, has N = 30,000.
TEST(FpEnvironment, TheWalksSecondThreadGivesTheSameBitsWhateverTheCallersState) {
  if (ornivel_test::kSanitized) GTEST_SKIP() << "N = 100,000 is too slow here";
  const std::int32_t n = ornivel_test::nativeOrEmulated(100000, 30000);
  struct CountingWorker final : ornivel::ChainWorker {
    ornivel::ChainThread thread;
    int started = 0;
    void start(void (*job)(void*), void* context) override {
      ++started;
      thread.start(job, context);
    }
    void finish() override { thread.finish(); }
  };
  ornivel::BoundaryParams params;
  params.populationSize = n;
  params.limitPercent = 5;
  params.oddsPercent = 5;
  Seen alone{std::vector<double>(static_cast<std::size_t>(n)), 0, 0};
  computeIn({"default", kDefaultX87, kDefaultMxcsr}, params, true, &alone);
  for (const Environment& env : callerEnvironments()) {
    if (env.name != "x87 53-bit significand" && env.name != "everything changed") continue;
    CountingWorker worker;
    params.chainWorker = &worker;
    Seen seen{std::vector<double>(static_cast<std::size_t>(n)), 0, 0};
    computeIn(env, params, true, &seen);
    EXPECT_GT(worker.started, 0) << env.name;
    EXPECT_EQ(seen.boundary, alone.boundary) << env.name;
    EXPECT_EQ(seen.x87Control, env.x87Control) << env.name;
#if defined(__x86_64__)
    EXPECT_EQ(seen.mxcsr, env.mxcsr) << env.name;
#endif
  }
}

// Without the guard the caller's precision control reaches the walk: some
// vector changes. This keeps the test above honest.
TEST(FpEnvironment, ReducedPrecisionWouldChangeTheBoundary) {
  const Environment reduced{"x87 53-bit significand", 0x027F, kDefaultMxcsr};
  int changed = 0;
  for (const ornivel_test::VectorCase& c : ornivel_test::vectorCases()) {
    if (ornivel_test::appliesHere(c) && runIn(reduced, c, false).boundary != c.expected) ++changed;
  }
  EXPECT_GT(changed, 0);
}

// The caller's own exception flags survive; flags the computation raised do
// not leak out, so an unmasked exception cannot fire later in the caller.
TEST(FpEnvironment, CallersExceptionFlagsComeBackUnchanged) {
  const std::vector<double> zeros(11, 0.0);  // all-zero weights: 0/0 and 1/0 inside
  ornivel::BoundaryParams params;
  params.populationSize = 10;
  params.limitPercent = 30;
  params.oddsPercent = 5;
  params.priorWeights = zeros.data();
  std::vector<double> boundary(10);

  __asm__ volatile("fnclex");
  const std::uint16_t before = readX87Status() & 0x3F;
  ornivel::computeBoundary(params, boundary.data());
  const std::uint16_t after = readX87Status() & 0x3F;
  EXPECT_EQ(after, before);

  // Unmask invalid and zero-divide as a strict caller would, compute, and
  // then do x87 arithmetic: a pending flag from inside would raise SIGFPE.
  writeX87Control(0x0372);
  ornivel::computeBoundary(params, boundary.data());
  volatile long double x = 1.0L;
  x = x + 1.0L;
  writeX87Control(kDefaultX87);
  EXPECT_EQ(x, 2.0L);
  EXPECT_EQ(boundary.back(), 4.0);
}

// The guard every front end runs its call under: the body sees the standard
// environment, and the caller gets its own back, control words and flags,
// whether the body returns or throws, with no flag of the body's left over.
struct GuardSeen {
  std::uint16_t insideX87Control = 0;
  std::uint32_t insideMxcsr = 0;
  std::uint16_t afterX87Control = 0;
  std::uint16_t afterX87Status = 0;
  std::uint32_t afterMxcsr = 0;
  bool caught = false;
};

struct GuardedBody {
  GuardSeen* seen;
  bool throws;
  void operator()() const {
    seen->insideX87Control = readX87Control();
    seen->insideMxcsr = readMxcsr();
    // Raise zero-divide, invalid and inexact in both units.
    volatile double zero = 0.0;
    volatile double quotient = 1.0 / zero;
    volatile double invalid = zero / zero;
    volatile long double third = 1.0L / 3.0L;
    volatile long double x87Invalid = static_cast<long double>(zero) / zero;
    static_cast<void>(quotient);
    static_cast<void>(invalid);
    static_cast<void>(third);
    static_cast<void>(x87Invalid);
    if (throws) throw std::bad_alloc();
  }
};

// The caller: round toward zero with a 24-bit significand, SSE rounding
// toward zero with flush-to-zero, and its own flags raised: x87 denormal and
// overflow, SSE denormal and underflow. No arithmetic of the test runs
// between setting this state and reading it back.
__attribute__((noipa)) void runGuarded(bool throws, GuardSeen* seen) {
  struct {
    std::uint32_t words[7];
  } x87;
  __asm__ volatile("fnstenv %0" : "=m"(x87));
  x87.words[0] = (x87.words[0] & 0xFFFF0000u) | 0x0C7Fu;
  x87.words[1] = (x87.words[1] & 0xFFFF0000u) | 0x000Au;
  __asm__ volatile("fldenv %0" : : "m"(x87));
  writeMxcsr(0xFF80 | 0x0012);
  GuardedBody body{seen, throws};
  try {
    ornivel::runInStandardFpEnvironment(body);
  } catch (const std::bad_alloc&) {
    seen->caught = true;
  }
  seen->afterX87Control = readX87Control();
  seen->afterX87Status = readX87Status();
  seen->afterMxcsr = readMxcsr();
  __asm__ volatile("fnclex");
  writeX87Control(kDefaultX87);
  writeMxcsr(kDefaultMxcsr);
}

TEST(FpEnvironment, GuardRunsTheBodyInTheStandardStateAndGivesTheCallersBack) {
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "body throws" : "body returns");
    GuardSeen seen;
    runGuarded(throws, &seen);
    EXPECT_EQ(seen.caught, throws);
    EXPECT_EQ(seen.insideX87Control, kDefaultX87);
    EXPECT_EQ(seen.afterX87Control, 0x0C7F);
    EXPECT_EQ(seen.afterX87Status & 0x3F, 0x000A);
#if defined(__x86_64__)
    EXPECT_EQ(seen.insideMxcsr, kDefaultMxcsr);
    EXPECT_EQ(seen.afterMxcsr, 0xFF80u | 0x0012u);
#endif
  }
}

constexpr bool kSanitized = ornivel_test::kAddressSanitized;

// Runs in a child process with a small address space; exits 0 when the call
// behaved.
[[noreturn]] void allocateBeyondTheAddressSpace() {
  const rlimit limit{std::size_t{1} << 31, std::size_t{1} << 31};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  ornivel::BoundaryParams params;
  params.populationSize = 1 << 30;
  params.limitPercent = 5;
  params.oddsPercent = 5;
  double untouched[1] = {-7.0};
  bool threw = false;
  writeX87Control(0x027F);
  try {
    ornivel::computeBoundary(params, untouched);
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  const std::uint16_t control = readX87Control();
  writeX87Control(kDefaultX87);
  std::_Exit(threw && control == 0x027F && untouched[0] == -7.0 ? 0 : 1);
}

// A table that cannot be had ends the call with std::bad_alloc, before any
// element is written, and with the caller's environment restored.
TEST(FpEnvironment, RestoredWhenTheTableCannotBeAllocated) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve address space of their own";
  EXPECT_EXIT(allocateBeyondTheAddressSpace(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
