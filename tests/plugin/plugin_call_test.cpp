// The plug-in file as a host sees it: loaded by the stand-in host's runner,
// called with host arrays, answering with a result array or a host error.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "emulated_build.h"
#include "library_boundary.h"
#include "model_vectors.h"
#include "ornivel/boundary.h"
#include "ornivel/call_memory.h"
#include "run_process.h"
#include "sanitized_build.h"

namespace {

using ornivel_test::ProcessResult;
using ornivel_test::runProcess;
using ornivel_test::splitLines;
using Values = std::vector<std::string>;

const std::string kHost = ORNIVEL_HOST;
const std::string kPlugin = ORNIVEL_PLUGIN;
constexpr bool kSanitized = ornivel_test::kAddressSanitized;

std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

Values numbers(const std::vector<double>& values) {
  Values text;
  for (double v : values) text.push_back(number(v));
  return text;
}

Values join(Values first, const Values& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// One call through the runner: its options, then the plug-in file and the
// input values after "--".
ProcessResult callPlugin(const Values& options, const Values& values) {
  return runProcess(join(join(join({kHost}, options), {"--", kPlugin}), values));
}

struct Boundary {
  std::string dimensions;
  std::vector<double> values;
};

// The result of a call that must have succeeded.
Boundary resultOf(const ProcessResult& call) {
  Boundary result;
  EXPECT_EQ(call.status, 0) << call.err;
  EXPECT_EQ(call.err, "");
  const std::vector<std::string> lines = splitLines(call.out);
  EXPECT_EQ(lines.size(), 2u) << call.out;
  if (lines.size() != 2) return result;
  result.dimensions = lines[0];
  for (const std::string& field : ornivel_test::splitFields(lines[1])) {
    result.values.push_back(std::stod(field));
  }
  return result;
}

Boundary resultOf(const Values& options, const Values& values) {
  return resultOf(callPlugin(options, values));
}

TEST(PluginVectors, ModelVectorsThroughTheHost) {
  for (const ornivel_test::VectorCase& c : ornivel_test::vectorCases()) {
    if (!ornivel_test::appliesHere(c)) continue;
    SCOPED_TRACE(c.name);
    const Values values = join(numbers({static_cast<double>(c.n), c.limitPercent, c.oddsPercent}),
                               numbers(c.weights));
    const Boundary result = resultOf({}, values);
    EXPECT_EQ(result.dimensions, std::to_string(c.n));
    EXPECT_EQ(result.values, c.expected);
  }
}

TEST(PluginVectors, SplitCountGivesTheLastElement) {
  for (const ornivel_test::SplitCase& c : ornivel_test::splitCases()) {
    SCOPED_TRACE("N = " + std::to_string(c.n) + ", limitPercent = " + number(c.limitPercent));
    const Boundary result = resultOf({}, numbers({static_cast<double>(c.n), c.limitPercent, 5}));
    ASSERT_EQ(result.values.size(), static_cast<std::size_t>(c.n));
    EXPECT_EQ(result.values.back(), c.splitCount + 1);
  }
}

// A prior that changes the result: no weight on the tolerable range.
const std::vector<double> kNoTolerableWeight = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1};
const Values kBaseCall = {"10", "30", "5"};
const std::vector<double> kUniform = ornivel_test::libraryBoundary(10, 30, 5);
const std::vector<double> kWeighted = {1, 1, 1, 1, 1, 1, 1, 2, 3, 4};

TEST(PluginInputs, InputCountChoosesThePrior) {
  ASSERT_NE(kUniform, kWeighted);
  const Values weighted = join(kBaseCall, numbers(kNoTolerableWeight));
  const Values tooShort = join(kBaseCall, {"1", "1"});
  struct Case {
    const char* name;
    Values options;
    Values values;
    std::vector<double> expected;
  } cases[] = {
      {"three inputs", {}, kBaseCall, kUniform},
      {"four inputs", {}, weighted, kWeighted},
      // Beyond four inputs nothing after the third is read: a fourth that
      // would be rejected, and a fifth and sixth that are empty, pass.
      {"five inputs", {"--inputs", "5"}, weighted, kUniform},
      {"five inputs, fourth too short", {"--inputs", "5"}, tooShort, kUniform},
      {"five inputs, fourth not double",
       {"--inputs", "5", "--class", "4", "char"},
       weighted,
       kUniform},
      {"six inputs", {"--inputs", "6", "--complex", "4"}, weighted, kUniform},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resultOf(c.options, c.values).values, c.expected);
  }
}

TEST(PluginInputs, ResultIsStoredWithoutAnOutputRequested) {
  const Boundary result = resultOf({"--no-output"}, kBaseCall);
  EXPECT_EQ(result.dimensions, "10");
  EXPECT_EQ(result.values, kUniform);
}

