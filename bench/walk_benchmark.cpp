// Time of the posterior walk: the literal walk, the band walk (the one the
// core ships), and a plain serial chain of extended additions as long as the
// band walk's running sums (the machine's limit for it), on the same
// uniform-prior starts.
//
//   walk_benchmark [--large] [Google Benchmark flags]
//
// --large adds N = 100,000 (the literal walk alone takes most of a minute).
// After the runs a table gives, per case, the best time of each over the
// repetitions (--benchmark_repetitions), literal / band and band /
// limit for the best and for the median times, and whether the two walks
// agreed bit for bit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "band_walk.h"
#include "literal_walk.h"
#include "posterior_walk.h"
#include "same_bits.h"
#include "walk_start.h"

namespace {

using ornivel::Extended;

// Counts the additions into the running sums; built only into this program.
struct CountingHooks : ornivel::BandWalkHooks {
  std::int64_t added = 0;
  void addedEntries(std::ptrdiff_t count) { added += count; }
};

struct WalkOutput {
  std::vector<double> boundary;
  std::vector<Extended> table;
};

struct Case {
  int n;
  double limitPercent;
  double oddsPercent;
  std::string name;
  ornivel_reference::WalkInput input;
  std::int64_t additions = 0;
  WalkOutput literal;
  WalkOutput band;
};

using Walk = void (*)(const ornivel::WalkStart&, Extended*, double*);

void timeWalk(benchmark::State& state, Case* c, Walk walk, WalkOutput* output) {
  std::vector<Extended> table(c->input.table.size());
  std::vector<double> boundary(c->input.table.size() - 2);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(c->input.table.begin(), c->input.table.end(), table.begin());
    state.ResumeTiming();
    walk(c->input.start, table.data(), boundary.data());
    benchmark::ClobberMemory();
  }
  *output = {boundary, table};
}

// A serial chain: every addition waits for the one before. Four additions a
// round keep the loop's own instructions out of the measurement.
__attribute__((noinline)) Extended additionChain(std::int64_t count, Extended addend) {
  Extended sum = 0.0L;
  std::int64_t j = 0;
  for (; j + 4 <= count; j += 4) {
    sum += addend;
    sum += addend;
    sum += addend;
    sum += addend;
  }
  for (; j < count; ++j) sum += addend;
  return sum;
}

void timeLimit(benchmark::State& state, const Case* c) {
  Extended addend = 0x1p-40L;
  benchmark::DoNotOptimize(addend);
  for (auto _ : state) {
    Extended sum = additionChain(c->additions, addend);
    benchmark::DoNotOptimize(sum);
  }
}

bool walksAgree(const WalkOutput& a, const WalkOutput& b) {
  return ornivel_reference::sameBits(a.boundary, b.boundary) &&
         ornivel_reference::sameBits(a.table, b.table);
}

// The console output as usual, and every repetition's time kept by name.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      seconds_[run.run_name.function_name].push_back(
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
    }
  }

  // Best and median over the repetitions; 0 when the benchmark did not run.
  double best(const std::string& name) const {
    const std::vector<double> times = sorted(name);
    return times.empty() ? 0.0 : times.front();
  }
  double median(const std::string& name) const {
    const std::vector<double> times = sorted(name);
    if (times.empty()) return 0.0;
    const std::size_t half = times.size() / 2;
    return times.size() % 2 == 1 ? times[half] : (times[half - 1] + times[half]) / 2;
  }
  std::size_t repetitions(const std::string& name) const { return sorted(name).size(); }

 private:
  std::vector<double> sorted(const std::string& name) const {
    auto found = seconds_.find(name);
    if (found == seconds_.end()) return {};
    std::vector<double> times = found->second;
    std::sort(times.begin(), times.end());
    return times;
  }

  std::map<std::string, std::vector<double>> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  bool large = false;
  std::vector<char*> args;
  for (int a = 0; a < argc; ++a) {
    if (std::strcmp(argv[a], "--large") == 0) {
      large = true;
    } else {
      args.push_back(argv[a]);
    }
  }
  int argCount = static_cast<int>(args.size());
  benchmark::Initialize(&argCount, args.data());
  if (benchmark::ReportUnrecognizedArguments(argCount, args.data())) return 1;

  std::vector<int> sizes = {1000, 10000, 30000};
  if (large) sizes.push_back(100000);
  const double parameters[][2] = {{5, 5}, {50, 100}};

  std::vector<std::unique_ptr<Case>> cases;
  for (int n : sizes) {
    for (const auto& p : parameters) {
      auto c = std::make_unique<Case>();
      c->n = n;
      c->limitPercent = p[0];
      c->oddsPercent = p[1];
      c->name = "N=" + std::to_string(n) + "/limit=" + std::to_string(static_cast<int>(p[0])) +
                "/odds=" + std::to_string(static_cast<int>(p[1]));
      c->input = ornivel_reference::priorWalkInput(n, p[0], p[1], {});
      {
        CountingHooks counter;
        std::vector<Extended> table = c->input.table;
        std::vector<double> boundary(table.size() - 2);
        ornivel::walkBand(c->input.start, table.data(), boundary.data(), counter);
        c->additions = counter.added;
      }
      Case* raw = c.get();
      benchmark::RegisterBenchmark((c->name + "/literal").c_str(), timeWalk, raw,
                                   &ornivel_reference::literalWalk, &raw->literal)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((c->name + "/band").c_str(), timeWalk, raw,
                                   &ornivel::walkPosterior, &raw->band)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((c->name + "/limit").c_str(), timeLimit, raw)
          ->Unit(benchmark::kMillisecond);
      cases.push_back(std::move(c));
    }
  }

  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // Ratios of the best repetitions (interference from other work only adds
  // time) and, after them, of the medians.
  std::printf("\nbest of the repetitions (ms); ratios of the best, then of the medians\n");
  std::printf("%-26s %4s %11s %10s %10s %12s %8s %8s %8s %8s %s\n", "case", "reps", "literal",
              "band", "limit", "additions", "lit/band", "band/lim", "median", "median", "bits");
  for (const auto& c : cases) {
    const std::string literal = c->name + "/literal";
    const std::string band = c->name + "/band";
    const std::string limit = c->name + "/limit";
    if (reporter.best(literal) == 0 || reporter.best(band) == 0 || reporter.best(limit) == 0) {
      continue;
    }
    std::printf("%-26s %4zu %11.2f %10.2f %10.2f %12lld %8.2f %8.2f %8.2f %8.2f %s\n",
                c->name.c_str(), reporter.repetitions(band), reporter.best(literal) * 1e3,
                reporter.best(band) * 1e3, reporter.best(limit) * 1e3,
                static_cast<long long>(c->additions), reporter.best(literal) / reporter.best(band),
                reporter.best(band) / reporter.best(limit),
                reporter.median(literal) / reporter.median(band),
                reporter.median(band) / reporter.median(limit),
                walksAgree(c->literal, c->band) ? "identical" : "DIFFERENT");
  }
  return 0;
}
