/*
 * Turns a computed boundary into the text that inputs.format asks for. The array must hold
 * populationSize entries, boundary[i] being the marked count for sample size i + 1, and the
 * layouts written here walk it in that order. The inputs supply the table's heading and the JSON
 * members, while the chart and the step summary come from functions of their own. Counts pass
 * through countText in each layout written here, so they read alike.
 */
#include "ornivel/rendering/boundary_formats.h"

#include <cstdint>

#include "ornivel/rendering/number_text.h"
#include "ornivel/rendering/step_summary.h"
#include "ornivel/rendering/svg_chart.h"

namespace ornivel_rendering {

namespace {

// Text as wide as the column or wider comes back whole, so a long number shifts its row but loses
// no digits. At width 11, "7" gets ten spaces in front.
std::string rightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string tableText(const BoundaryInputs& inputs, const double* boundary) {
  const std::int32_t n = inputs.populationSize;
  const std::int32_t c = inputs.splitCount;
  std::string out;
  out += "Population N = " + std::to_string(n) + ", limit " + shortestText(inputs.limitPercent) +
         " %: split count c = " + std::to_string(c) + " (tolerable K <= " + std::to_string(c) +
         ", excess K > " + std::to_string(c) + ")\n";
  out += "Odds " + shortestText(inputs.oddsPercent) + " %, " + priorName(inputs) + "\n";
  out += "The excess range is accepted once the draws so far hold this many marked items:\n";
  const std::string sizeHeader = "sample size";
  const std::string countHeader = "marked count";
  out += sizeHeader + "  " + countHeader + "\n";
  for (std::int32_t i = 0; i < n; ++i) {
    out += rightAligned(std::to_string(static_cast<long long>(i) + 1), sizeHeader.size());
    out += "  ";
    out += rightAligned(countText(boundary[i]), countHeader.size());
    // More marked items than items drawn.
    if (boundary[i] > static_cast<double>(i) + 1.0) out += "  not reachable yet";
    out += '\n';
  }
  return out;
}

}  // namespace

std::string formatBoundary(const BoundaryInputs& inputs, const double* boundary) {
  const std::int32_t n = inputs.populationSize;
  std::string out;
  // steps shares the last return with any value outside the enumerators, so every path returns a
  // text.
  switch (inputs.format) {
    case OutputFormat::values:
      // The separator goes before each entry but the first; with no entries the output is a lone
      // newline.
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
      // Commas are added on both sides of priorJsonMembers, so its text must neither begin nor end
      // with one.
      out = "{\"populationSize\":" + std::to_string(n) +
            ",\"limitPercent\":" + jsonNumber(inputs.limitPercent) +
            ",\"oddsPercent\":" + jsonNumber(inputs.oddsPercent) +
            ",\"splitCount\":" + std::to_string(inputs.splitCount) + "," +
            priorJsonMembers(inputs) + ",\"boundary\":[";
      for (std::int32_t i = 0; i < n; ++i) {
        if (i > 0) out += ',';
        out += countText(boundary[i]);
      }
      out += "]}\n";
      return out;
    case OutputFormat::table:
      return tableText(inputs, boundary);
    case OutputFormat::svg:
      return svgChart(inputs, boundary);
    case OutputFormat::steps:
      break;
  }
  return stepSummary(inputs, boundary);
}

}  // namespace ornivel_rendering
