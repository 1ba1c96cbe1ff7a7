#include "ornivel/rendering/prior_formats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "ornivel/fp_environment.h"
#include "ornivel/rendering/number_text.h"
#include "ornivel/rendering/svg_writing.h"

namespace ornivel_rendering {

namespace {

std::string digits(double value, int count) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", count, value);
  return text;
}

std::string percentText(double rate) { return digits(100.0 * rate, 4) + " %"; }

std::string methodStatement(const std::string& statement, const ornivel::PriorDescription& d) {
  switch (d.method) {
    case ornivel::PriorMethod::uniform:
      return "every K from 0 to N weighs the same (the boundary's own uniform path)";
    case ornivel::PriorMethod::betaBinomial:
      return d.family;
    case ornivel::PriorMethod::sample:
      return d.family + ", from an earlier sample";
    case ornivel::PriorMethod::impartial:
      return d.family + ", beta found so that P(K <= c) = 1/2 (prior odds 1)";
    case ornivel::PriorMethod::excess:
      return d.family +
             ", beta found so that P(K > c) = " + statement.substr(statement.find(':') + 1);
    case ornivel::PriorMethod::expected:
      return d.family + ", the earlier sample of m items with a marked rate as " + statement +
             " says, m found so that P(K <= c) is its confidence";
  }
  return d.family;
}

std::string wordsText(double limitPercent, const std::string& statement,
                      const ornivel::PriorDescription& d) {
  const std::int32_t n = d.populationSize;
  const std::int32_t c = d.splitCount;
  const std::string cText = std::to_string(c);
  std::string out = "Population N = " + std::to_string(n) + " items, limit " +
                    shortestText(limitPercent) + " %: split count c = " + cText +
                    " (tolerable K <= " + cText + ", excess K > " + cText + ")\n";
  // 6 significant digits, as every summary shows numbers; ornivel prior -f
  // json gives every bit.
  out += "Prior " + statement + ": " + methodStatement(statement, d) + "\n";
  if (!d.solvedName.empty()) {
    out += "  " + d.solvedName + " found: " + digits(d.solvedValue, 6) + "\n";
  }
  out += "  alpha = " + digits(d.alpha, 6) + ", beta = " + digits(d.beta, 6) + "\n";
  if (d.hasEarlierSample) {
    out += d.earlierItems == 0.0 ? std::string("  as if nothing had been seen\n")
                                 : "  as if " + digits(d.earlierMarked, 6) + " marked in " +
                                       digits(d.earlierItems, 6) + " items had been seen\n";
  } else {
    out += "  alpha or beta below 1: no earlier sample is equivalent\n";
  }
  out +=
      "  P(K <= " + cText + "), the tolerable range: " + digits(d.tolerableProbability, 6) + "\n";
  out += "  prior odds of the excess range, P(K > " + cText + ") / P(K <= " + cText +
         "): " + digits(d.priorOdds, 6) + "\n";
  out += "  mean K: " + digits(d.mean, 6) + " (a rate of " + percentText(d.mean / n) + ")\n";
  out += "  mode K: " + std::to_string(d.mode) +
         (d.method == ornivel::PriorMethod::uniform ? " (every K alike)" : "") + "\n";
  out += "  95 % upper bound for K: " + std::to_string(d.upperBound) + " (a rate of " +
         percentText(static_cast<double>(d.upperBound) / n) + ")\n";
  return out;
}

std::string csvText(const ornivel::PriorDescription& d, const std::vector<double>& weights) {
  std::string out = "# " + d.words + "\nk,weight\n";
  for (std::int64_t k = 0; k <= d.populationSize; ++k) {
    out +=
        std::to_string(k) + "," +
        (weights.empty() ? std::string("1") : shortestText(weights[static_cast<std::size_t>(k)])) +
        "\n";
  }
  return out;
}

std::string jsonNumberText(double value) {
  return std::isfinite(value) ? shortestText(value) : "\"" + shortestText(value) + "\"";
}

std::string jsonText(double limitPercent, const std::string& statement,
                     const ornivel::PriorDescription& d, const std::vector<double>& weights) {
  std::string out = "{\"populationSize\":" + std::to_string(d.populationSize) +
                    ",\"limitPercent\":" + jsonNumberText(limitPercent) +
                    ",\"splitCount\":" + std::to_string(d.splitCount) + ",\"prior\":\"" +
                    statement + "\",\"method\":\"" + ornivel::priorMethodName(d.method) +
                    "\",\"alpha\":" + shortestText(d.alpha) + ",\"beta\":" + shortestText(d.beta);
  if (!d.solvedName.empty()) {
    out += ",\"solved\":{\"" + d.solvedName + "\":" + shortestText(d.solvedValue) + "}";
  }
  out += ",\"tolerableProbability\":" + jsonNumberText(d.tolerableProbability) +
         ",\"priorOdds\":" + jsonNumberText(d.priorOdds) + ",\"mean\":" + shortestText(d.mean) +
         ",\"mode\":" + std::to_string(d.mode) + ",\"upperBound\":" + std::to_string(d.upperBound);
  if (d.hasEarlierSample) {
    out += ",\"earlierSample\":{\"marked\":" + shortestText(d.earlierMarked) +
           ",\"items\":" + shortestText(d.earlierItems) + "}";
  }
  out += ",\"words\":\"" + d.words + "\",\"weights\":[";
  for (std::int64_t k = 0; k <= d.populationSize; ++k) {
    if (k > 0) out += ',';
    out += weights.empty() ? std::string("1") : shortestText(weights[static_cast<std::size_t>(k)]);
  }
  return out + "]}\n";
}

// The prior's probabilities against K, the tolerable range shaded and c
// marked. Each pixel column shows the largest probability of its K.
std::string svgText(const ornivel::PriorDescription& d, const std::vector<double>& weights) {
  constexpr double kWidth = 800.0, kHeight = 500.0;
  constexpr double left = 80.0, right = 30.0, top = 60.0, bottom = 60.0;
  const double plotWidth = kWidth - left - right, plotHeight = kHeight - top - bottom;
  const std::int64_t population = d.populationSize;
  double total = 0.0;
  double largest = 0.0;
  for (std::int64_t k = 0; k <= population; ++k) {
    const double w = weights.empty() ? 1.0 : weights[static_cast<std::size_t>(k)];
    total += w;
    largest = std::max(largest, w);
  }
  // K is shown up to where all but 10^-4 of the prior lies, and at least to
  // twice c + 1: a prior over a few K of many stays readable.
  std::int64_t n = population;
  double cumulative = 0.0;
  for (std::int64_t k = 0; k <= population; ++k) {
    cumulative += weights.empty() ? 1.0 : weights[static_cast<std::size_t>(k)];
    if (cumulative >= (1.0 - 1e-4) * total) {
      n = std::min<std::int64_t>(population,
                                 std::max<std::int64_t>({k + 1, 2 * (d.splitCount + 1), 10}));
      break;
    }
  }
  const double top_probability = largest / total * 1.05;
  auto x = [&](double k) { return left + plotWidth * k / static_cast<double>(n); };
  auto y = [&](double p) { return top + plotHeight * (1.0 - p / top_probability); };
  std::string out =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"500\" viewBox=\"0 0 800 "
      "500\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" font-size=\"13\">\n"
      "<rect width=\"800\" height=\"500\" fill=\"white\"/>\n";
  const std::size_t semicolon = d.words.find(';');
  out += "<text x=\"400\" y=\"22\" text-anchor=\"middle\" font-size=\"14\">" +
         xmlText("Prior over K, N = " + std::to_string(population) + ": " +
                 d.words.substr(0, semicolon)) +
         "</text>\n";
  if (n < population) {
    out += "<text x=\"400\" y=\"42\" text-anchor=\"middle\">" +
           xmlText("K from 0 to " + std::to_string(n) + ", which hold all but 1e-4 of the prior") +
           "</text>\n";
  }
  out += "<rect x=\"" + oneDecimal(left) + "\" y=\"" + oneDecimal(top) + "\" width=\"" +
         oneDecimal(x(d.splitCount + 0.5) - left) + "\" height=\"" + oneDecimal(plotHeight) +
         "\" fill=\"#eaf2e3\"/>\n";
  // The curve: one point per pixel column, its largest probability.
  const int columns = static_cast<int>(plotWidth);
  std::string path;
  for (int column = 0; column <= columns; ++column) {
    const std::int64_t from =
        static_cast<std::int64_t>(std::floor(static_cast<double>(n) * column / columns));
    const std::int64_t to = std::min<std::int64_t>(
        n, static_cast<std::int64_t>(std::floor(static_cast<double>(n) * (column + 1) / columns)));
    double high = 0.0;
    for (std::int64_t k = from; k <= std::max(from, to - 1); ++k) {
      high = std::max(high, weights.empty() ? 1.0 : weights[static_cast<std::size_t>(k)]);
    }
    path += (column == 0 ? "M" : " L") + oneDecimal(x(static_cast<double>(from))) + " " +
            oneDecimal(y(high / total));
    if (n <= columns && from == n) break;
  }
  out += "<path d=\"" + path + "\" fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"2\"/>\n";
  const double cx = x(d.splitCount + 0.5);
  out += "<line x1=\"" + oneDecimal(cx) + "\" y1=\"" + oneDecimal(top) + "\" x2=\"" +
         oneDecimal(cx) + "\" y2=\"" + oneDecimal(top + plotHeight) +
         "\" stroke=\"#c0392b\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
  out += "<text x=\"" + oneDecimal(cx + 6) + "\" y=\"" + oneDecimal(top + 16) +
         "\" fill=\"#c0392b\">c = " + std::to_string(d.splitCount) +
         xmlText(", P(K <= c) = " + digits(d.tolerableProbability, 3)) + "</text>\n";
  // Axes and ticks.
  out += "<path d=\"M" + oneDecimal(left) + " " + oneDecimal(top) + " V" +
         oneDecimal(top + plotHeight) + " H" + oneDecimal(left + plotWidth) +
         "\" fill=\"none\" stroke=\"black\"/>\n";
  const double step = tickStep(static_cast<double>(n));
  for (double k = 0.0; k <= static_cast<double>(n); k += step) {
    out += "<text x=\"" + oneDecimal(x(k)) + "\" y=\"" + oneDecimal(top + plotHeight + 18) +
           "\" text-anchor=\"middle\">" + shortestText(k) + "</text>\n";
  }
  for (int i = 0; i <= 4; ++i) {
    const double p = top_probability * i / 4.0;
    out += "<text x=\"" + oneDecimal(left - 6) + "\" y=\"" + oneDecimal(y(p) + 4) +
           "\" text-anchor=\"end\">" + digits(p, 3) + "</text>\n";
  }
  out += "<text x=\"" + oneDecimal(left + plotWidth / 2) + "\" y=\"" + oneDecimal(kHeight - 15) +
         "\" text-anchor=\"middle\">K, marked items in the population</text>\n";
  out += "<text transform=\"translate(20 " + oneDecimal(top + plotHeight / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">prior probability of K</text>\n";
  return out + "</svg>\n";
}

}  // namespace

std::string formatPrior(PriorFormat format, double limitPercent, const std::string& statement,
                        const ornivel::PriorDescription& prior,
                        const std::vector<double>& weights) {
  std::string out;
  // Formatting numbers is arithmetic too: it runs in the standard
  // floating-point environment like the computation.
  ornivel::runInStandardFpEnvironment([&] {
    switch (format) {
      case PriorFormat::steps:
        out = wordsText(limitPercent, statement, prior);
        break;
      case PriorFormat::csv:
        out = csvText(prior, weights);
        break;
      case PriorFormat::json:
        out = jsonText(limitPercent, statement, prior, weights);
        break;
      case PriorFormat::svg:
        out = svgText(prior, weights);
        break;
    }
  });
  return out;
}

}  // namespace ornivel_rendering
