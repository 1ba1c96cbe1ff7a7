// The order of the draws and the evaluation (not a test): ordering 10^6 and
// 10^7 items, reading a population file of that many ids (the duplicate
// check included) and writing the order with its ids, and the evaluation of
// findings at N = 10^5 and 10^6.
//
//   DrawOrder/N          the shuffle alone
//   PopulationFile/N     readPopulation of "INV-00000001"... one id a line
//   OrderWithIds/N       the order written as CSV with the ids
//   Evaluation/N         evaluateFindings at n = N / 10 with 1 % marked
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ornivel/boundary.h"
#include "ornivel/draw_order.h"
#include "ornivel/findings_evaluation.h"
#include "ornivel/population_file.h"
#include "ornivel/rendering/evaluation_formats.h"

namespace {

std::string idsText(std::int64_t count) {
  std::string text;
  text.reserve(static_cast<std::size_t>(count) * 13);
  char id[32];
  for (std::int64_t i = 1; i <= count; ++i) {
    std::snprintf(id, sizeof id, "INV-%08lld\n", static_cast<long long>(i));
    text += id;
  }
  return text;
}

void drawOrder(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  for (auto _ : state) {
    ornivel::drawOrder(n, 4711u, order.data());
    benchmark::DoNotOptimize(order.data());
  }
}

void populationFile(benchmark::State& state) {
  const std::string text = idsText(state.range(0));
  for (auto _ : state) {
    ornivel::PopulationResult read = ornivel::readPopulation(text, "");
    benchmark::DoNotOptimize(read.ok);
  }
}

void orderWithIds(benchmark::State& state) {
  const ornivel::PopulationResult read = ornivel::readPopulation(idsText(state.range(0)), "");
  const auto n = static_cast<std::int32_t>(read.population.size());
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  ornivel::drawOrder(n, 4711u, order.data());
  for (auto _ : state) {
    const std::string csv = ornivel_rendering::formatDrawOrder(
        ornivel_rendering::EvaluationFormat::csv, n, 4711u, &read.population, order.data());
    benchmark::DoNotOptimize(csv.data());
  }
}

void evaluation(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  ornivel::BoundaryParams params;
  params.populationSize = n;
  params.limitPercent = 2;
  params.oddsPercent = 5;
  // The evaluation reads b[n] only; a boundary of ones stands in for the
  // walk, whose cost is the boundary's benchmark.
  std::vector<double> boundary(static_cast<std::size_t>(n), 1.0);
  for (auto _ : state) {
    const ornivel::FindingsEvaluation e =
        ornivel::evaluateFindings(params, boundary.data(), n / 10, n / 1000, 0.95);
    benchmark::DoNotOptimize(e.posteriorExcess);
  }
}

}  // namespace

BENCHMARK(drawOrder)->Name("DrawOrder")->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(populationFile)
    ->Name("PopulationFile")
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(orderWithIds)
    ->Name("OrderWithIds")
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(evaluation)->Name("Evaluation")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
