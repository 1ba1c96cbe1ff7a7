// The plan characteristics benchmark (not a test): the operating
// characteristic and average sample number at 101 values of K, for the
// boundary of N items at five percent and odds 5, with sampling up to N.
//
//   OcCurve/N/threads         101 K evenly from 0 to N (the full curve)
//   OcCurveNearSplit/N/threads 101 K evenly from 0 to 2c: where the curve
//                              rises, every K runs to n and the windows are
//                              widest, the costliest curve of this plan
//
// threads 0 means one per processor. The boundary is computed once per N,
// outside the timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

#include "ornivel/boundary.h"
#include "ornivel/plan.h"

namespace {

constexpr double kLimitPercent = 5;
constexpr double kOddsPercent = 5;

const std::vector<double>& boundaryFor(std::int32_t n) {
  static std::map<std::int32_t, std::vector<double>> boundaries;
  std::vector<double>& boundary = boundaries[n];
  if (boundary.empty()) {
    boundary.resize(static_cast<std::size_t>(n));
    ornivel::BoundaryParams params;
    params.populationSize = n;
    params.limitPercent = kLimitPercent;
    params.oddsPercent = kOddsPercent;
    ornivel::computeBoundary(params, boundary.data());
  }
  return boundary;
}

void runCurve(benchmark::State& state, const std::vector<std::int32_t>& counts) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const auto threads = static_cast<unsigned>(state.range(1));
  const std::vector<double>& boundary = boundaryFor(n);
  ornivel::SamplingPlan plan;
  plan.populationSize = n;
  plan.boundary = boundary.data();
  plan.sampleSize = n;
  std::vector<ornivel::PlanPoint> points(counts.size());
  for (auto _ : state) {
    ornivel::planCurve(plan, counts.data(), counts.size(), points.data(), threads);
    benchmark::DoNotOptimize(points.data());
  }
  state.counters["K"] = static_cast<double>(counts.size());
}

void OcCurve(benchmark::State& state) {
  runCurve(state, ornivel::markedCountGrid(static_cast<std::int32_t>(state.range(0)), 101));
}

void OcCurveNearSplit(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const std::int32_t split = static_cast<std::int32_t>(n * kLimitPercent / 100);
  std::vector<std::int32_t> counts;
  for (std::int32_t j = 0; j <= 100; ++j) counts.push_back(2 * split * j / 100);
  runCurve(state, counts);
}

void curveArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"N", "threads"});
  for (std::int64_t n : {10000, 100000}) {
    benchmark->Args({n, 1});
    benchmark->Args({n, 0});
  }
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
}

BENCHMARK(OcCurve)->Apply(curveArguments);
BENCHMARK(OcCurveNearSplit)->Apply(curveArguments);

}  // namespace

BENCHMARK_MAIN();
