// Calls share nothing: many at once, from several threads, give exactly the
// vectors one call at a time gives.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "library_boundary.h"
#include "model_vectors.h"
#include "ornivel/boundary.h"

namespace {

// The weights live beside the parameters, whose own weights pointer stays null; compute passes the
// vector instead.
struct Call {
  ornivel::BoundaryParams params;
  std::vector<double> weights;
};

std::vector<double> compute(const Call& call) {
  return ornivel_test::libraryBoundary(call.params.populationSize, call.params.limitPercent,
                                       call.params.oddsPercent, call.weights);
}

std::vector<Call> mixedCalls() {
  std::vector<Call> calls;
  for (const ornivel_test::VectorCase& c : ornivel_test::vectorCases()) {
    calls.push_back({{c.n, c.limitPercent, c.oddsPercent, nullptr}, c.weights});
  }
  // Some longer walks, so that threads really overlap.
  const double limits[] = {2, 5, 20, 50};
  // Four sizes, four limits and two kinds of weights add 32 calls.
  for (int n = 200; n <= 500; n += 100) {
    for (double limit : limits) {
      calls.push_back({{n, limit, 5, nullptr}, {}});
      calls.push_back({{n, limit, 100, nullptr}, std::vector<double>(n + 1, 0.5)});
    }
  }
  return calls;
}

TEST(ConcurrentCalls, MatchSerialResults) {
  const std::vector<Call> calls = mixedCalls();
  std::vector<std::vector<double>> serial;
  // The reference results are complete before the first thread starts.
  for (const Call& call : calls) serial.push_back(compute(call));

  constexpr int kThreads = 8;
  constexpr int kRounds = 3;
  // The outer vector gets its full size here and each thread writes only to its own element, so no
  // lock is needed.
  std::vector<std::vector<std::vector<double>>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t; the references
    // stay valid until the joins below.
    threads.emplace_back([&calls, &seen, t] {
      // Each thread walks the calls from a different starting point.
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t j = 0; j < calls.size(); ++j) {
          // Thread 3, for example, begins at call 21 and wraps round at the end.
          const std::size_t index = (j + static_cast<std::size_t>(t) * 7) % calls.size();
          std::vector<double> result = compute(calls[index]);
          // Earlier rounds only add overlap; the results of the last one are compared.
          if (round == kRounds - 1) {
            if (seen[t].empty()) seen[t].resize(calls.size());
            seen[t][index] = std::move(result);
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(seen[t][i], serial[i]) << "thread " << t << ", call " << i;
    }
  }
}

}  // namespace
