// Reading numbers, prior weights and the command line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "arguments.h"
#include "number_parsing.h"
#include "same_bits.h"

namespace {

using ornivel_cli::parseArguments;
using ornivel_cli::parseNumber;
using ornivel_cli::parseWeights;

using ornivel_reference::sameBits;

std::string printed17(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Doubles whose decimal forms are easy to misread: not exactly representable,
// the extremes, subnormals, and the neighbours of a power of two.
TEST(ParseNumber, EveryDoubleRoundTrips) {
  const double awkward[] = {0.1,
                            2.8,
                            1.2,
                            1.0 / 3.0,
                            5e-324,
                            2.2250738585072009e-308,
                            2.2250738585072014e-308,
                            1.7976931348623157e308,
                            9007199254740993.0,
                            std::nextafter(1.0, 2.0),
                            std::nextafter(1.0, 0.0),
                            -123.456e-7,
                            -0.0};
  for (const double value : awkward) {
    for (const std::string& text : {ornivel_cli::shortestText(value), printed17(value)}) {
      const ornivel_cli::NumberResult parsed = parseNumber(text);
      ASSERT_TRUE(parsed.ok) << text << ": " << parsed.problem;
      EXPECT_TRUE(sameBits(parsed.value, value)) << text;
    }
  }
}

TEST(ParseNumber, WrittenForms) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    const char* text;
    double value;
  } cases[] = {{"-0", -0.0},         {"+0", 0.0},   {"0.1", 0.1},    {"1e-400", 0.0},
               {"4.9e-324", 5e-324}, {"inf", kInf}, {"-inf", -kInf}, {"Infinity", kInf},
               {"+2.5", 2.5},        {".5", 0.5},   {"5.", 5.0},     {"1E3", 1000.0}};
  for (const auto& c : cases) {
    const ornivel_cli::NumberResult parsed = parseNumber(c.text);
    ASSERT_TRUE(parsed.ok) << c.text << ": " << parsed.problem;
    EXPECT_TRUE(sameBits(parsed.value, c.value)) << c.text;
  }
  for (const char* text : {"nan", "NaN", "-nan"}) {
    const ornivel_cli::NumberResult parsed = parseNumber(text);
    ASSERT_TRUE(parsed.ok) << text;
    EXPECT_TRUE(std::isnan(parsed.value)) << text;
  }
}

TEST(ParseNumber, RejectsWhatIsNotOneDecimalNumber) {
  const struct {
    std::string text;
    const char* problem;
  } cases[] = {{"", "empty"},
               {" 1", "white space"},
               {"1\n", "white space"},
               {"1.5x", "not a number"},
               {"1,5", "not a number"},
               {"1e", "not a number"},
               {".", "not a number"},
               {"--1", "not a number"},
               {"five", "not a number"},
               {std::string("1\0"
                            "2",
                            3),
                "not a number"},
               {"0x1p3", "hexadecimal"},
               {"-0X10", "hexadecimal"},
               {"1e999", "beyond the range"},
               {"-1.8e308", "beyond the range"}};
  for (const auto& c : cases) {
    const ornivel_cli::NumberResult parsed = parseNumber(c.text);
    EXPECT_FALSE(parsed.ok) << c.text;
    EXPECT_NE(parsed.problem.find(c.problem), std::string::npos)
        << c.text << ": " << parsed.problem;
  }
}

TEST(ParseWeights, Separators) {
  const std::vector<double> expected = {1, 0.5, 3};
  for (const char* text : {"1 0.5 3", "1,0.5,3", "1, 0.5,\n3", "1\t0.5\r\n3\n", "1,0.5,3,",
                           "\n\n  1\n0.5\n3\n\n", "1 ,0.5 , 3"}) {
    const ornivel_cli::WeightsResult read = parseWeights(text);
    ASSERT_TRUE(read.ok) << text << ": " << read.problem;
    EXPECT_EQ(read.values, expected) << text;
  }
  EXPECT_TRUE(parseWeights("").ok);  // the count is checked against N elsewhere
  EXPECT_TRUE(parseWeights("").values.empty());
}

