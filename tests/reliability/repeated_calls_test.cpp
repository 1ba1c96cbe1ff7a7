// Thousands of calls of the plug-in in one process, good and bad mixed, as a
// long interactive session makes them: every good call gives the same bits
// each time, every bad one the same host error, and the process holds no
// more memory at the end than after the first rounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "emulated_build.h"
#include "library_boundary.h"
#include "model_vectors.h"
#include "ornivel/boundary.h"
#include "ornivel/error_catalogue.h"
#include "plugin_session.h"
#include "process_memory.h"
#include "same_bits.h"
#include "sanitized_build.h"

namespace {

using ornivel_test::HostCall;
using ornivel_test::HostInput;
using ornivel_test::scalarInput;

using ornivel_test::kSanitized;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
  std::string name;
  HostCall call;
  std::vector<double> expected;  // good calls
  std::string identifier;        // bad calls
};

HostCall threeInputs(double n, double limitPercent, double oddsPercent) {
  return {{scalarInput(n), scalarInput(limitPercent), scalarInput(oddsPercent)}, 1};
}

std::vector<Case> sessionCases() {
  std::vector<Case> cases;
  for (const ornivel_test::VectorCase& c : ornivel_test::vectorCases()) {
    if (!ornivel_test::appliesHere(c)) continue;
    HostCall call = threeInputs(c.n, c.limitPercent, c.oddsPercent);
    if (!c.weights.empty()) call.inputs.push_back({c.weights});
    cases.push_back({c.name, call, c.expected, ""});
  }
  // Longer walks, whose table and result would show up at once if a call
  // kept either.
  const std::vector<double> halves(2001, 0.5);
  cases.push_back(
      {"N = 2000", threeInputs(2000, 5, 5), ornivel_test::libraryBoundary(2000, 5, 5, {}), ""});
  HostCall weighted = threeInputs(2000, 20, 100);
  weighted.inputs.push_back({halves});
  cases.push_back(
      {"N = 2000, weights", weighted, ornivel_test::libraryBoundary(2000, 20, 100, halves), ""});
  HostCall extra = threeInputs(10, 20, 5);
  extra.inputs.push_back(scalarInput(1));
  extra.inputs.push_back(scalarInput(2));
  extra.outputs = 0;
  cases.push_back(
      {"five inputs, no output", extra, ornivel_test::libraryBoundary(10, 20, 5, {}), ""});

  auto bad = [&cases](const char* name, HostCall call, ornivel::ErrorKind kind) {
    cases.push_back({name, std::move(call), {}, ornivel::errorIdentifier(kind)});
  };
  bad("no inputs", {{}, 1}, ornivel::ErrorKind::notEnoughInputs);
  bad("two inputs", {{scalarInput(10), scalarInput(20)}, 1}, ornivel::ErrorKind::notEnoughInputs);
  HostCall integerN = threeInputs(10, 20, 5);
  integerN.inputs[0].classId = mxINT32_CLASS;
  cases.push_back({"N of class int32", integerN, ornivel_test::libraryBoundary(10, 20, 5, {}), ""});
  HostCall textN = threeInputs(10, 20, 5);
  textN.inputs[0].classId = mxCHAR_CLASS;
  bad("N of class char", textN, ornivel::ErrorKind::invalidInputType);
  HostCall twoOutputs = threeInputs(10, 20, 5);
  twoOutputs.outputs = 2;
  bad("two outputs", twoOutputs, ornivel::ErrorKind::tooManyOutputs);
  HostCall complexLimit = threeInputs(10, 20, 5);
  complexLimit.inputs[1].complex = true;
  bad("complex limit", complexLimit, ornivel::ErrorKind::invalidInputType);
  HostCall emptyOdds = threeInputs(10, 20, 5);
  emptyOdds.inputs[2].values.clear();
  bad("empty odds", emptyOdds, ornivel::ErrorKind::invalidInputType);
  HostCall sparseWeights = threeInputs(10, 20, 5);
  sparseWeights.inputs.push_back({std::vector<double>(11, 1.0), mxDOUBLE_CLASS, false, true});
  bad("sparse weights", sparseWeights, ornivel::ErrorKind::invalidInputType);
  HostCall shortWeights = threeInputs(2000, 20, 5);
  shortWeights.inputs.push_back({std::vector<double>(2000, 1.0)});
  bad("one weight short", shortWeights, ornivel::ErrorKind::tooFewWeights);
  HostCall hugeN = threeInputs(2147483647, 20, 5);
  hugeN.inputs.push_back({std::vector<double>(11, 1.0)});
  bad("largest N, eleven weights", hugeN, ornivel::ErrorKind::tooFewWeights);
  bad("N not a number", threeInputs(kNaN, 20, 5), ornivel::ErrorKind::invalidPopulationSize);
  bad("N truncates to 0", threeInputs(-0.5, 20, 5), ornivel::ErrorKind::invalidPopulationSize);
  bad("N above 2^31 - 1", threeInputs(2147483648.0, 20, 5),
      ornivel::ErrorKind::invalidPopulationSize);
  bad("limit too high", threeInputs(10, 110, 5), ornivel::ErrorKind::splitCountOutOfRange);
  bad("limit not a number", threeInputs(10, kNaN, 5), ornivel::ErrorKind::splitCountOutOfRange);
  return cases;
}

