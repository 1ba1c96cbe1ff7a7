#include "ornivel/rendering/sample_size_formats.h"

#include <cmath>
#include <cstdio>

#include "ornivel/rendering/number_text.h"
#include "ornivel/rendering/shown_inputs.h"

namespace ornivel_rendering {

namespace {

std::string sixDigits(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

std::string formatSampleSize(const SampleSizeQuestion& options,
                             const ornivel::SampleSizeResult& result) {
  const BoundaryInputs& b = options.boundary;
  const std::string k = std::to_string(options.markedCount);
  const std::string c = std::to_string(result.splitCount);
  const std::string n = std::to_string(result.sampleSize);
  // A K in the tolerable range: reaching the boundary there is a false
  // alarm, not the power of finding an excess.
  const bool tolerable = options.markedCount <= result.splitCount;
  if (b.format == OutputFormat::json) {
    std::string out = "{\"populationSize\":" + std::to_string(b.populationSize) +
                      ",\"limitPercent\":" + jsonNumber(b.limitPercent) +
                      ",\"oddsPercent\":" + jsonNumber(b.oddsPercent) + ",\"splitCount\":" + c +
                      "," + priorJsonMembers(b);
    out += ",\"markedCount\":" + k;
    out += std::string(",\"markedCountTolerable\":") + (tolerable ? "true" : "false");
    if (options.atRateGiven) out += ",\"atRate\":" + jsonNumber(options.atRate);
    out += ",\"power\":" + jsonNumber(options.power);
    out += ",\"sampleSize\":" + (result.found ? n : std::string("null"));
    out += ",\"crossProbability\":" + jsonNumber(result.crossProbability);
    out += ",\"averageDraws\":" + jsonNumber(result.averageDraws);
    if (result.splitInRange) {
      out += ",\"averageDrawsAtSplit\":" + jsonNumber(result.averageDrawsAtSplit);
      out += ",\"crossProbabilityAtSplit\":" + jsonNumber(result.crossProbabilityAtSplit);
    }
    return out + ",\"searchedUpTo\":" + std::to_string(b.populationSize) + "}\n";
  }
  if (b.format == OutputFormat::csv) {
    std::string out =
        "marked_count,power,sample_size,cross_probability,average_draws,average_draws_at_split\n";
    out += k + "," + shortestText(options.power) + "," + (result.found ? n : std::string()) + "," +
           shortestText(result.crossProbability) + "," + shortestText(result.averageDraws) + "," +
           (result.splitInRange ? shortestText(result.averageDrawsAtSplit) : std::string()) + "\n";
    return out;
  }
  std::string out = "Population N = " + std::to_string(b.populationSize) + ", limit " +
                    shortestText(b.limitPercent) + " %: split count c = " + c +
                    " (tolerable K <= " + c + ", excess K > " + c + ")\n";
  out += "Odds " + shortestText(b.oddsPercent) + " %, " + priorName(b) + "\n";
  out += "For a population with K = " + k + " marked items" +
         (options.atRateGiven ? " (a rate of " + shortestText(options.atRate) + " %)" : "") +
         ", the power asked for is " + shortestText(options.power) + ".\n";
  if (tolerable) {
    out += "Note: K = " + k + " is in the tolerable range (K <= c = " + c +
           "): the boundary reached there accepts the excess range wrongly, so this is the "
           "chance of a false alarm, not a power. Ask at a K above c, the excess range.\n";
  }
  if (result.found) {
    out += "Sample size n = " + n +
           ": the smallest n at which the boundary is reached within n draws with probability " +
           sixDigits(result.crossProbability) + " (at least " + shortestText(options.power) +
           ").\n";
    out += "Average draws at n = " + n + ": " + sixDigits(result.averageDraws) + " for K = " + k;
  } else {
    out += "Even n = N = " + std::to_string(b.populationSize) +
           " does not reach it: the boundary is reached within N draws with probability " +
           sixDigits(result.crossProbability) + ".\n";
    out += "Average draws at n = N: " + sixDigits(result.averageDraws) + " for K = " + k;
  }
  if (result.splitInRange) {
    out += ", " + sixDigits(result.averageDrawsAtSplit) + " for K = c = " + c +
           " (reached there with probability " + sixDigits(result.crossProbabilityAtSplit) + ")";
  }
  return out + "\n";
}

}  // namespace ornivel_rendering
