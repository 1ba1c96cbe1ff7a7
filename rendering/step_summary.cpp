/*
 * Describes an acceptance boundary in plain text: the population and split count, the prior, the
 * evidence asked for, then a table of sample sizes against the marked counts that accept the
 * excess range. stepSummary builds the whole text, taking the table rows from boundarySteps and
 * adding notes for extreme inputs at the end. boundary[i] belongs to sample size i + 1, and the
 * array must cover the whole population. Prose passes through wrapped, while table rows are
 * aligned by column widths computed once from N.
 */
#include "ornivel/rendering/step_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ornivel/rendering/boundary_steps.h"
#include "ornivel/rendering/number_text.h"

namespace ornivel_rendering {

namespace {

std::string number(std::int64_t value) { return std::to_string(static_cast<long long>(value)); }

// Right-aligns: "42" at width 5 gets three leading spaces. Text that is already wide enough is
// returned whole, which also keeps the unsigned subtraction from wrapping around.
std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// text broken at spaces into lines of at most 78 characters, the lines after
// the first indented by two spaces.
std::string wrapped(const std::string& text) {
  constexpr std::size_t kWidth = 78;
  std::string out;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // The 1 stands for the joining space: a line of 75 characters plus a 3-letter word would make
    // 79, so it breaks. The two-space indent of later lines counts towards the 78. A word longer
    // than the limit is never split and simply overruns.
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = "  " + word;
    } else {
      line += (line.empty() ? "" : " ") + word;
    }
    at = end + 1;
  }
  return out + line + "\n";
}

// Only a count of exactly 1 takes the singular, so 0 gives "0 items".
std::string items(double count, const char* one, const char* many) {
  return countText(count) + " " + (count == 1.0 ? one : many);
}

// How much evidence the odds percentage asks for, in words.
std::string oddsInWords(const BoundaryInputs& inputs) {
  const double odds = inputs.oddsPercent;
  const std::string given = "Odds " + shortestText(odds) + (std::isnan(odds) ? "" : " %") + ": ";
  // NaN must be handled first: every ordered comparison below would be false for it, and it would
  // end up in the final sentence.
  if (std::isnan(odds)) {
    return given + "not a number, so the threshold is not a number and no test passes";
  }
  // The sign of zero matters because the threshold depends on 100 / odds: +0 gives plus infinity,
  // -0 gives minus infinity. Negative zero therefore goes on to the next test, together with the
  // negative odds.
  if (odds == 0.0 && !std::signbit(odds)) {
    return given +
           "infinite evidence is demanded: the excess range is accepted only once the draws "
           "rule out the tolerable range, with c + 1 = " +
           number(inputs.splitCount + 1) + " marked items";
  }
  if (odds <= 0.0) return given + "a threshold at or below zero: no evidence is demanded";
  // Must come before the general test for infinity, since zero times infinity is NaN rather than a
  // threshold of zero.
  if (std::isinf(odds) && inputs.splitCount == -1) {
    return given +
           "the threshold, infinite odds times an empty tolerable range, is not a number, so "
           "no test passes";
  }
  if (std::isinf(odds)) return given + "a threshold of zero: no evidence is demanded";
  // Odds of 5 % give a factor of 20, "20 times its prior odds", and 100 % gives exactly 1, which
  // is worded without a number.
  const double factor = 100.0 / odds;
  std::string times;
  if (factor == 1.0) {
    times = "its prior odds";
  } else {
    char text[48];
    std::snprintf(text, sizeof text, "%.4g times its prior odds", factor);
    times = text;
  }
  return given + "the excess range is accepted once its posterior odds reach " + times;
}

// Both forms have the same length, 2 * width + 4, so the rows line up. At width 3, "  7 to  12"
// has 10 characters, and a lone "  7" is followed by 7 spaces.
std::string sizeRange(std::int32_t first, std::int32_t last, std::size_t width) {
  if (first == last) return padded(number(first), width) + std::string(width + 4, ' ');
  return padded(number(first), width) + " to " + padded(number(last), width);
}

// The columns: sample sizes "first to last", then the marked count.
struct Columns {
  std::size_t number;  // digits of the largest value, N + 1
  std::size_t sizes;
  std::size_t marked;
};

