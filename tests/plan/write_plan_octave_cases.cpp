// Writes the plan library's numbers for a few calls as an Octave function,
// plan_octave_cases.m, so that the Octave tests check that OrnivelPlan in
// Octave gives them to the last bit.
#include <cstdio>
#include <string>
#include <vector>

#include "ornivel/plan.h"

namespace {

// Runs planForBoundary on a few fixed cases and appends each to an Octave struct array, with the
// call's inputs beside the expected results. Doubles are written with 17 significant digits, so
// that Octave reads back the same values and can compare exactly.
struct OctaveCase {
  int n;
  double limitPercent;
  double oddsPercent;
  int sampleSize;
  std::vector<std::int32_t> markedCounts;
  std::vector<double> weights;  // empty: uniform prior
};

// Gives a bracketed row such as [1 0.5], or [] for no values. The longest number %.17g prints
// takes 24 characters, so with the space and the terminating null it fits in 32.
std::string octaveRow(const std::vector<double>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%s%.17g", i > 0 ? " " : "", values[i]);
    text += number;
  }
  return text + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.m\n", argv[0]);
    return 2;
  }
  std::vector<double> humped;
  // 61 weights for N = 60, highest at k = 6 with 1 and already 0.5 at k = 5 and 7.
  for (int k = 0; k <= 60; ++k) humped.push_back(1.0 / (1.0 + (k - 6) * (k - 6)));
  const std::vector<OctaveCase> cases = {
      {10, 20, 5, 10, ornivel::everyMarkedCount(10), {}},
      {300, 5, 5, 200, ornivel::markedCountGrid(300, 31), {}},
      {60, 10, 10, 60, ornivel::everyMarkedCount(60), humped},
  };
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "function cases = plan_octave_cases ()\n"
               "  %% The plan library's numbers, written by write_plan_octave_cases.\n"
               "  cases = struct ('inputs', {}, 'p', {}, 'asn', {});\n");
  for (const OctaveCase& c : cases) {
    ornivel::BoundaryParams params;
    params.populationSize = c.n;
    params.limitPercent = c.limitPercent;
    params.oddsPercent = c.oddsPercent;
    params.priorWeights = c.weights.empty() ? nullptr : c.weights.data();
    const std::vector<ornivel::PlanPoint> points =
        ornivel::planForBoundary(params, c.sampleSize, c.markedCounts);
    std::vector<double> counts, p, asn;
    for (const ornivel::PlanPoint& point : points) {
      counts.push_back(point.markedCount);
      p.push_back(point.crossProbability);
      asn.push_back(point.averageDraws);
    }
    // The percentages go through octaveRow because std::to_string would keep only six decimals.
    std::string inputs = "{" + std::to_string(c.n) + ", " + octaveRow({c.limitPercent}) + ", " +
                         octaveRow({c.oddsPercent}) + ", " + std::to_string(c.sampleSize) + ", " +
                         octaveRow(counts);
    if (!c.weights.empty()) inputs += ", " + octaveRow(c.weights);
    inputs += "}";
    // Octave's struct() spreads a cell array over a struct array, so the inputs cell gets a second
    // pair of braces to stay one field value. The quotes transpose p and asn into columns.
    std::fprintf(out, "  cases(end + 1) = struct ('inputs', {%s}, 'p', %s', 'asn', %s');\n",
                 inputs.c_str(), octaveRow(p).c_str(), octaveRow(asn).c_str());
  }
  std::fprintf(out, "end\n");
  // A write error may surface only when the buffer is flushed here, so the exit status depends on
  // fclose.
  return std::fclose(out) == 0 ? 0 : 1;
}
