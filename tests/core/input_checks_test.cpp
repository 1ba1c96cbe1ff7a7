// What the front ends let through to the computation, and what they stop.
#include "ornivel/input_checks.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using ornivel::InputFault;
using ornivel::PopulationRounding;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(InputChecks, Population) {
  struct Case {
    double value;
    PopulationRounding rounding;
    InputFault fault;
    std::int32_t n;
  };
  const Case cases[] = {
      {10.9, PopulationRounding::truncate, InputFault::none, 10},
      {10.9, PopulationRounding::requireWhole, InputFault::populationNotWhole, 0},
      {1, PopulationRounding::requireWhole, InputFault::none, 1},
      {-0.5, PopulationRounding::truncate, InputFault::populationBelowOne, 0},
      {0.99, PopulationRounding::truncate, InputFault::populationBelowOne, 0},
      {-3, PopulationRounding::requireWhole, InputFault::populationBelowOne, 0},
      {2147483647.0, PopulationRounding::requireWhole, InputFault::none, 2147483647},
      {2147483647.5, PopulationRounding::truncate, InputFault::none, 2147483647},
      {2147483648.0, PopulationRounding::truncate, InputFault::populationTooLarge, 0},
      {kNaN, PopulationRounding::truncate, InputFault::populationNotFinite, 0},
      {-kInf, PopulationRounding::truncate, InputFault::populationNotFinite, 0},
  };
  for (const Case& c : cases) {
    std::int32_t n = 0;
    EXPECT_EQ(ornivel::checkPopulation(c.value, c.rounding, &n), c.fault) << c.value;
    EXPECT_EQ(n, c.n) << c.value;
  }
}

TEST(InputChecks, SplitCountBetweenMinusOneAndN) {
  struct Case {
    std::int32_t n;
    double limitPercent;
    bool ok;
  };
  // For N = 10 the defined range of limitPercent is -10 up to, not including, 110.
  const Case cases[] = {{10, -10, true},    {10, -10.000001, false}, {10, 109.999, true},
                        {10, 110, false},   {10, kNaN, false},       {10, kInf, false},
                        {10, -kInf, false}, {250, 2.8, true},        {1, 199.99, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(ornivel::checkSplitCount(c.n, c.limitPercent) == InputFault::none, c.ok)
        << c.n << " at " << c.limitPercent;
  }
  EXPECT_EQ(ornivel::splitCountOf(10, -10), -1);
  EXPECT_EQ(ornivel::splitCountOf(10, 109.999), 10);
  EXPECT_EQ(ornivel::splitCountOf(250, 2.8), 7);
}

TEST(InputChecks, WeightCount) {
  EXPECT_EQ(ornivel::checkWeightCount(10, 10), InputFault::tooFewWeights);
  EXPECT_EQ(ornivel::checkWeightCount(10, 11), InputFault::none);
  EXPECT_EQ(ornivel::checkWeightCount(10, 50), InputFault::none);
  EXPECT_EQ(ornivel::checkWeightCount(2147483647, 2147483647), InputFault::tooFewWeights);
}

}  // namespace
