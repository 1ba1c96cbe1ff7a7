// The caller's floating-point state, from the plug-in's side: the stand-in
// host sets the x87 control word, the x87 exception flags and the SSE
// control and status register before the call and reads them right after.
// Whatever the caller's precision, rounding, flush-to-zero and unmasked
// exceptions, every call (good or refused) ends without a signal, with the
// same result or error as in the default state, and with the caller's state
// exactly as it was: the control words, the flags the caller had raised, and
// none that the call raised.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "library_boundary.h"
#include "model_vectors.h"
#include "run_process.h"

namespace {

using ornivel_test::ProcessResult;
using ornivel_test::runProcess;
using ornivel_test::splitLines;
using Values = std::vector<std::string>;

struct CallerState {
  const char* name;
  unsigned x87Control;
  unsigned x87Flags;  // raised before the call; only flags of masked exceptions
  unsigned mxcsr;
};

// x87 control: bits 0-5 mask invalid, denormal, zero-divide, overflow,
// underflow, precision; bits 8-9 precision (00 24-bit, 10 53-bit, 11
// 64-bit); bits 10-11 rounding. MXCSR: bits 0-5 flags, bit 6
// denormals-are-zero, bits 7-12 masks in the same order, bits 13-14
// rounding, bit 15 flush-to-zero.
const CallerState kCallerStates[] = {
    {"default", 0x037F, 0, 0x1F80},
    {"x87 24-bit significand", 0x007F, 0, 0x1F80},
    {"x87 53-bit significand", 0x027F, 0, 0x1F80},
    {"x87 rounding down", 0x077F, 0, 0x1F80},
    {"x87 rounding up", 0x0B7F, 0, 0x1F80},
    {"x87 rounding toward zero", 0x0F7F, 0, 0x1F80},
    {"x87 invalid unmasked", 0x037E, 0, 0x1F80},
    {"x87 denormal unmasked", 0x037D, 0, 0x1F80},
    {"x87 zero-divide unmasked", 0x037B, 0, 0x1F80},
    {"x87 precision unmasked", 0x035F, 0, 0x1F80},
    {"x87 every exception unmasked", 0x0340, 0, 0x1F80},
    {"x87 flags already raised", 0x037F, 0x3F, 0x1F80},
    {"SSE invalid unmasked", 0x037F, 0, 0x1F00},
    {"SSE denormal unmasked", 0x037F, 0, 0x1E80},
    {"SSE zero-divide unmasked", 0x037F, 0, 0x1D80},
    {"SSE precision unmasked", 0x037F, 0, 0x0F80},
    {"SSE every exception unmasked", 0x037F, 0, 0x0000},
    {"SSE rounding down", 0x037F, 0, 0x3F80},
    {"SSE rounding up", 0x037F, 0, 0x5F80},
    {"SSE rounding toward zero", 0x037F, 0, 0x7F80},
    {"SSE flush-to-zero and denormals-are-zero", 0x037F, 0, 0x9FC0},
    {"SSE flags already raised", 0x037F, 0, 0x1FBF},
    {"everything unmasked, 24-bit, toward zero, flush-to-zero", 0x0C40, 0, 0xE040},
};

std::string fpLine(unsigned x87Control, unsigned x87Status, unsigned mxcsr) {
  char line[80];
  std::snprintf(line, sizeof line, "fp x87-control 0x%04x x87-status 0x%04x mxcsr 0x%04x",
                x87Control, x87Status, mxcsr);
  return line;
}

std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

std::string valuesLine(const std::vector<double>& values) {
  std::string line;
  for (double v : values) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    line += (line.empty() ? "" : " ") + std::string(text);
  }
  return line;
}

struct PluginCall {
  const char* name;
  Values options;
  Values values;
  std::vector<double> expected;  // for a good call
  const char* identifier;        // for a refused one, after "Ornivel:"
};

const std::vector<double> kZeroWeights(11, 0.0);

