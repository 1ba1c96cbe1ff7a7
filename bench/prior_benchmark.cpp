// The priors benchmark (not a test): making the prior weights of N items,
// the solve for beta or m included, at a limit of 5 % (and 50 % for the
// solve whose cost grows with c).
//
//   Prior/<method>/N   sample(2, 120), beta-binomial(0.5, 0.5), impartial,
//                      excess(0.3) at 5 % and 50 %, expected(0.01, 0.95)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ornivel/prior.h"

namespace {

struct Case {
  const char* name;
  double limitPercent;
  ornivel::PriorMethod method;
  std::vector<double> parameters;
};

const Case kCases[] = {
    {"sample(2,120)", 5, ornivel::PriorMethod::sample, {2, 120}},
    {"beta-binomial(0.5,0.5)", 5, ornivel::PriorMethod::betaBinomial, {0.5, 0.5}},
    {"impartial", 5, ornivel::PriorMethod::impartial, {}},
    {"excess(0.3),limit50", 50, ornivel::PriorMethod::excess, {0.3}},
    {"expected(0.01,0.95)", 5, ornivel::PriorMethod::expected, {0.01, 0.95}},
};

void makePrior(benchmark::State& state, const Case& c) {
  ornivel::PriorRequest request;
  request.populationSize = static_cast<std::int32_t>(state.range(0));
  request.limitPercent = c.limitPercent;
  request.method = c.method;
  request.parameterCount = static_cast<int>(c.parameters.size());
  for (std::size_t i = 0; i < c.parameters.size(); ++i) request.parameters[i] = c.parameters[i];
  for (auto _ : state) {
    ornivel::PriorResult result = ornivel::makePrior(request);
    if (result.fault != ornivel::PriorFault::none) {
      state.SkipWithError(result.problem.c_str());
      return;
    }
    benchmark::DoNotOptimize(result.weights.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("Prior/") + c.name).c_str(), makePrior, c)
        ->Arg(1000000)
        ->Arg(10000000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