TEST(ParseWeights, KeepsEveryBit) {
  const ornivel_cli::WeightsResult read = parseWeights("-0 5e-324 nan -inf 0.1");
  ASSERT_TRUE(read.ok) << read.problem;
  ASSERT_EQ(read.values.size(), 5u);
  EXPECT_TRUE(sameBits(read.values[0], -0.0));
  EXPECT_TRUE(sameBits(read.values[1], 5e-324));
  EXPECT_TRUE(std::isnan(read.values[2]));
  EXPECT_TRUE(sameBits(read.values[3], -std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(sameBits(read.values[4], 0.1));
}

TEST(ParseWeights, RejectsGarbageWithItsPosition) {
  const struct {
    const char* text;
    const char* where;
  } cases[] = {{"1 2\n3 abc 5", "line 2, column 3: value 4 'abc' is not a number"},
               {",1", "line 1, column 1: empty value"},
               {"1,,2", "line 1, column 3: empty value before ',' (value 2)"},
               {"1,\n ,2", "line 2, column 2: empty value"},
               {"1;2", "line 1, column 1: value 1 '1;2' is not a number"},
               {"0 0x1p-2", "line 1, column 3: value 2 '0x1p-2' is hexadecimal"},
               {"1\n\n1e400", "line 3, column 1: value 2 '1e400' is beyond the range"}};
  for (const auto& c : cases) {
    const ornivel_cli::WeightsResult read = parseWeights(c.text);
    EXPECT_FALSE(read.ok) << c.text;
    EXPECT_NE(read.problem.find(c.where), std::string::npos) << c.text << ": " << read.problem;
  }
}

TEST(ParseArguments, NegativeValuesOptionsAnywhereAndDoubleDash) {
  using ornivel_cli::OutputFormat;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    std::vector<std::string> args;
    std::int32_t n;
    double limitPercent;
    double oddsPercent;
    OutputFormat format;
    const char* weightsPath;  // null: uniform prior
  } cases[] = {
      {{"6", "50", "-5"}, 6, 50, -5, OutputFormat::table, nullptr},
      {{"10", "-5", "-inf"}, 10, -5, -kInf, OutputFormat::table, nullptr},
      {{"+10", "-.5", "-0"}, 10, -0.5, -0.0, OutputFormat::table, nullptr},
      {{"--format", "values", "--", "6", "50", "-5"}, 6, 50, -5, OutputFormat::values, nullptr},
      {{"6", "50", "5", "--format=json", "--weights", "-"}, 6, 50, 5, OutputFormat::json, "-"},
      {{"--weights=w.txt", "6", "--format", "csv", "50", "5"},
       6,
       50,
       5,
       OutputFormat::csv,
       "w.txt"},
  };
  for (const auto& c : cases) {
    const ornivel_cli::ArgumentsResult parsed = parseArguments(c.args);
    const std::string shown = ::testing::PrintToString(c.args);
    ASSERT_TRUE(parsed.ok) << shown << ": " << parsed.problem;
    EXPECT_EQ(parsed.options.action, ornivel_cli::Action::compute) << shown;
    EXPECT_EQ(parsed.options.populationSize, c.n) << shown;
    EXPECT_TRUE(sameBits(parsed.options.limitPercent, c.limitPercent)) << shown;
    EXPECT_TRUE(sameBits(parsed.options.oddsPercent, c.oddsPercent)) << shown;
    EXPECT_EQ(parsed.options.format, c.format) << shown;
    EXPECT_EQ(parsed.options.weighted, c.weightsPath != nullptr) << shown;
    if (c.weightsPath != nullptr) {
      EXPECT_EQ(parsed.options.weightsPath, c.weightsPath) << shown;
    }
  }
  // "-5x" starts like a number: a malformed ODDS, not an unknown option.
  const ornivel_cli::ArgumentsResult malformed = parseArguments({"6", "50", "-5x"});
  EXPECT_FALSE(malformed.ok);
  EXPECT_NE(malformed.problem.find("ODDS"), std::string::npos) << malformed.problem;
}

TEST(ParseArguments, HelpAndVersionWinOverWhatFollows) {
  EXPECT_EQ(parseArguments({"--help", "x"}).options.action, ornivel_cli::Action::help);
  EXPECT_EQ(parseArguments({"6", "-h"}).options.action, ornivel_cli::Action::help);
  EXPECT_EQ(parseArguments({"--version", "--bogus"}).options.action, ornivel_cli::Action::version);
  // After "--" they are values.
  EXPECT_FALSE(parseArguments({"--", "--help"}).ok);
}

TEST(ParseArguments, SplitCountIsTheComputationsOwn) {
  const ornivel_cli::ArgumentsResult parsed = parseArguments({"250", "2.8", "5"});
  ASSERT_TRUE(parsed.ok) << parsed.problem;
  EXPECT_EQ(parsed.options.populationSize, 250);
  EXPECT_EQ(parsed.options.splitCount, 7);  // the product in double alone floors to 6
}

}  // namespace