TEST(RepeatedCalls, ResultsAndMemoryStayTheSame) {
  const ornivel_test::PluginSession session(ORNIVEL_PLUGIN);
  ASSERT_EQ(session.loadError(), "");
  const std::vector<Case> cases = sessionCases();

  constexpr int kWarmUpRounds = 5;
  // Under an emulator 30 rounds: a leak of one call a round still shows.
  constexpr int kRounds = ornivel_test::nativeOrEmulated(100, 30);
  long long rssAfterWarmUp = 0;
  long long heapAfterWarmUp = 0;
  int calls = 0;
  int wrong = 0;
  for (int round = 0; round < kRounds; ++round) {
    if (round == kWarmUpRounds) {
      rssAfterWarmUp = ornivel_test::processStatusBytes("VmRSS");
      heapAfterWarmUp = ornivel_test::heapBytesInUse();
    }
    // Each round takes the cases in another order, so that every call
    // follows every other kind of call.
    for (std::size_t j = 0; j < cases.size(); ++j) {
      const Case& c = cases[(j * 7 + static_cast<std::size_t>(round)) % cases.size()];
      const ornivel_test::HostCallResult result = session.call(c.call);
      ++calls;
      const bool right =
          c.identifier.empty()
              ? !result.failed && ornivel_reference::sameBits(result.values, c.expected)
              : result.failed && result.identifier == c.identifier && !result.message.empty() &&
                    !result.hasResult;
      if (!right && ++wrong <= 10) {
        ADD_FAILURE() << c.name << " in round " << round << ": "
                      << (result.failed ? result.identifier + ": " + result.message
                                        : std::string("returned a result"));
      }
    }
  }
  const long long rssAtEnd = ornivel_test::processStatusBytes("VmRSS");
  const long long heapAtEnd = ornivel_test::heapBytesInUse();
  EXPECT_EQ(wrong, 0);
  std::printf(
      "%d calls (%zu kinds); resident memory after %d warm-up rounds %lld KiB, at the "
      "end %lld KiB; heap in use %lld and %lld bytes\n",
      calls, cases.size(), kWarmUpRounds, rssAfterWarmUp / 1024, rssAtEnd / 1024, heapAfterWarmUp,
      heapAtEnd);
  ASSERT_GT(rssAfterWarmUp, 0) << "cannot read VmRSS from /proc/self/status";
  if (kSanitized) {
    // A sanitizer's allocator holds freed blocks back for a while, so the
    // process grows whatever the calls do; its leak check at exit stands in.
    return;
  }
  // One kept table of the N = 2000 calls would be 24-32 KiB per call, one
  // kept result 16 KiB: 190 such calls leave megabytes behind.
  EXPECT_LE(rssAtEnd - rssAfterWarmUp, 512 * 1024);
  // The allocator's per-thread caches count as in use, so the figure moves
  // by a few hundred bytes as they fill; a leak of 12 bytes in each of the
  // 1300 bad calls alone would pass 16 KiB.
  EXPECT_LE(heapAtEnd - heapAfterWarmUp, 16 * 1024);
}

}  // namespace
