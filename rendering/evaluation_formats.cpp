#include "ornivel/rendering/evaluation_formats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ornivel/csv_fields.h"
#include "ornivel/rendering/number_text.h"
#include "ornivel/rendering/svg_writing.h"

namespace ornivel_rendering {

namespace {

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// Numbers to the last bit; JSON has no NaN (null here: a rate of no items)
// and no infinities (strings, as the tool's other documents write them).
std::string jsonValue(double value) {
  if (std::isnan(value)) return "null";
  if (value == 0.0 && std::signbit(value)) return "-0.0";
  const std::string text = shortestText(value);
  return std::isfinite(value) ? text : "\"" + text + "\"";
}

// Six significant digits, for a person.
std::string readable(double value) {
  if (std::isnan(value)) return "undefined";
  if (std::isinf(value)) return value > 0 ? "infinite" : "-infinite";
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string percentText(double rate) { return readable(100.0 * rate) + " %"; }

std::string items(long long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string nearTieSentence(const EvaluationReport& report) {
  const ornivel::FindingsEvaluation& e = report.result;
  if (!e.sumsDisagree) return std::string();
  const double distance = std::fabs(e.bayesFactor / e.threshold - 1.0);
  if (std::isfinite(distance) && distance < 1e-6) {
    const std::string sums =
        "the Bayes factor summed here, " + shortestText(e.bayesFactor) +
        (e.crossed ? ", falls just short of the threshold " : ", reaches the threshold ") +
        shortestText(e.threshold);
    const std::string walk = e.crossed ? "the boundary's exact walk has the point reach it"
                                       : "the boundary's exact walk has the point fall just short";
    return "A near tie: " + sums + ", while " + walk +
           " (the two are computed separately and meet within a relative " + readable(distance) +
           "). The decision follows the boundary.";
  }
  return "The Bayes factor summed here, " + readable(e.bayesFactor) + ", and the threshold " +
         readable(e.threshold) +
         " do not give the boundary's verdict: for these inputs (an empty range, or an odds "
         "percentage of 0, below 0 or not a number) the ratio is not defined as a number. The "
         "decision follows the boundary.";
}

std::string jsonMembers(const EvaluationReport& report);
// The findings given after the crossing draw, which the evaluation leaves out.
long long findingsNotUsed(const EvaluationReport& report) {
  const long long given = static_cast<long long>(report.findings.size());
  return report.result.crossed && given > report.result.drawn ? given - report.result.drawn : 0;
}

// The members of the JSON document; for csv, whose row has one value a
// column, the risks flattened to the first of each kind.
std::string jsonFields(const EvaluationReport& report, bool forCsv = false) {
  std::string out = jsonMembers(report);
  if (report.concluded) {
    const ornivel::EvaluationConclusion& c = report.conclusion;
    out += std::string(",\"supported\":") + (c.supported ? "true" : "false");
    out += ",\"extendTo\":" + (c.extendTo > 0 ? std::to_string(c.extendTo) : "null");
    out += ",\"conclusion\":\"" + conclusionSentence(report) + "\"";
  }
  if (report.risksGiven && !forCsv) out += planRisksJsonMembers(report.risks);
  if (report.risksGiven && forCsv) {
    const PlanRiskInputs& r = report.risks;
    const bool rejection = r.expectedGiven;
    const bool acceptance = !r.risks.incorrectAcceptance.empty();
    const auto orNull = [](bool given, const std::string& text) {
      return given ? text : std::string("null");
    };
    out += ",\"expectedPercent\":" + orNull(rejection, r.expectedPercent);
    out += ",\"riskSampleSize\":" + std::to_string(r.sampleSize);
    out += ",\"riskOfIncorrectRejectionK\":" +
           orNull(rejection, std::to_string(r.risks.incorrectRejection.markedCount));
    out += ",\"riskOfIncorrectRejection\":" +
           orNull(rejection, jsonValue(r.risks.incorrectRejection.risk));
    out += ",\"riskOfIncorrectAcceptanceK\":" +
           orNull(acceptance,
                  acceptance ? std::to_string(r.risks.incorrectAcceptance[0].markedCount) : "");
    out += ",\"riskOfIncorrectAcceptance\":" +
           orNull(acceptance, acceptance ? jsonValue(r.risks.incorrectAcceptance[0].risk) : "");
  }
  return out;
}

std::string jsonMembers(const EvaluationReport& report) {
  const ornivel::FindingsEvaluation& e = report.result;
  const BoundaryInputs& plan = report.plan;
  std::string out;
  out += "\"populationSize\":" + std::to_string(plan.populationSize);
  out += ",\"limitPercent\":" + jsonValue(plan.limitPercent);
  out += "," + jsonNumberMember("oddsPercent", plan.oddsPercent);
  out += ",\"splitCount\":" + std::to_string(plan.splitCount);
  out += "," + priorJsonMembers(plan);
  out += ",\"drawn\":" + std::to_string(e.drawn);
  out += ",\"marked\":" + std::to_string(e.marked);
  out += std::string(",\"crossed\":") + (e.crossed ? "true" : "false");
  out += ",\"boundaryAtDrawn\":" + jsonValue(e.boundaryAtDrawn);
  out += ",\"posteriorTolerable\":" + jsonValue(e.posteriorTolerable);
  out += ",\"posteriorExcess\":" + jsonValue(e.posteriorExcess);
  out += ",\"posteriorOdds\":" + jsonValue(e.posteriorOdds);
  out += ",\"priorOdds\":" + jsonValue(e.priorOdds);
  out += ",\"bayesFactor\":" + jsonValue(e.bayesFactor);
  out += ",\"threshold\":" + jsonValue(e.threshold);
  out += std::string(",\"nearTie\":") + (e.sumsDisagree ? "true" : "false");
  out += ",\"mostLikelyK\":" + std::to_string(e.mostLikelyK);
  out += ",\"posteriorMeanK\":" + jsonValue(e.posteriorMeanK);
  out += ",\"level\":" + jsonValue(e.level);
  out += ",\"upperBoundK\":" + std::to_string(e.upperBoundK);
  out += ",\"upperBoundRate\":" + jsonValue(e.upperBoundRate);
  out += ",\"remainingItems\":" + std::to_string(e.remainingItems);
  out += ",\"mostLikelyRemaining\":" + std::to_string(e.mostLikelyRemaining);
  out += ",\"posteriorMeanRemaining\":" + jsonValue(e.posteriorMeanRemaining);
  out += ",\"upperBoundRemaining\":" + std::to_string(e.upperBoundRemaining);
  out += ",\"upperBoundRemainingRate\":" + jsonValue(e.upperBoundRemainingRate);
  if (report.fromFindings) {
    out += ",\"findingsGiven\":" + std::to_string(report.findings.size());
    out += ",\"findingsNotUsed\":" + std::to_string(findingsNotUsed(report));
  }
  return out;
}

std::string csvText(const EvaluationReport& report) {
  // The JSON document's fields as one header row and one row of values.
  const std::string fields = jsonFields(report, true);
  std::string header, row;
  std::size_t at = 0;
  while (at < fields.size()) {
    const std::size_t nameStart = fields.find('"', at) + 1;
    const std::size_t nameEnd = fields.find('"', nameStart);
    std::size_t valueEnd = fields.find(",\"", nameEnd);
    if (valueEnd == std::string::npos) valueEnd = fields.size();
    std::string value = fields.substr(nameEnd + 2, valueEnd - nameEnd - 2);
    if (value == "null") value.clear();
    if (!value.empty() && value.front() == '"') value = value.substr(1, value.size() - 2);
    header += (header.empty() ? "" : ",") + fields.substr(nameStart, nameEnd - nameStart);
    row += (row.empty() && at == 0 ? "" : ",") + ornivel::csvField(value);
    at = valueEnd + 1;
  }
  return header + "\n" + row + "\n";
}

std::string stepsText(const EvaluationReport& report) {
  const ornivel::FindingsEvaluation& e = report.result;
  const BoundaryInputs& plan = report.plan;
  const std::int32_t n = plan.populationSize;
  const std::int32_t c = plan.splitCount;
  std::string out;
  out += "Population N = " + std::to_string(n) + ", limit " + shortestText(plan.limitPercent) +
         " %: split count c = " + std::to_string(c) + " (tolerable K <= " + std::to_string(c) +
         ", excess K > " + std::to_string(c) + ")\n";
  out += "Odds " + shortestText(plan.oddsPercent) + " %, " + priorName(plan) +
         ": the excess range is accepted once the Bayes factor reaches " + readable(e.threshold) +
         "\n";
  out += lowTolerableNote(plan, 1.0 / (1.0 + e.priorOdds));
  if (report.fromFindings) {
    const std::size_t given = report.findings.size();
    out += "Findings given for " + items(static_cast<long long>(given), "draw", "draws") + "\n";
    const long long unused = findingsNotUsed(report);
    if (unused > 0) {
      out += "The " + items(unused, "finding", "findings") + " after draw " +
             std::to_string(e.drawn) + (unused == 1 ? " was" : " were") +
             " not used: sampling stops at the first draw whose count of marked items reaches "
             "the boundary, so the evaluation is of the " +
             items(e.drawn, "draw", "draws") + " up to it\n";
    }
  }
  out += decisionSentence(report) + "\n";
  const std::string tie = nearTieSentence(report);
  if (!tie.empty()) out += tie + "\n";
  out += "\nAfter " + items(e.drawn, "draw", "draws") + " with " +
         items(e.marked, "marked item", "marked items") + ":\n";
  out += "  posterior probability of the tolerable range K <= " + std::to_string(c) + ": " +
         readable(e.posteriorTolerable) + "\n";
  out += "  posterior probability of the excess range K > " + std::to_string(c) + ":    " +
         readable(e.posteriorExcess) + "\n";
  out += "  posterior odds of the excess range " + readable(e.posteriorOdds) + ", prior odds " +
         readable(e.priorOdds) + ": Bayes factor " + readable(e.bayesFactor) + " (threshold " +
         readable(e.threshold) + ")\n";
  out += "  most likely K " + std::to_string(e.mostLikelyK) + ", posterior mean of K " +
         readable(e.posteriorMeanK) + "\n";
  out += "  upper " + readable(100.0 * e.level) +
         " % credible bound for K: " + std::to_string(e.upperBoundK) + ", a rate of " +
         percentText(e.upperBoundRate) + "\n";
  if (e.remainingItems > 0) {
    out += "Among the " + items(e.remainingItems, "item", "items") + " not drawn:\n";
    out += "  most likely " + std::to_string(e.mostLikelyRemaining) + " marked, mean " +
           readable(e.posteriorMeanRemaining) + ", upper " + readable(100.0 * e.level) +
           " % bound " + std::to_string(e.upperBoundRemaining) + " (a rate of " +
           percentText(e.upperBoundRemainingRate) + ")\n";
  } else {
    out += "Every item has been drawn: K = " + std::to_string(e.marked) + " is known.\n";
  }
  if (report.concluded) out += "\nConclusion: " + conclusionSentence(report) + "\n";
  if (report.risksGiven) out += "\n" + planRisksText(plan, report.risks);
  return out;
}

// The boundary over the draws that matter, the findings' running count as a
// path, the crossing marked.
std::string svgText(const EvaluationReport& report) {
  const ornivel::FindingsEvaluation& e = report.result;
  const BoundaryInputs& plan = report.plan;
  const std::int32_t n = plan.populationSize;
  const double* b = report.boundary;
  // The draws shown: those made, and a margin after them for the boundary's
  // next steps.
  const std::int32_t shown = static_cast<std::int32_t>(
      std::min<long long>(n, std::max<long long>(10, static_cast<long long>(e.drawn) * 3 / 2 + 1)));
  double highest = 1.0;
  for (std::int32_t i = 0; i < shown; ++i) {
    if (std::isfinite(b[i])) highest = std::max(highest, std::min(b[i], i + 1.0));
  }
  highest = std::max(highest, static_cast<double>(e.marked));
  const double width = 800.0, height = 500.0, left = 80.0, top = 64.0;
  const double plotWidth = width - left - 40.0, plotHeight = height - top - 70.0;
  const double countMax = std::ceil(highest * 1.15) + 1.0;
  const auto xAt = [&](double draw) { return left + draw / shown * plotWidth; };
  const auto yAt = [&](double count) { return top + plotHeight - count / countMax * plotHeight; };

  const std::string title = "Ornivel evaluation: N = " + std::to_string(n) + ", limit " +
                            shortestText(plan.limitPercent) +
                            " % (c = " + std::to_string(plan.splitCount) + "), odds " +
                            shortestText(plan.oddsPercent) + " %, " + priorName(plan);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"500\" viewBox=\"0 0 800 "
      "500\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n";
  svg += "<title>" + xmlText(title) + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"400\" y=\"26\"" + titleFontSize(title, 15, 780) + " text-anchor=\"middle\">" +
         xmlText(title) + "</text>\n";
  svg += "<text x=\"400\" y=\"46\" font-size=\"12\" fill=\"#444\" text-anchor=\"middle\">" +
         xmlText(decisionSentence(report)) + "</text>\n";
  svg += "<g font-size=\"12\" fill=\"#333\">\n";
  const double drawStep = tickStep(shown);
  for (double d = drawStep; d <= shown; d += drawStep) {
    svg += "<line x1=\"" + oneDecimal(xAt(d)) + "\" y1=\"" + oneDecimal(top + plotHeight) +
           "\" x2=\"" + oneDecimal(xAt(d)) + "\" y2=\"" + oneDecimal(top + plotHeight + 5) +
           "\" stroke=\"#333\"/><text x=\"" + oneDecimal(xAt(d)) + "\" y=\"" +
           oneDecimal(top + plotHeight + 19) + "\" text-anchor=\"middle\">" + countText(d) +
           "</text>\n";
  }
  const double countStep = tickStep(countMax);
  for (double k = 0; k <= countMax; k += countStep) {
    svg += "<line x1=\"" + oneDecimal(left) + "\" y1=\"" + oneDecimal(yAt(k)) + "\" x2=\"" +
           oneDecimal(left + plotWidth) + "\" y2=\"" + oneDecimal(yAt(k)) +
           "\" stroke=\"#e4e4e4\"/><text x=\"" + oneDecimal(left - 9) + "\" y=\"" +
           oneDecimal(yAt(k) + 4) + "\" text-anchor=\"end\">" + countText(k) + "</text>\n";
  }
  svg += "</g>\n";
  svg += "<text x=\"" + oneDecimal(left + plotWidth / 2) + "\" y=\"" + oneDecimal(height - 30) +
         "\" font-size=\"13\" text-anchor=\"middle\">draw</text>\n";
  svg += "<text transform=\"translate(22 " + oneDecimal(top + plotHeight / 2) +
         ") rotate(-90)\" font-size=\"13\" text-anchor=\"middle\">marked items</text>\n";
  svg += "<clipPath id=\"plot-clip\"><rect x=\"" + oneDecimal(left) + "\" y=\"" + oneDecimal(top) +
         "\" width=\"" + oneDecimal(plotWidth) + "\" height=\"" + oneDecimal(plotHeight) +
         "\"/></clipPath>\n<g clip-path=\"url(#plot-clip)\">\n";
  // The boundary: b[i] held over draw i, from i - 1 to i.
  std::string path;
  for (std::int32_t i = 0; i < shown; ++i) {
    const double value = std::isfinite(b[i]) ? std::min(b[i], countMax) : countMax;
    path += (i == 0 ? "M" : "L") + oneDecimal(xAt(i)) + " " + oneDecimal(yAt(value)) + "H" +
            oneDecimal(xAt(i + 1.0));
  }
  svg += "<path id=\"boundary\" d=\"" + path +
         "\" fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"2.5\"/>\n";
  // The running count X_i after each draw.
  if (report.fromFindings && !report.findings.empty()) {
    std::string count = "M" + oneDecimal(xAt(0)) + " " + oneDecimal(yAt(0));
    std::int32_t marked = 0;
    const std::int32_t last =
        std::min<std::int32_t>(static_cast<std::int32_t>(report.findings.size()), shown);
    for (std::int32_t i = 0; i < last; ++i) {
      marked += report.findings[static_cast<std::size_t>(i)];
      count +=
          "L" + oneDecimal(xAt(i)) + " " + oneDecimal(yAt(marked)) + "H" + oneDecimal(xAt(i + 1.0));
    }
    svg += "<path id=\"running-count\" d=\"" + count +
           "\" fill=\"none\" stroke=\"#e67e22\" stroke-width=\"2\"/>\n";
  }
  svg += "</g>\n";
  if (e.drawn >= 1) {
    const double x = xAt(e.drawn - 0.5);
    const double y = yAt(e.marked);
    svg += std::string("<circle id=\"") + (e.crossed ? "crossing" : "last-draw") + "\" cx=\"" +
           oneDecimal(x) + "\" cy=\"" + oneDecimal(y) + "\" r=\"6\" fill=\"" +
           (e.crossed ? "#c0392b" : "none") + "\" stroke=\"#c0392b\" stroke-width=\"2\"/>\n";
    svg += "<text x=\"" + oneDecimal(x + 10) + "\" y=\"" + oneDecimal(y - 10) +
           "\" font-size=\"12\" fill=\"#c0392b\">" +
           (e.crossed ? "crossed at draw " : "not crossed after draw ") + std::to_string(e.drawn) +
           "</text>\n";
  }
  svg += "<rect id=\"plot-area\" x=\"" + oneDecimal(left) + "\" y=\"" + oneDecimal(top) +
         "\" width=\"" + oneDecimal(plotWidth) + "\" height=\"" + oneDecimal(plotHeight) +
         "\" fill=\"none\" stroke=\"#333\"/>\n";
  const double legendY = height - 14;
  svg += "<g font-size=\"12\"><line x1=\"90\" y1=\"" + oneDecimal(legendY - 4) +
         "\" x2=\"116\" y2=\"" + oneDecimal(legendY - 4) +
         "\" stroke=\"#1f5fa8\" stroke-width=\"2.5\"/><text x=\"122\" y=\"" + oneDecimal(legendY) +
         "\">boundary: the marked count that accepts K &gt; " + std::to_string(plan.splitCount) +
         "</text>";
  if (report.fromFindings) {
    svg += "<line x1=\"480\" y1=\"" + oneDecimal(legendY - 4) + "\" x2=\"506\" y2=\"" +
           oneDecimal(legendY - 4) +
           "\" stroke=\"#e67e22\" stroke-width=\"2\"/><text x=\"512\" y=\"" + oneDecimal(legendY) +
           "\">marked items found so far</text>";
  }
  svg += "</g>\n</svg>\n";
  return svg;
}

}  // namespace

std::string decisionSentence(const EvaluationReport& report) {
  const ornivel::FindingsEvaluation& e = report.result;
  const std::string count = items(e.marked, "marked item", "marked items");
  if (e.crossed) {
    return "Excess range accepted at draw " + std::to_string(e.drawn) + " with " + count +
           " (the boundary there is " + countText(e.boundaryAtDrawn) + ").";
  }
  if (e.drawn == 0) return "No items drawn: the boundary has not been crossed.";
  return "The boundary has not been crossed after " + items(e.drawn, "draw", "draws") + " with " +
         count + " (the boundary at draw " + std::to_string(e.drawn) + " is " +
         countText(e.boundaryAtDrawn) + ").";
}

std::string formatEvaluation(EvaluationFormat format, const EvaluationReport& report) {
  switch (format) {
    case EvaluationFormat::json:
      return "{" + jsonFields(report) + "}\n";
    case EvaluationFormat::csv:
      return csvText(report);
    case EvaluationFormat::svg:
      return svgText(report);
    case EvaluationFormat::steps:
      break;
  }
  return stepsText(report);
}

std::string formatDrawOrder(EvaluationFormat format, std::int32_t populationSize,
                            std::uint64_t seed, const ornivel::Population* population,
                            const std::int32_t* order) {
  std::string out;
  const bool withIds = population != nullptr;
  if (format == EvaluationFormat::json) {
    out = "{\"populationSize\":" + std::to_string(populationSize) + ",\"seed\":\"" +
          std::to_string(seed) +
          "\",\"generator\":\"pcg32 stream ORNIVEL, Lemire bounded integers, Fisher-Yates\","
          "\"items\":[";
    for (std::int32_t d = 0; d < populationSize; ++d) {
      if (d > 0) out += ',';
      out += std::to_string(static_cast<long long>(order[d]) + 1);
    }
    out += "]";
    if (withIds) {
      out += ",\"ids\":[";
      for (std::int32_t d = 0; d < populationSize; ++d) {
        if (d > 0) out += ',';
        out += jsonString(population->id(order[d]));
      }
      out += "]";
    }
    return out + "}\n";
  }
  if (format == EvaluationFormat::steps) {
    out = "Draw order of " + items(populationSize, "item", "items") + ", seed " +
          std::to_string(seed) +
          " (generator pcg32, stream ORNIVEL; Lemire's bounded integers; Fisher-Yates)\n";
    out += "Item numbers count the items in the order of the population, from 1.\n";
    const std::size_t width = std::max<std::size_t>(4, std::to_string(populationSize).size());
    const auto padded = [width](const char* text) {
      const std::string word = text;
      return std::string(width > word.size() ? width - word.size() : 0, ' ') + word;
    };
    out += "  " + padded("draw") + "  " + padded("item") + (withIds ? "  id\n" : "\n");
  } else {
    out = withIds ? "draw,item,id\n" : "draw,item\n";
  }
  const char* separator = format == EvaluationFormat::steps ? "  " : ",";
  const std::size_t width = std::max<std::size_t>(4, std::to_string(populationSize).size());
  std::size_t idBytes = 0;
  if (withIds) idBytes = population->text.size() + 2 * static_cast<std::size_t>(populationSize);
  out.reserve(out.size() + static_cast<std::size_t>(populationSize) * (2 * width + 6) + idBytes);
  // The items are read in the order of the draws, which jumps about the
  // population: the ids a few draws ahead are fetched while these are
  // written.
  constexpr std::int32_t kAhead = 16;
  for (std::int32_t d = 0; d < populationSize; ++d) {
    if (withIds && d + kAhead < populationSize) {
      __builtin_prefetch(&population->starts[static_cast<std::size_t>(order[d + kAhead])]);
      if (d + kAhead / 2 < populationSize) {
        __builtin_prefetch(population->text.data() +
                           population->starts[static_cast<std::size_t>(order[d + kAhead / 2])]);
      }
    }
    const std::string draw = std::to_string(static_cast<long long>(d) + 1);
    const std::string item = std::to_string(static_cast<long long>(order[d]) + 1);
    if (format == EvaluationFormat::steps) {
      out.append(2 + width - std::min(width, draw.size()), ' ');
      out += draw;
      out.append(2 + width - std::min(width, item.size()), ' ');
      out += item;
    } else {
      out += draw;
      out += separator;
      out += item;
    }
    if (withIds) {
      out += separator;
      const std::string_view id = population->id(order[d]);
      if (format == EvaluationFormat::csv &&
          id.find_first_of(",;\" \r\n") != std::string_view::npos) {
        out += ornivel::csvField(id);
      } else {
        out.append(id.data(), id.size());
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace ornivel_rendering