TEST(PluginInputs, PopulationIsTruncated) {
  struct Case {
    const char* n;
    int truncated;
  } cases[] = {{"10.9", 10}, {"1.999", 1}, {"2.5", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const Boundary result = resultOf({}, {c.n, "30", "5"});
    EXPECT_EQ(result.dimensions, std::to_string(c.truncated));
    EXPECT_EQ(result.values, ornivel_test::libraryBoundary(c.truncated, 30, 5));
  }
}

TEST(PluginInputs, OnlyTheFirstNPlusOneWeightsAreRead) {
  // Read into the sums, a NaN or a huge weight after w[N] would change the
  // threshold and with it the boundary.
  for (double extra : {ornivel_test::kNaN, 1e300}) {
    SCOPED_TRACE(number(extra));
    std::vector<double> weights = kNoTolerableWeight;
    weights.push_back(extra);
    EXPECT_EQ(resultOf({}, join(kBaseCall, numbers(weights))).values, kWeighted);
  }
}

TEST(PluginInputs, OnlyTheFirstElementOfTheScalarsIsRead) {
  EXPECT_EQ(resultOf({}, {"10,99", "30,90", "5,nan"}).values, kUniform);
  EXPECT_EQ(resultOf({}, join({"10,0", "30,-50", "5,0"}, numbers(kNoTolerableWeight))).values,
            kWeighted);
}

TEST(PluginInputs, NegativeNumbersAreValues) {
  // No "--" before the values: a leading minus is not an option.
  const ProcessResult call = runProcess({kHost, kPlugin, "6", "50", "-5"});
  EXPECT_EQ(resultOf(call).values, (std::vector<double>{1, 1, 1, 1, 1, 4}));
}

struct Rejection {
  const char* name;
  Values options;
  Values values;
  const char* identifier;  // after "Ornivel:"
  const char* mentions;    // the input the message must name
};

const Values kWeights11 = numbers(std::vector<double>(11, 1.0));
const char kN[] = "Input 1 (N)";
const char kLimit[] = "Input 2 (limitPercent)";
const char kOdds[] = "Input 3 (oddsPercent)";
const char kWeights[] = "Input 4 (weights)";

// A host error: status 1, nothing on standard output, one line
// "identifier: message" on standard error naming the input at fault.
void expectRejection(const Rejection& c) {
  SCOPED_TRACE(c.name);
  const ProcessResult call = callPlugin(c.options, c.values);
  EXPECT_EQ(call.status, 1);
  EXPECT_EQ(call.out, "");
  const std::string prefix = std::string("Ornivel:") + c.identifier + ": ";
  EXPECT_EQ(call.err.compare(0, prefix.size(), prefix), 0) << call.err;
  EXPECT_NE(call.err.find(c.mentions), std::string::npos) << call.err;
  EXPECT_EQ(splitLines(call.err).size(), 1u) << call.err;
}

TEST(PluginRejections, BadCallsRaiseAHostError) {
  const Rejection cases[] = {
      {"no inputs", {}, {}, "notEnoughInputs", "given 0"},
      {"one input", {}, {"10"}, "notEnoughInputs", "given 1"},
      {"two inputs", {}, {"10", "30"}, "notEnoughInputs", "given 2"},
      {"N empty", {"--empty", "1"}, kBaseCall, "invalidInputType", kN},
      {"limitPercent empty", {"--empty", "2"}, kBaseCall, "invalidInputType", kLimit},
      {"oddsPercent empty", {"--empty", "3"}, kBaseCall, "invalidInputType", kOdds},
      {"weights empty", {"--inputs", "4"}, kBaseCall, "invalidInputType", kWeights},
      {"N char", {"--class", "1", "char"}, kBaseCall, "invalidInputType", kN},
      {"oddsPercent char", {"--class", "3", "char"}, kBaseCall, "invalidInputType", kOdds},
      {"weights char",
       {"--class", "4", "char"},
       join(kBaseCall, kWeights11),
       "invalidInputType",
       kWeights},
      {"N int32 complex",
       {"--class", "1", "int32", "--complex", "1"},
       kBaseCall,
       "invalidInputType",
       kN},
      {"two outputs", {"--outputs", "2"}, kBaseCall, "tooManyOutputs", "2 were asked for"},
      {"three outputs, two inputs",
       {"--outputs", "3"},
       {"10", "30"},
       "tooManyOutputs",
       "3 were asked for"},
      {"N complex", {"--complex", "1"}, kBaseCall, "invalidInputType", kN},
      {"oddsPercent complex", {"--complex", "3"}, kBaseCall, "invalidInputType", kOdds},
      {"weights complex",
       {"--complex", "4"},
       join(kBaseCall, kWeights11),
       "invalidInputType",
       kWeights},
      {"limitPercent sparse", {"--sparse", "2"}, kBaseCall, "invalidInputType", kLimit},
      {"weights sparse",
       {"--sparse", "4"},
       join(kBaseCall, kWeights11),
       "invalidInputType",
       kWeights},
      {"N 0", {}, {"0", "30", "5"}, "invalidPopulationSize", kN},
      {"N 0.5", {}, {"0.5", "30", "5"}, "invalidPopulationSize", kN},
      {"N -0.5", {}, {"-0.5", "30", "5"}, "invalidPopulationSize", kN},
      {"N -3", {}, {"-3", "30", "5"}, "invalidPopulationSize", kN},
      {"N NaN", {}, {"nan", "30", "5"}, "invalidPopulationSize", kN},
      {"N infinite", {}, {"inf", "30", "5"}, "invalidPopulationSize", kN},
      {"N -infinite", {}, {"-inf", "30", "5"}, "invalidPopulationSize", kN},
      {"N 2^31", {}, {"2147483648", "30", "5"}, "invalidPopulationSize", kN},
      {"split count N+1", {}, {"10", "110", "5"}, "splitCountOutOfRange", kLimit},
      {"split count -2", {}, {"10", "-10.5", "5"}, "splitCountOutOfRange", kLimit},
      {"limitPercent NaN", {}, {"10", "nan", "5"}, "splitCountOutOfRange", kLimit},
      {"limitPercent infinite", {}, {"10", "inf", "5"}, "splitCountOutOfRange", kLimit},
      {"N weights for N = 10",
       {},
       join(kBaseCall, numbers(std::vector<double>(10, 1.0))),
       "tooFewWeights",
       kWeights},
      {"one weight", {}, join(kBaseCall, {"1"}), "tooFewWeights", kWeights},
  };
  for (const Rejection& c : cases) expectRejection(c);
}

// Every class a host passes numbers in is read as double: integers and
// single exactly, logical as 0 and 1. For each input, the class gives the
// same bits as the same values in double.
TEST(PluginInputs, NumericAndLogicalClassesGiveTheSameBitsAsDouble) {
  const Values weighted = join(kBaseCall, numbers(kNoTolerableWeight));
  const char* const classes[] = {"single", "int8",   "uint8", "int16",  "uint16",
                                 "int32",  "uint32", "int64", "uint64", "logical"};
  for (const char* name : classes) {
    const bool logical = std::string(name) == "logical";
    for (int input = 1; input <= 4; ++input) {
      SCOPED_TRACE(std::string(name) + " input " + std::to_string(input));
      // A logical input holds 1 (N = 1, 1 %) where a number is expected;
      // the 0/1 weights are logical already.
      Values values = input == 4 ? weighted : kBaseCall;
      if (logical && input < 4) values[static_cast<std::size_t>(input) - 1] = "1";
      const Boundary asDouble = resultOf({}, values);
      const Boundary asClass = resultOf({"--class", std::to_string(input), name}, values);
      EXPECT_EQ(asClass.dimensions, asDouble.dimensions);
      EXPECT_EQ(asClass.values, asDouble.values);
      EXPECT_FALSE(asDouble.values.empty());
    }
  }
  // Values at the ends of the classes: single subnormals and the largest
  // single, and 64-bit integers beyond 2^53 against the doubles they round
  // to (the rounding itself is checked with the conversion's own tests).
  struct Case {
    const char* className;
    Values values;
    Values asDouble;
  } cases[] = {
      {"single", {"10", "30", "1e-45"}, {"10", "30", "1.4012984643248171e-45"}},
      {"single", {"10", "30", "3.4028234663852886e38"}, {"10", "30", "3.4028234663852886e38"}},
      {"single", {"10", "30", "0.1"}, {"10", "30", "0.10000000149011612"}},
      {"int64", join(kBaseCall, {"0,0,0,0,1,1,1,1,1,1,9007199254740993"}),
       join(kBaseCall, {"0,0,0,0,1,1,1,1,1,1,9007199254740992"})},
      {"int64", join(kBaseCall, {"0,0,0,0,1,1,1,1,1,9007199254740995,1"}),
       join(kBaseCall, {"0,0,0,0,1,1,1,1,1,9007199254740996,1"})},
      {"int64", join(kBaseCall, {"0,0,0,0,1,1,1,1,1,1,-9223372036854775807"}),
       join(kBaseCall, {"0,0,0,0,1,1,1,1,1,1,-9223372036854775808"})},
      {"uint64", join(kBaseCall, {"0,0,0,0,1,1,1,1,1,1,18446744073709551615"}),
       join(kBaseCall, {"0,0,0,0,1,1,1,1,1,1,18446744073709551616"})},
  };
  for (const Case& c : cases) {
    const int input = c.values.size() > 3 ? 4 : 3;
    SCOPED_TRACE(std::string(c.className) + " " + c.values.back());
    const Boundary asClass = resultOf({"--class", std::to_string(input), c.className}, c.values);
    EXPECT_EQ(asClass.values, resultOf({}, c.asDouble).values);
  }
}

TEST(PluginRejections, TableAllocationFailure) {
  // The emulator keeps the program's address-space limit to itself (it
  // would bind the emulator's own memory): under it the call would run.
  if (ornivel_test::kEmulated)
    GTEST_SKIP() << "the emulator does not pass an address-space limit on";
  if (kSanitized)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
  // The result array fits under the limit, the posterior table does not.
  expectRejection({"no room for the table",
                   {"--memory-limit", "1500000000"},
                   {"100000000", "30", "5"},
                   "outOfMemory",
                   "N = 100000000"});
}

// An N whose table cannot exist in this address space is refused before the
// result of N doubles is created: the host never sees a request for it (it
// would refuse one itself, with its own identifier), and the next call works.
TEST(PluginRejections, HopelessPopulationIsRefusedBeforeTheResultExists) {
  if (kSanitized)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
  for (const char* n : {"2147483647", "1073741824"}) {
    SCOPED_TRACE(n);
    expectRejection(
        {"hopeless N", {"--memory-limit", "1073741824"}, {n, "50", "5"}, "outOfMemory", n});
  }
  EXPECT_EQ(resultOf({"--memory-limit", "1073741824"}, kBaseCall).values, kUniform);
}

// Without any limit of its own, a call that needs more than the machine has
// is refused before the result exists, with the figures.
TEST(PluginRejections, CallBeyondTheMachinesMemoryIsRefused) {
  if (!ornivel::callExceedsAvailableMemory(2147483647)) {
    GTEST_SKIP() << "this machine has the memory of the largest N available";
  }
  expectRejection({"beyond the machine",
                   {},
                   {"2147483647", "3", "5"},
                   "outOfMemory",
                   "this machine has available (free memory and swap)."});
  EXPECT_EQ(resultOf({}, kBaseCall).values, kUniform);
}

TEST(PluginRejections, EdgesOfTheAcceptedRangePass) {
  // Defined by the model, not faults: the split count at -1 and at N, N just
  // under a whole number, and non-finite odds.
  EXPECT_EQ(resultOf({}, {"10", "-10", "5"}).values.back(), 0);
  EXPECT_EQ(resultOf({}, {"10", "109.99", "5"}).values.back(), 11);
  EXPECT_EQ(resultOf({}, {"10", "30", "-inf"}).values,
            ornivel_test::libraryBoundary(10, 30, -ornivel_test::kInf));
}

// Every kind of call once under valgrind: no invalid read (a weights array of
// exactly N+1 values is read to its end and no further), no leak, also when
// the call ends in a host error.
TEST(PluginUnderValgrind, CallsAreClean) {
  const std::string valgrind = ORNIVEL_VALGRIND;
  if (valgrind.empty()) GTEST_SKIP() << "valgrind was not found when the build was configured";
  if (kSanitized) GTEST_SKIP() << "valgrind does not run sanitized programs";
  // valgrind's IA-32 tools are IA-32 programs themselves: they need a kernel
  // that runs them, and the runner under them would be the emulator.
  if (ornivel_test::kEmulated) GTEST_SKIP() << "valgrind cannot watch an emulated program";
  struct Case {
    const char* name;
    Values options;
    Values values;
    int status;
  } cases[] = {
      {"uniform prior", {}, kBaseCall, 0},
      {"weighted prior, N+1 weights", {}, join(kBaseCall, numbers(kNoTolerableWeight)), 0},
      {"int16 weights, converted into a copy",
       {"--class", "4", "int16"},
       join(kBaseCall, numbers(kNoTolerableWeight)),
       0},
      {"two outputs", {"--outputs", "2"}, kBaseCall, 1},
      {"no output, five inputs", {"--no-output", "--inputs", "5"}, kBaseCall, 0},
      {"too few inputs", {}, {"10", "30"}, 1},
      {"too few weights", {}, join(kBaseCall, {"1", "1"}), 1},
      {"complex weights", {"--complex", "4"}, join(kBaseCall, kWeights11), 1},
      {"split count out of range", {}, {"10", "200", "5"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Values argv =
        join(join(join({valgrind, "-q", "--error-exitcode=99", "--leak-check=full",
                        "--errors-for-leak-kinds=definite,indirect,possible", kHost},
                       c.options),
                  {"--", kPlugin}),
             c.values);
    const ProcessResult call = runProcess(argv);
    EXPECT_EQ(call.status, c.status) << call.err;
    if (c.status == 0) {
      EXPECT_EQ(call.err, "");
    } else {
      EXPECT_EQ(splitLines(call.err).size(), 1u) << call.err;
    }
  }
}

}  // namespace
