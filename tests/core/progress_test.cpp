// A watched computation: the same bits as an unwatched one whatever the
// progress function does to the floating-point state, the caller's state
// given back, and a stop that ends the call soon, with Outcome::stopped,
// after which the next call is exact.
#include "ornivel/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "emulated_build.h"
#include "fp_state_upsetting_progress.h"
#include "library_boundary.h"
#include "ornivel/boundary.h"

namespace {

using ornivel_test::UpsettingProgress;

std::uint16_t readX87Control() {
  std::uint16_t control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return control;
}

std::uint32_t readMxcsr() {
#if defined(__x86_64__)
  std::uint32_t mxcsr;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  return mxcsr;
#else
  return 0;
#endif
}

ornivel::BoundaryParams paramsFor(int n, double limit, double odds, const double* weights) {
  ornivel::BoundaryParams params;
  params.populationSize = n;
  params.limitPercent = limit;
  params.oddsPercent = odds;
  params.priorWeights = weights;
  return params;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Long enough for several calls of the function (one each 50 ms): the window
// walk, and the band walk that a negative weight hands the walk to.
TEST(Progress, WatchedBoundaryHasTheSameBitsAndTheCallersStateComesBack) {
  std::vector<double> negativeWeight(8001, 1.0);
  negativeWeight[3] = -0.5;
  struct Case {
    const char* name;
    int n;
    double limit, odds;
    const double* weights;
  };
  // Under an emulator 20,000 items call the function as often as 60,000 natively.
  const int windowN = ornivel_test::nativeOrEmulated(60000, 20000);
  const std::string windowName = "window walk, N = " + std::to_string(windowN);
  const Case cases[] = {{windowName.c_str(), windowN, 5, 5, nullptr},
                        {"band walk, N = 8000", 8000, 2.8, 5, negativeWeight.data()}};
  for (const Case& c : cases) {
    const ornivel::BoundaryParams params = paramsFor(c.n, c.limit, c.odds, c.weights);
    std::vector<double> expected(c.n);
    ornivel::computeBoundary(params, expected.data());

    UpsettingProgress seen;
    std::vector<double> watched(c.n);
    const std::uint16_t control = readX87Control();
    const std::uint32_t mxcsr = readMxcsr();
    const ornivel::Outcome outcome =
        ornivel::computeBoundary(params, watched.data(), ornivel_test::upsettingControl(&seen));
    EXPECT_EQ(readX87Control(), control) << c.name;
    EXPECT_EQ(readMxcsr(), mxcsr) << c.name;
    EXPECT_EQ(outcome, ornivel::Outcome::completed) << c.name;
    EXPECT_TRUE(sameBits(watched, expected)) << c.name;
    EXPECT_GT(seen.calls, 0) << c.name;
    EXPECT_TRUE(seen.fractionsRose) << c.name;
  }
}

// Answering stop ends the call at the next checkpoint (about a millisecond
// of work later), far before the walk would end; a function that throws
// counts as stop. The next call gives the exact result.
ornivel::ProgressAnswer throwingProgress(void*, double) { throw 42; }

TEST(Progress, StopEndsTheCallSoonAndTheNextCallIsExact) {
  const int n = 300000;  // several seconds of work
  const ornivel::BoundaryParams params = paramsFor(n, 5, 5, nullptr);
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "the function throws" : "the function answers stop");
    UpsettingProgress seen;
    seen.stopAtCall = 2;
    ornivel::ProgressControl control = ornivel_test::upsettingControl(&seen);
    if (throws) control.report = throwingProgress;
    // An element the walk has not reached keeps this mark.
    std::vector<double> boundary(n, -1.0);
    const ornivel::Outcome outcome = ornivel::computeBoundary(params, boundary.data(), control);
    EXPECT_EQ(outcome, ornivel::Outcome::stopped);
    // The walk ends at that report, far from its end: no report after it,
    // and the boundary's last sample sizes are never reached.
    if (!throws) {
      EXPECT_EQ(seen.calls, 2);
    }
    EXPECT_EQ(boundary[n - 2], -1.0);
  }
  const int small = 20000;
  EXPECT_TRUE(sameBits(ornivel_test::libraryBoundary(small, 2.8, 5), [&] {
    std::vector<double> again(small);
    UpsettingProgress seen;
    ornivel::computeBoundary(paramsFor(small, 2.8, 5, nullptr), again.data(),
                             ornivel_test::upsettingControl(&seen));
    return again;
  }()));
}

// A control without a function is the unwatched computation.
TEST(Progress, ControlWithoutAFunctionComputesAsUsual) {
  std::vector<double> boundary(10);
  EXPECT_EQ(ornivel::computeBoundary(paramsFor(10, 20, 5, nullptr), boundary.data(),
                                     ornivel::ProgressControl{}),
            ornivel::Outcome::completed);
  EXPECT_EQ(boundary, (std::vector<double>{2, 2, 3, 3, 3, 3, 3, 3, 3, 3}));
}

}  // namespace