std::vector<PluginCall> pluginCalls() {
  using ornivel_test::libraryBoundary;
  return {
      {"uniform prior", {}, {"10", "20", "5"}, libraryBoundary(10, 20, 5), nullptr},
      {"weights",
       {},
       {"10", "30", "5", "0,0,0,0,1,1,1,1,1,1,1"},
       libraryBoundary(10, 30, 5, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1}),
       nullptr},
      // 0/0 and 1/0 inside the computation.
      {"all-zero weights",
       {},
       {"10", "30", "5", "0,0,0,0,0,0,0,0,0,0,0"},
       libraryBoundary(10, 30, 5, kZeroWeights),
       nullptr},
      {"N truncated", {}, {"10.9", "20", "5"}, libraryBoundary(10, 20, 5), nullptr},
      {"subnormal oddsPercent",
       {},
       {"10", "20", "5e-320"},
       libraryBoundary(10, 20, 5e-320),
       nullptr},
      {"zero oddsPercent", {}, {"10", "20", "0"}, libraryBoundary(10, 20, 0), nullptr},
      {"NaN oddsPercent",
       {},
       {"10", "20", "nan"},
       libraryBoundary(10, 20, ornivel_test::kNaN),
       nullptr},
      {"subnormal single oddsPercent",
       {"--class", "3", "single"},
       {"10", "20", "1e-40"},
       libraryBoundary(10, 20, static_cast<double>(1e-40f)),
       nullptr},
      {"int64 N, single limitPercent",
       {"--class", "1", "int64", "--class", "2", "single"},
       {"10", "20", "5"},
       libraryBoundary(10, 20, 5),
       nullptr},
      {"N NaN", {}, {"nan", "20", "5"}, {}, "invalidPopulationSize"},
      {"N infinite", {}, {"inf", "20", "5"}, {}, "invalidPopulationSize"},
      {"N 0.5", {}, {"0.5", "20", "5"}, {}, "invalidPopulationSize"},
      {"N 2^31", {}, {"2147483648", "20", "5"}, {}, "invalidPopulationSize"},
      {"N subnormal", {}, {"5e-320", "20", "5"}, {}, "invalidPopulationSize"},
      {"limitPercent NaN", {}, {"10", "nan", "5"}, {}, "splitCountOutOfRange"},
      {"limitPercent too large", {}, {"10", "110", "5"}, {}, "splitCountOutOfRange"},
      {"limitPercent infinite", {}, {"10", "-inf", "5"}, {}, "splitCountOutOfRange"},
      {"short weights", {}, {"10", "20", "5", "1,1,1"}, {}, "tooFewWeights"},
      {"empty oddsPercent", {"--empty", "3"}, {"10", "20", "5"}, {}, "invalidInputType"},
      {"char limitPercent", {"--class", "2", "char"}, {"10", "20", "5"}, {}, "invalidInputType"},
      {"complex weights",
       {"--complex", "4"},
       {"10", "20", "5", "1,1,1,1,1,1,1,1,1,1,1"},
       {},
       "invalidInputType"},
      {"two inputs", {}, {"10", "20"}, {}, "notEnoughInputs"},
      {"two outputs", {"--outputs", "2"}, {"10", "20", "5"}, {}, "tooManyOutputs"},
  };
}

ProcessResult callIn(const CallerState& state, const PluginCall& call) {
  Values argv = {ORNIVEL_HOST,        "--x87-control", hex(state.x87Control), "--x87-flags",
                 hex(state.x87Flags), "--mxcsr",       hex(state.mxcsr)};
  argv.insert(argv.end(), call.options.begin(), call.options.end());
  argv.push_back("--");
  argv.push_back(ORNIVEL_PLUGIN);
  argv.insert(argv.end(), call.values.begin(), call.values.end());
  return runProcess(argv);
}

TEST(PluginFpState, EveryCallLeavesTheCallersStateAsItWas) {
  const std::vector<PluginCall> calls = pluginCalls();
  for (const CallerState& state : kCallerStates) {
    // The x87 status word comes back with the caller's flags, nothing more:
    // the stack empty and no condition codes.
    const std::string expectedState = fpLine(state.x87Control, state.x87Flags, state.mxcsr);
    for (const PluginCall& call : calls) {
      SCOPED_TRACE(std::string(call.name) + " under " + state.name);
      const ProcessResult run = callIn(state, call);
      if (run.status >= 128) {
        ADD_FAILURE() << "killed by signal " << run.status - 128;
        continue;
      }
      const std::vector<std::string> lines = splitLines(run.out);
      ASSERT_FALSE(lines.empty()) << run.err;
      EXPECT_EQ(lines.back(), expectedState);
      if (call.identifier == nullptr) {
        EXPECT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(lines.size(), 3u) << run.out;
        EXPECT_EQ(lines[1], valuesLine(call.expected));
      } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind(std::string("Ornivel:") + call.identifier + ": ", 0), 0u)
            << run.err;
      }
    }
  }
}

// The entry point itself does no floating-point work: it passes the call to
// the guarded steps, creates the result and raises the error, all in the
// caller's environment. An x87 instruction or an SSE arithmetic, comparison
// or conversion there would run unguarded (a move of a value is no such
// operation); this would catch one that the compiler put there.
TEST(PluginFpState, EntryPointDoesNoFloatingPointWorkOfItsOwn) {
  const ProcessResult run = runProcess(
      {ORNIVEL_OBJDUMP, "-d", "--no-show-raw-insn", "--disassemble=mexFunction", ORNIVEL_PLUGIN});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::regex instruction(R"(^\s*[0-9a-f]+:\s+([a-z0-9]+))");
  const std::regex floatingPoint(
      R"(^(f[a-z0-9]+|v?(add|sub|mul|div|sqrt|min|max|cmp[a-z]*|u?comi|round|rcp|rsqrt)(ss|sd|ps|pd)|v?cvt[a-z0-9]+|v?(ld|st)mxcsr)$)");
  int instructions = 0;
  for (const std::string& line : splitLines(run.out)) {
    std::smatch match;
    if (!std::regex_search(line, match, instruction)) continue;
    ++instructions;
    EXPECT_FALSE(std::regex_match(match[1].str(), floatingPoint)) << line;
  }
  EXPECT_GT(instructions, 10) << run.out;
}

}  // namespace
