// Writes priors for check_prior_exact.py to hold to exact values, one JSON
// object per line: the inputs, the alpha and beta found, the weights, and
// for the solves the free parameter. Besides the shipped computation it
// writes two that are wrong on purpose, which the check must catch: a
// recursion with N - K + beta in place of N - K - 1 + beta, and solves
// stopped after 40 halvings (a coarser tolerance).
//
//   write_prior_cases small|large
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "beta_binomial_weights.h"
#include "ornivel/fp_environment.h"
#include "ornivel/prior.h"
#include "prior_solve.h"

namespace {

using ornivel::Extended;

// The shipped recursion but for one term of the denominator.
void fillWithWrongRecursion(std::int32_t n, double alphaValue, double betaValue, double* weights) {
  // Both are widened before the loops so that each factor below is formed in Extended, not in
  // double.
  const Extended alpha = alphaValue;
  const Extended beta = betaValue;
  // The start comes from the library's own function, so the ratio between neighbours is what
  // differs from the shipped weights.
  const std::int64_t start = ornivel::recursionStart(n, alphaValue, betaValue);
  weights[start] = 1.0;
  Extended weight = 1.0L;
  for (std::int64_t k = start; k < n; ++k) {
    // The step from k to k + 1. For N = 20, alpha = 1, beta = 19 and k = 0 it gives 20 / 39 =
    // 0.513, where the right denominator gives 20 / 38 = 0.526.
    weight = weight * ((static_cast<Extended>(n - k) * (static_cast<Extended>(k) + alpha)) /
                       (static_cast<Extended>(k + 1) * (static_cast<Extended>(n - k) + beta)));
    // Only the stored copy is rounded to double; the running weight keeps its precision for the
    // next step.
    weights[k + 1] = ornivel::storedAsDouble(weight);
  }
  // The downward pass leaves from the same start, so the running weight must go back to the value
  // stored there.
  weight = 1.0L;
  // The signed index lets the loop end at -1; with start at 0 it does not run. The ratio is the
  // upward one turned over, with the same wrong term.
  for (std::int64_t k = start - 1; k >= 0; --k) {
    weight = weight * ((static_cast<Extended>(k + 1) * (static_cast<Extended>(n - k) + beta)) /
                       (static_cast<Extended>(n - k) * (static_cast<Extended>(k) + alpha)));
    weights[k] = ornivel::storedAsDouble(weight);
  }
}

void writeLine(const char* kind, const char* name, std::int32_t n, std::int32_t c, double alpha,
               double beta, const std::string& extra, const std::vector<double>& weights) {
  // The name goes between the quotes as it is, so it must hold no quote or backslash. The extra
  // text follows beta directly and must be empty or begin with a comma.
  std::string line = std::string("{\"kind\":\"") + kind + "\",\"name\":\"" + name +
                     "\",\"N\":" + std::to_string(n) + ",\"c\":" + std::to_string(c) +
                     ",\"alpha\":" + ornivel::priorNumberText(alpha) +
                     ",\"beta\":" + ornivel::priorNumberText(beta) + extra + ",\"weights\":[";
  for (std::size_t k = 0; k < weights.size(); ++k) {
    if (k > 0) line += ',';
    line += ornivel::priorNumberText(weights[k]);
  }
  line += "]}\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

struct Case {
  const char* name;
  std::int32_t n;
  double limitPercent;
  ornivel::PriorMethod method;
  std::vector<double> parameters;
};

// Writes the shipped line, then the wrong recursion's, then a coarse line if the method has a
// solve. A refused prior ends the program with status 1; its message goes to stderr, which keeps
// stdout to JSON lines.
void writePrior(const Case& c) {
  ornivel::PriorRequest request;
  request.populationSize = c.n;
  request.limitPercent = c.limitPercent;
  request.method = c.method;
  request.parameterCount = static_cast<int>(c.parameters.size());
  // The copy has no bound of its own: a case may list no more parameters than the request has room
  // for. The tables below use at most three.
  for (std::size_t i = 0; i < c.parameters.size(); ++i) request.parameters[i] = c.parameters[i];
  const ornivel::PriorResult prior = ornivel::makePrior(request);
  if (prior.fault != ornivel::PriorFault::none) {
    std::fprintf(stderr, "%s: refused: %s\n", c.name, prior.problem.c_str());
    std::exit(1);
  }
  const ornivel::PriorDescription& d = prior.description;
  std::string extra = ",\"method\":\"" + std::string(ornivel::priorMethodName(c.method)) + "\"";
  extra += ",\"parameters\":[";
  for (std::size_t i = 0; i < c.parameters.size(); ++i) {
    extra += (i > 0 ? "," : "") + ornivel::priorNumberText(c.parameters[i]);
  }
  extra += "]";
  writeLine("shipped", c.name, c.n, d.splitCount, d.alpha, d.beta, extra, prior.weights);
  // One entry for each K from 0 to N, as the fill writes both ends. Widening before the addition
  // keeps N + 1 from overflowing 32 bits.
  std::vector<double> wrong(static_cast<std::size_t>(c.n) + 1);
  ornivel::runInStandardFpEnvironment(
      [&] { fillWithWrongRecursion(c.n, d.alpha, d.beta, wrong.data()); });
  writeLine("wrong-recursion", c.name, c.n, d.splitCount, d.alpha, d.beta, extra, wrong);
  // The solves again, stopped early.
  double coarse = 0.0;
  // The list is empty for the impartial method, so p may be read only in the branches whose method
  // has parameters.
  const double* p = c.parameters.data();
  ornivel::runInStandardFpEnvironment([&] {
    // The impartial prior is the excess solve with a probability of one half; it has no parameter
    // to pass.
    if (c.method == ornivel::PriorMethod::impartial) {
      coarse = ornivel::solveBetaForExcess(c.n, d.splitCount, 0.5, 40);
    } else if (c.method == ornivel::PriorMethod::excess) {
      coarse = ornivel::solveBetaForExcess(c.n, d.splitCount, p[0], 40);
    } else if (c.method == ornivel::PriorMethod::expected) {
      coarse = ornivel::solveImplicitSampleSize(c.n, d.splitCount, p[0], p[1], 40);
    }
  });
  // Zero marks a method without a solve, for which no third line is written.
  if (coarse != 0.0) {
    double alpha = 1.0;
    double beta = coarse;
    // For this method the solved number is a sample size, from which alpha and beta are derived
    // together with the rate. For the other two solves alpha is 1 and the solved number is beta
    // itself.
    if (c.method == ornivel::PriorMethod::expected) {
      ornivel::runInStandardFpEnvironment([&] {
        const ornivel::BetaParameters found = ornivel::expectedRateParameters(p[0], coarse);
        alpha = found.alpha;
        beta = found.beta;
      });
    }
    writeLine("coarse-solve", c.name, c.n, d.splitCount, alpha, beta,
              extra + ",\"solved\":" + ornivel::priorNumberText(coarse), {});
  }
}

}  // namespace

int main(int argc, char** argv) {
  using M = ornivel::PriorMethod;
  // Without an argument, or with a word other than large, the small set is written.
  const bool large = argc > 1 && std::strcmp(argv[1], "large") == 0;
  // In the case with beta = 1e12 each step multiplies the weight by about (60 - K) / 10^12. The
  // last one is near 60! / 10^720, or 10^-638, far below the smallest double.
  const std::vector<Case> small = {
      {"beta-binomial(1, 19)", 20, 10, M::betaBinomial, {1, 19}},
      {"beta-binomial(0.5, 0.5), U-shaped", 60, 5, M::betaBinomial, {0.5, 0.5}},
      {"beta-binomial(0.3, 2.5), falling", 37, 5, M::betaBinomial, {0.3, 2.5}},
      {"beta-binomial(2.5, 0.7), rising", 41, 5, M::betaBinomial, {2.5, 0.7}},
      {"beta-binomial(7.25, 3.1)", 59, 50, M::betaBinomial, {7.25, 3.1}},
      {"beta-binomial(1, 1e12), underflowing tail", 60, 5, M::betaBinomial, {1, 1e12}},
      {"beta-binomial(1e9, 1e9), narrow", 60, 50, M::betaBinomial, {1e9, 1e9}},
      {"sample(2, 120)", 60, 5, M::sample, {2, 120}},
      {"sample(3, 100, 0.3)", 48, 10, M::sample, {3, 100, 0.3}},
      {"sample(0, 0)", 12, 10, M::sample, {0, 0}},
      {"impartial", 50, 5, M::impartial, {}},
      {"excess(0.3)", 60, 10, M::excess, {0.3}},
      {"excess(0.9), beta below 1", 40, 20, M::excess, {0.9}},
      {"expected(0.01, 0.95)", 60, 5, M::expected, {0.01, 0.95}},
      {"expected(0, 0.7)", 30, 10, M::expected, {0, 0.7}},
      {"impartial, N = 1000", 1000, 5, M::impartial, {}},
      {"excess(0.05), N = 2000", 2000, 2.8, M::excess, {0.05}},
      {"expected(0.02, 0.9), N = 1000", 1000, 5, M::expected, {0.02, 0.9}},
  };
  const std::vector<Case> big = {
      {"sample(2, 120), N = 10^4", 10000, 5, M::sample, {2, 120}},
      {"expected(0.01, 0.95), N = 10^4", 10000, 5, M::expected, {0.01, 0.95}},
      {"beta-binomial(0.5, 0.5), N = 10^4", 10000, 5, M::betaBinomial, {0.5, 0.5}},
      {"sample(2, 120), N = 10^6", 1000000, 5, M::sample, {2, 120}},
      {"impartial, N = 10^6", 1000000, 5, M::impartial, {}},
  };
  // Both lists are lvalues of one type, so the conditional picks one without copying it.
  for (const Case& c : large ? big : small) writePrior(c);
  return 0;
}
