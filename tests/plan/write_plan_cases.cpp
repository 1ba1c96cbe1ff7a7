// Prints the plan characteristics the library computes for a table of small
// plans, every K of each, for an exact evaluation to compare with:
//
//   case NAME
//   plan N n
//   boundary b[1] ... b[N]
//   point K crossProbability averageDraws f[1] ... f[n]
//
// f[i] is the probability of crossing first at draw i. Numbers are printed
// with 17 significant digits, so they read back as the same doubles.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "ornivel/boundary.h"
#include "ornivel/plan.h"

namespace {

// A table entry becomes a SamplingPlan in main, which takes the entry's own boundary if it has one
// and otherwise has computeBoundary fill one from the two percentages and the prior weights.
// planPointAt is then called for each K from 0 to N, and it leaves the first-crossing
// probabilities in a buffer that main prints before the next call reuses it. The plan is given the
// boundary as a pointer, so the vector behind it has to stay alive and unmoved until the last K is
// done.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The table fills these by position, so the order of the fields matters. With a boundary given,
// the two percentages and the weights are not read.
struct PlanCase {
  std::string name;
  int populationSize;
  int sampleSize;  // 0: N
  double limitPercent;
  double oddsPercent;
  std::vector<double> weights;   // empty: uniform prior
  std::vector<double> boundary;  // given as it is instead of computed, when not empty
};

// Calls weight for k = 0 to N inclusive, one weight for each possible K: N = 30 with 1 / (1 + k)
// gives 31 values, from 1 down to 1/31.
std::vector<double> weightsFrom(int populationSize, double (*weight)(int)) {
  std::vector<double> w;
  for (int k = 0; k <= populationSize; ++k) w.push_back(weight(k));
  return w;
}

// A given boundary must hold exactly N values, because main passes it on without a length and
// prints it whole as b[1] to b[N].
std::vector<PlanCase> planCases() {
  return {
      {"uniform prior, twenty percent, odds 5", 10, 0, 20, 5, {}, {}},
      {"uniform prior, twenty percent, odds 5, n = 6", 10, 6, 20, 5, {}, {}},
      {"uniform prior, twenty percent, odds 50", 10, 0, 20, 50, {}, {}},
      {"uniform prior, N = 40, ten percent, odds 5", 40, 0, 10, 5, {}, {}},
      {"uniform prior, N = 40, ten percent, odds 5, n = 25", 40, 25, 10, 5, {}, {}},
      {"uniform prior, N = 37, thirty percent, odds 20, n = 30", 37, 30, 30, 20, {}, {}},
      {"uniform prior on ties, N = 13, half, odds 100", 13, 0, 50, 100, {}, {}},
      {"weighted prior, N = 30, falling weights",
       30,
       0,
       20,
       10,
       weightsFrom(30, [](int k) { return 1.0 / (1.0 + k); }),
       {}},
      {"weighted prior, N = 30, falling weights, n = 12",
       30,
       12,
       20,
       10,
       weightsFrom(30, [](int k) { return 1.0 / (1.0 + k); }),
       {}},
      {"weighted prior, N = 24, humped weights",
       24,
       0,
       25,
       5,
       weightsFrom(24, [](int k) { return std::exp(-0.5 * (k - 5.0) * (k - 5.0) / 4.0); }),
       {}},
      {"weighted prior, no tolerable weight",
       10,
       0,
       30,
       5,
       weightsFrom(10, [](int k) { return k <= 3 ? 0.0 : 1.0; }),
       {}},
      {"single item", 1, 0, 50, 5, {}, {}},
      {"two items", 2, 0, 50, 100, {}, {}},
      {"NaN threshold: unreachable rows", 10, 0, 30, kNaN, {}, {}},
      {"NaN threshold: unreachable rows, n = 9", 10, 9, 30, kNaN, {}, {}},
      {"negative odds: all ones", 6, 0, 50, -5, {}, {}},
      {"empty tolerable range: last row 0", 10, 0, -5, 5, {}, {}},
      {"empty excess range", 10, 0, 100, 5, {}, {}},
      {"given boundary: fractions, NaN, below 0, falling",
       8,
       0,
       0,
       0,
       {},
       {0.5, 2.5, 1.0, kNaN, 3.0, 1.5, 2.0, -1.0}},
      {"given boundary: fractions, NaN, below 0, falling, n = 3",
       8,
       3,
       0,
       0,
       {},
       {0.5, 2.5, 1.0, kNaN, 3.0, 1.5, 2.0, -1.0}},
      {"given boundary: infinities",
       5,
       0,
       0,
       0,
       {},
       {std::numeric_limits<double>::infinity(), 1, 2, -std::numeric_limits<double>::infinity(),
        2}},
  };
}

// The space comes first, so labels are printed without a trailing one.
void print(double value) { std::printf(" %.17g", value); }

}  // namespace

int main() {
  for (const PlanCase& c : planCases()) {
    ornivel::SamplingPlan plan;
    plan.populationSize = c.populationSize;
    plan.sampleSize = c.sampleSize == 0 ? c.populationSize : c.sampleSize;
    std::vector<double> boundary = c.boundary;
    if (boundary.empty()) {
      boundary.resize(static_cast<std::size_t>(c.populationSize));
      ornivel::BoundaryParams params;
      params.populationSize = c.populationSize;
      params.limitPercent = c.limitPercent;
      params.oddsPercent = c.oddsPercent;
      // Null selects the uniform prior. The empty vector is mapped to it explicitly, since its
      // data() need not be null.
      params.priorWeights = c.weights.empty() ? nullptr : c.weights.data();
      ornivel::computeBoundary(params, boundary.data());
    }
    // Taken only now, because the resize above can move the vector's storage.
    plan.boundary = boundary.data();

    std::printf("case %s\nplan %d %d\nboundary", c.name.c_str(), plan.populationSize,
                plan.sampleSize);
    // Prints all N values even when n is smaller.
    for (double b : boundary) print(b);
    std::printf("\n");
    std::vector<double> crossing(static_cast<std::size_t>(plan.sampleSize));
    for (int k = 0; k <= plan.populationSize; ++k) {
      const ornivel::PlanPoint point = ornivel::planPointAt(plan, k, crossing.data());
      std::printf("point %d", k);
      print(point.crossProbability);
      print(point.averageDraws);
      for (double f : crossing) print(f);
      std::printf("\n");
    }
  }
  return 0;
}
