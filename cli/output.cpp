#include "output.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "number_parsing.h"

#ifndef ORNIVEL_VERSION
#error "ORNIVEL_VERSION must be defined by the build"
#endif

namespace ornivel_cli {

namespace {

// Boundary values are whole numbers from 0 to N + 1; they print as such.
std::string countText(double value) {
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.0e15) {
    return std::to_string(static_cast<long long>(value));
  }
  return shortestText(value);  // not expected; shown as it is rather than hidden
}

// JSON has no literal for NaN or the infinities; those inputs become strings.
std::string jsonNumber(double value) {
  const std::string text = shortestText(value);
  return std::isfinite(value) ? text : "\"" + text + "\"";
}

std::string rightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string tableText(const Options& options, const double* boundary) {
  const std::int32_t n = options.populationSize;
  const std::int32_t c = options.splitCount;
  std::string out;
  out += "Population N = " + std::to_string(n) + ", limit " + shortestText(options.limitPercent) +
         " %: split count c = " + std::to_string(c) + " (tolerable K <= " + std::to_string(c) +
         ", excess K > " + std::to_string(c) + ")\n";
  out += "Odds " + shortestText(options.oddsPercent) + " %, " +
         (options.weighted
              ? "prior weights from " + (options.weightsPath == "-" ? std::string("standard input")
                                                                    : options.weightsPath)
              : std::string("uniform prior")) +
         "\n";
  out += "The excess range is accepted once the draws so far hold this many marked items:\n";
  const std::string sizeHeader = "sample size";
  const std::string countHeader = "marked count";
  out += sizeHeader + "  " + countHeader + "\n";
  for (std::int32_t i = 0; i < n; ++i) {
    out += rightAligned(std::to_string(static_cast<long long>(i) + 1), sizeHeader.size());
    out += "  ";
    out += rightAligned(countText(boundary[i]), countHeader.size());
    out += '\n';
  }
  return out;
}

}  // namespace

std::string formatBoundary(const Options& options, const double* boundary) {
  const std::int32_t n = options.populationSize;
  std::string out;
  switch (options.format) {
    case OutputFormat::values:
      for (std::int32_t i = 0; i < n; ++i) {
        if (i > 0) out += ' ';
        out += countText(boundary[i]);
      }
      out += '\n';
      return out;
    case OutputFormat::csv:
      out = "sample_size,marked_count\n";
      for (std::int32_t i = 0; i < n; ++i) {
        out += std::to_string(static_cast<long long>(i) + 1) + "," + countText(boundary[i]) + "\n";
      }
      return out;
    case OutputFormat::json:
      out = "{\"populationSize\":" + std::to_string(n) +
            ",\"limitPercent\":" + jsonNumber(options.limitPercent) +
            ",\"oddsPercent\":" + jsonNumber(options.oddsPercent) +
            ",\"splitCount\":" + std::to_string(options.splitCount) + ",\"prior\":\"" +
            (options.weighted ? "weighted" : "uniform") + "\",\"boundary\":[";
      for (std::int32_t i = 0; i < n; ++i) {
        if (i > 0) out += ',';
        out += countText(boundary[i]);
      }
      out += "]}\n";
      return out;
    case OutputFormat::table:
      break;
  }
  return tableText(options, boundary);
}

std::string helpText() {
  return R"(Usage: ornivel [OPTIONS] [--] N LIMIT ODDS

Sequential acceptance boundary for sampling without replacement.

A population of N items holds an unknown number K of marked items; items are
drawn one at a time and not put back. LIMIT, a percentage, sets the split
count c = floor(N * LIMIT / 100): K <= c is the tolerable range, K > c the
excess range. ODDS, a percentage, sets how much evidence is demanded: the
excess range is accepted once the posterior odds of the excess range over the
tolerable range reach the prior odds divided by ODDS / 100.

The result has one value per sample size i = 1..N: the number of marked items
among the first i draws at which the excess range is accepted. The last value
is always c + 1.

Arguments:
  N      population size: a whole number from 1 up, written in digits
  LIMIT  percentage; the split count floor(N * LIMIT / 100) must lie in -1..N
         (for N = 10: LIMIT from -10 up to below 110)
  ODDS   percentage; any number, also 0, negative, nan or inf
Numbers are decimal, like 2.8, 1e-3, -0, nan, inf or -inf; hexadecimal is not
accepted. Negative numbers are values, not options (ornivel 6 50 -5).

Options:
  --weights FILE   prior weights w[0], w[1], ..., w[N] of K = 0..N, w[0] first:
                   exactly N+1 decimal numbers separated by white space, commas
                   or newlines; they need not sum to 1. FILE - reads standard
                   input. Without --weights every K weighs the same.
  --format FORMAT  table   (default) a short header with N, the split count and
                           the prior, then one row per sample size
                   values  the N values on one line, separated by single spaces
                   csv     header sample_size,marked_count, one row per sample size
                   json    one object with the inputs and the boundary array
  -h, --help       show this help
  --version        show the version and the build (x86-64 or IA-32)
  --               end of options
--weights=FILE and --format=FORMAT work as well.

Exit status: 0 done, 2 bad input (message on standard error), 3 out of memory,
1 the result could not be written.
)";
}

std::string versionText() {
#if defined(__x86_64__)
  const char* build = "x86-64";
#else
  const char* build = "IA-32";
#endif
  return std::string("ornivel ") + ORNIVEL_VERSION + " (" + build + ")\n";
}

}  // namespace ornivel_cli
