// Plans over large populations: the characteristics against a seeded
// simulation of a million sampling runs, and against the same recursion
// carried out plainly in extended precision over every state, which shows
// how far the roundings of thousands of draws move the results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ornivel/boundary.h"
#include "ornivel/plan.h"

namespace {

using ornivel::PlanPoint;
using ornivel::SamplingPlan;

std::vector<double> boundaryOf(int n, double limitPercent, double oddsPercent) {
  std::vector<double> boundary(static_cast<std::size_t>(n));
  ornivel::BoundaryParams params;
  params.populationSize = n;
  params.limitPercent = limitPercent;
  params.oddsPercent = oddsPercent;
  ornivel::computeBoundary(params, boundary.data());
  return boundary;
}

// A boundary of the shape the core gives, without the cost of computing it
// for a large N: a few marked items to start with, then one more for every
// stride draws.
std::vector<double> straightBoundary(int n, double start, double stride) {
  std::vector<double> boundary(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i)
    boundary[static_cast<std::size_t>(i - 1)] = start + std::floor(i / stride);
  return boundary;
}

// splitmix64: small, fast and the same on every platform.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

struct Simulated {
  double crossProbability;
  double probabilityError;  // standard error
  double averageDraws;
  double drawsError;  // standard error
};

// runs sampling runs: draw without replacement from N items, K marked,
// until the count reaches the boundary or n items are drawn.
Simulated simulate(const SamplingPlan& plan, std::int32_t marked, int runs, std::uint64_t seed) {
  // The smallest whole count that reaches each row.
  std::vector<std::int64_t> reach(static_cast<std::size_t>(plan.sampleSize));
  for (int i = 1; i <= plan.sampleSize; ++i) {
    const double b = plan.boundary[i - 1];
    reach[static_cast<std::size_t>(i - 1)] =
        b <= 0 ? 0 : (b <= i ? static_cast<std::int64_t>(std::ceil(b)) : i + 1);
  }
  Random random{seed};
  long crossed = 0;
  double drawsSum = 0;
  double drawsSquares = 0;
  for (int run = 0; run < runs; ++run) {
    std::int64_t count = 0;
    int draws = plan.sampleSize;
    for (int i = 0; i < plan.sampleSize; ++i) {
      const double remaining = plan.populationSize - i;
      if (random.uniform() * remaining < static_cast<double>(marked - count)) ++count;
      if (count >= reach[static_cast<std::size_t>(i)]) {
        ++crossed;
        draws = i + 1;
        break;
      }
    }
    drawsSum += draws;
    drawsSquares += static_cast<double>(draws) * draws;
  }
  Simulated result;
  result.crossProbability = static_cast<double>(crossed) / runs;
  result.probabilityError =
      std::sqrt(result.crossProbability * (1 - result.crossProbability) / runs);
  result.averageDraws = drawsSum / runs;
  const double variance = drawsSquares / runs - result.averageDraws * result.averageDraws;
  result.drawsError = std::sqrt(std::max(variance, 0.0) / runs);
  return result;
}

struct SimulationCase {
  std::string name;
  std::vector<double> boundary;
  int sampleSize;
  std::vector<std::int32_t> markedCounts;
};

TEST(PlanSimulation, AMillionSamplingRunsAgree) {
  // Five standard errors (with a floor for probabilities near 0 or 1); the
  // seed is fixed, so the outcome is the same on every run.
  constexpr int kRuns = 1000000;
  constexpr double kStandardErrors = 5;
  const std::vector<SimulationCase> cases = {
      {"N = 10^4, core boundary, five percent, odds 5, n = 60",
       boundaryOf(10000, 5, 5),
       60,
       {1200, 2000, 3000}},
      {"N = 10^5, straight boundary, n = 60",
       straightBoundary(100000, 2, 25),
       60,
       {6000, 10000, 20000}},
  };
  std::uint64_t seed = 20261224;
  for (const SimulationCase& c : cases) {
    SamplingPlan plan;
    plan.populationSize = static_cast<std::int32_t>(c.boundary.size());
    plan.boundary = c.boundary.data();
    plan.sampleSize = c.sampleSize;
    std::vector<PlanPoint> points(c.markedCounts.size());
    ornivel::planCurve(plan, c.markedCounts.data(), c.markedCounts.size(), points.data());
    for (std::size_t j = 0; j < points.size(); ++j) {
      SCOPED_TRACE(c.name + ", K = " + std::to_string(c.markedCounts[j]));
      const Simulated simulated = simulate(plan, c.markedCounts[j], kRuns, ++seed);
      std::printf(
          "%s, K = %d: crossProbability %.6f (simulated %.6f +- %.6f), "
          "averageDraws %.4f (simulated %.4f +- %.4f)\n",
          c.name.c_str(), c.markedCounts[j], points[j].crossProbability, simulated.crossProbability,
          simulated.probabilityError, points[j].averageDraws, simulated.averageDraws,
          simulated.drawsError);
      EXPECT_NEAR(points[j].crossProbability, simulated.crossProbability,
                  kStandardErrors * std::max(simulated.probabilityError, 1e-5));
      EXPECT_NEAR(points[j].averageDraws, simulated.averageDraws,
                  kStandardErrors * std::max(simulated.drawsError, 1e-5));
    }
  }
}

// The recursion over every state 0..K after every draw, in extended
// precision, with no window and nothing dropped.
PlanPoint plainExtendedRecursion(const SamplingPlan& plan, std::int32_t marked) {
  using Extended = long double;
  std::vector<Extended> mass(static_cast<std::size_t>(marked) + 2, 0.0L);
  std::vector<Extended> next(mass.size(), 0.0L);
  mass[0] = 1;
  Extended crossed = 0;
  Extended crossedDraws = 0;
  for (int i = 0; i < plan.sampleSize; ++i) {
    const Extended remaining = plan.populationSize - i;
    next[0] = mass[0] * (remaining - marked) / remaining;
    for (int x = 1; x <= marked; ++x) {
      next[x] = (mass[x] * (remaining - marked + x) + mass[x - 1] * (marked - x + 1)) / remaining;
    }
    const double b = plan.boundary[i];
    for (int x = 0; x <= marked; ++x) {
      if (x >= b) {
        crossed += next[x];
        crossedDraws += next[x] * (i + 1);
        next[x] = 0;
      }
    }
    mass.swap(next);
  }
  Extended never = 0;
  for (Extended m : mass) never += m;
  PlanPoint point;
  point.markedCount = marked;
  point.crossProbability = static_cast<double>(crossed);
  point.averageDraws = static_cast<double>(crossedDraws + never * plan.sampleSize);
  return point;
}

TEST(PlanAccuracy, ThousandsOfDrawsKeepTwelveDigits) {
  const std::vector<double> boundary = boundaryOf(3000, 5, 5);
  SamplingPlan plan;
  plan.populationSize = 3000;
  plan.boundary = boundary.data();
  plan.sampleSize = 3000;
  double worst = 0;
  for (std::int32_t k : {0, 60, 120, 150, 151, 200, 400}) {
    SCOPED_TRACE(k);
    const PlanPoint point = ornivel::planPointAt(plan, k);
    const PlanPoint reference = plainExtendedRecursion(plan, k);
    for (auto quantity : {&PlanPoint::crossProbability, &PlanPoint::averageDraws}) {
      const double value = point.*quantity;
      const double expected = reference.*quantity;
      const double error =
          expected == 0 ? std::fabs(value) : std::fabs(value - expected) / expected;
      EXPECT_LE(error, 1e-12) << value << " against " << expected;
      worst = std::max(worst, error);
    }
  }
  std::printf("N = n = 3000: largest relative difference from the extended recursion %.3g\n",
              worst);
}

}  // namespace