std::string stepLine(const BoundaryStep& step, const Columns& columns) {
  std::string line =
      "  " + padded(sizeRange(step.firstSize, step.lastSize, columns.number), columns.sizes) +
      "   " + padded(countText(step.firstValue), columns.marked);
  if (!step.flat) line += " to " + countText(step.lastValue()) + ", one more per draw";
  // reachableFrom is the first sample size at which the step's count can be met. Past lastSize,
  // the whole step is out of reach; inside the step, only the sizes before it are named. Sizes 3
  // to 8 with reachableFrom 5 give "not reachable yet at sample sizes 3 to 4".
  if (step.reachableFrom > step.lastSize) {
    line += "   not reachable yet";
  } else if (step.reachableFrom > step.firstSize) {
    line += "   not reachable yet at " + (step.reachableFrom - 1 == step.firstSize
                                              ? "sample size " + number(step.firstSize)
                                              : "sample sizes " + number(step.firstSize) + " to " +
                                                    number(step.reachableFrom - 1));
  }
  return line + "\n";
}

// Plain words for inputs at the ends of what the arithmetic defines.
std::vector<std::string> degenerateNotes(const BoundaryInputs& inputs, const double* boundary) {
  const std::int32_t n = inputs.populationSize;
  const std::int32_t c = inputs.splitCount;
  std::vector<std::string> notes;
  if (c == n) {
    notes.push_back("The excess range K > " + number(n) +
                    " is empty: no population of N items holds more than N marked items, so "
                    "it is never accepted on the evidence. The last value, " +
                    number(n + 1) +
                    ", cannot be reached, and the values before it come from the arithmetic "
                    "alone and say nothing about K.");
  }
  if (c == -1) {
    notes.push_back(
        "The tolerable range is empty (c = -1): every K from 0 to N lies in the excess range, "
        "so it holds before any draw; the last value is 0.");
  }
  // With N = 1 there is no sample size before the last, so the loop would check nothing and the
  // note would appear without cause.
  bool neverBeforeLast = n >= 2;
  for (std::int32_t i = 0; i + 1 < n && neverBeforeLast; ++i) {
    // Index i is sample size i + 1, so this asks for more marked items than have been drawn. The
    // loop leaves out the last size, N, and stops at the first size that can accept.
    neverBeforeLast = boundary[i] > i + 1;
  }
  if (neverBeforeLast) {
    notes.push_back(
        "The excess range is never accepted before the last draw: at every sample size below N "
        "it would take more marked items than items drawn. After all N draws K is known, and "
        "the last value is c + 1 = " +
        number(c + 1) + ".");
  }
  return notes;
}

}  // namespace

std::string stepSummary(const BoundaryInputs& inputs, const double* boundary) {
  const std::int32_t n = inputs.populationSize;
  const std::int32_t c = inputs.splitCount;
  std::string out;
  out += wrapped("Population N = " + items(n, "item", "items") + ", limit " +
                 shortestText(inputs.limitPercent) + " %: split count c = " + number(c) +
                 ", so K <= " + number(c) + " marked items is tolerable and K > " + number(c) +
                 " is the excess range");
  // A prior given in words takes precedence over the weighted flag, and uniform is what remains
  // when neither applies.
  out +=
      wrapped("Prior: " + (!inputs.priorWords.empty() ? inputs.priorWords
                           : inputs.weighted
                               ? "weights from " + inputs.weightsSource + " for K = 0.." + number(n)
                               : "uniform, every K from 0 to " + number(n) + " weighs the same"));
  out += wrapped(oddsInWords(inputs)) + "\n";
  out += "Accept the excess range once the items drawn so far hold this many marked items:\n";

  Columns columns;
  // N + 1 sets the width because the boundary can rise to c + 1 with c = N. For N = 99 that makes
  // three digits, not two.
  columns.number = number(n + 1).size();
  // 2 * number + 4 is the length sizeRange produces; the minimum of 11 fits the heading "sample
  // size", just as 6 fits "marked".
  columns.sizes = std::max<std::size_t>(2 * columns.number + 4, 11);
  columns.marked = std::max<std::size_t>(columns.number, 6);
  out +=
      "  " + padded("sample size", columns.sizes) + "   " + padded("marked", columns.marked) + "\n";
  for (const BoundaryStep& step : boundarySteps(boundary, n)) out += stepLine(step, columns);

  for (const std::string& note : degenerateNotes(inputs, boundary)) out += "\n" + wrapped(note);
  return out;
}

}  // namespace ornivel_rendering
