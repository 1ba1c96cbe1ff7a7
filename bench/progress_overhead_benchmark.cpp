// What watching costs (not a test): the boundary computed unwatched and
// watched by a progress function that never stops, side by side in one run,
// in random interleaving so that the machine's other work falls on both
// alike. The summary gives the best and the median of each and the cost of
// watching, and checks that both give the same bits.
//
//   progress_overhead_benchmark [--large] [Google Benchmark flags]
//
// Default: N = 10,000 with (5, 5) and (50, 100), 20 repetitions. --large:
// N = 1,000,000 with (5, 5) instead (about 45 s a run), 3 repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ornivel/boundary.h"
#include "ornivel/progress.h"

namespace {

// One size to be timed, with the latest boundary from each of the two ways of computing it. The
// benchmarks hold a bare pointer to it and main reads the boundaries afterwards, so it must keep
// its address and outlive the runs.
struct Case {
  std::string name;
  ornivel::BoundaryParams params;
  std::vector<double> unwatched;
  std::vector<double> watched;
  long long calls = 0;  // of the progress function, over all watched runs
  long long runs = 0;
};

// Counts one call through userData, which must point to a long long, and lets the computation go
// on.
ornivel::ProgressAnswer carryOn(void* userData, double) {
  ++*static_cast<long long*>(userData);
  return ornivel::ProgressAnswer::carryOn;
}

void timeUnwatched(benchmark::State& state, Case* c) {
  // Filling the vector before the loop keeps the allocation out of the timing. The last values
  // stay in the case for main to compare.
  c->unwatched.assign(static_cast<std::size_t>(c->params.populationSize), 0.0);
  for (auto _ : state) {
    ornivel::computeBoundary(c->params, c->unwatched.data());
    benchmark::ClobberMemory();
  }
}

void timeWatched(benchmark::State& state, Case* c) {
  c->watched.assign(static_cast<std::size_t>(c->params.populationSize), 0.0);
  ornivel::ProgressControl control;
  control.report = carryOn;
  control.userData = &c->calls;
  for (auto _ : state) {
    if (ornivel::computeBoundary(c->params, c->watched.data(), control) !=
        ornivel::Outcome::completed) {
      state.SkipWithError("stopped");
    }
    // Trial runs made to settle the iteration count are counted here as they are in calls, so
    // calls divided by runs remains a true average.
    ++c->runs;
    benchmark::ClobberMemory();
  }
}

// Prints as the console reporter does and also keeps the time of each repetition in seconds, under
// the name given at registration.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the library also reports aggregates such as the mean, which would pass
      // for further samples here. Runs that ended in an error are left out too.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // The adjusted time is per iteration in the run's own unit: 12.5 ms divided by the
      // multiplier 1000 is stored as 0.0125.
      seconds_[run.run_name.function_name].push_back(
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
    }
  }
  // Gives an ascending copy, so that front() is the best time, or an empty vector for a name that
  // has no recorded run.
  std::vector<double> sorted(const std::string& name) const {
    auto found = seconds_.find(name);
    if (found == seconds_.end()) return {};
    std::vector<double> times = found->second;
    std::sort(times.begin(), times.end());
    return times;
  }

 private:
  std::map<std::string, std::vector<double>> seconds_;
};

// Expects ascending times. For 1, 2, 4, 9 half is 2, and the result is (2 + 4) / 2 = 3.
double median(const std::vector<double>& times) {
  if (times.empty()) return 0.0;
  const std::size_t half = times.size() / 2;
  return times.size() % 2 == 1 ? times[half] : (times[half - 1] + times[half]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool large = false;
  std::vector<char*> args;
  for (int a = 0; a < argc; ++a) {
    // Taken out here because the library does not know this flag and the check for unrecognized
    // arguments would end the program.
    if (std::strcmp(argv[a], "--large") == 0) {
      large = true;
    } else {
      args.push_back(argv[a]);
    }
  }
  std::string repetitions = large ? "--benchmark_repetitions=3" : "--benchmark_repetitions=20";
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  // Placed right after the program name, ahead of the caller's flags, so that a repetition count
  // given on the command line is parsed later and wins. Both strings must live on while args
  // points into them.
  args.insert(args.begin() + 1, &repetitions[0]);
  args.insert(args.begin() + 2, &interleaving[0]);
  int argCount = static_cast<int>(args.size());
  benchmark::Initialize(&argCount, args.data());
  if (benchmark::ReportUnrecognizedArguments(argCount, args.data())) return 1;

  struct Size {
    int n;
    double limitPercent, oddsPercent;
  };
  const std::vector<Size> sizes = large ? std::vector<Size>{{1000000, 5, 5}}
                                        : std::vector<Size>{{10000, 5, 5}, {10000, 50, 100}};
  std::vector<std::unique_ptr<Case>> cases;
  for (const Size& size : sizes) {
    auto c = std::make_unique<Case>();
    char name[64];
    std::snprintf(name, sizeof name, "N=%d/limit=%g/odds=%g", size.n, size.limitPercent,
                  size.oddsPercent);
    c->name = name;
    c->params.populationSize = size.n;
    c->params.limitPercent = size.limitPercent;
    c->params.oddsPercent = size.oddsPercent;
    benchmark::RegisterBenchmark((c->name + "/unwatched").c_str(), timeUnwatched, c.get())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((c->name + "/watched").c_str(), timeWatched, c.get())
        ->Unit(benchmark::kMillisecond);
    // Moving the unique_ptr leaves the Case where it is on the heap, so the pointers registered
    // above stay valid.
    cases.push_back(std::move(c));
  }

  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%-28s %5s %12s %12s %8s %12s %12s %8s %10s  %s\n", "case", "reps", "unwatched",
              "watched", "best", "unwatched", "watched", "median", "calls/run", "bits");
  std::printf("%-28s %5s %12s %12s %8s %12s %12s %8s\n", "", "", "best ms", "best ms", "cost",
              "median ms", "median ms", "cost");
  for (const auto& c : cases) {
    const std::vector<double> plain = reporter.sorted(c->name + "/unwatched");
    const std::vector<double> watched = reporter.sorted(c->name + "/watched");
    // A benchmark filter may leave out either half of a case; without both there is nothing to
    // compare, and front() needs a time.
    if (plain.empty() || watched.empty()) continue;
    // Comparing bytes is stricter than comparing values: 0.0 and -0.0 would count as different.
    const bool same = c->unwatched.size() == c->watched.size() &&
                      std::memcmp(c->unwatched.data(), c->watched.data(),
                                  c->watched.size() * sizeof(double)) == 0;
    // The cost is the watched time over the unwatched, less one: 105 ms against 100 ms prints
    // +5.00%. Noise can make it negative.
    std::printf(
        "%-28s %5zu %12.2f %12.2f %+7.2f%% %12.2f %12.2f %+7.2f%% %10.1f  %s\n", c->name.c_str(),
        watched.size(), plain.front() * 1e3, watched.front() * 1e3,
        (watched.front() / plain.front() - 1) * 100, median(plain) * 1e3, median(watched) * 1e3,
        (median(watched) / median(plain) - 1) * 100,
        static_cast<double>(c->calls) / static_cast<double>(std::max<long long>(c->runs, 1)),
        same ? "identical" : "DIFFERENT");
  }
  return 0;
}
