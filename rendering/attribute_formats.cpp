#include "ornivel/rendering/attribute_formats.h"

#include <cstdio>

#include "ornivel/rendering/number_text.h"

namespace ornivel_rendering {

namespace {

std::string sixDigits(long double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6Lg", value);
  return text;
}

// A percentage of a fraction, to six significant digits.
std::string percentOf(double fraction) {
  return sixDigits(static_cast<long double>(fraction) * 100.0L);
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "\"";
}

std::string populationJson(std::int64_t populationSize) {
  return populationSize > 0 ? std::to_string(populationSize) : std::string("null");
}

std::string deviationsWord(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " deviation" : " deviations");
}

std::string lawText(const ornivel::AttributeSizeResult& r, std::int64_t populationSize) {
  switch (r.method) {
    case ornivel::AttributeMethod::hypergeometric:
      return "Hypergeometric(N = " + std::to_string(populationSize) +
             ", K_t = " + std::to_string(r.tolerableCount) + ", n)";
    case ornivel::AttributeMethod::binomial:
      return "Binomial(n, " + r.tolerablePercent + " %)";
    case ornivel::AttributeMethod::poisson:
      return "Poisson(n x " + r.tolerablePercent + " %)";
  }
  return "";
}

}  // namespace

std::string attributeSizeConclusion(const ornivel::AttributeSizeResult& r) {
  return "A sample of " + std::to_string(r.sampleSize) + " items with at most " +
         deviationsWord(r.allowedDeviations) + " supports a deviation rate of at most " +
         r.tolerablePercent + " % at " + r.confidencePercent + " % confidence (sampling risk " +
         r.riskPercent + " %).";
}

std::string attributeBoundConclusion(const ornivel::AttributeBoundResult& r) {
  const std::string limit = percentOf(r.upperBoundRate) + " %";
  if (r.supported) {
    return "The sample supports a deviation rate of at most " + r.tolerablePercent + " % at " +
           r.confidencePercent + " % confidence: the upper limit " + limit +
           " is at most the tolerable rate (sampling risk " + r.riskPercent + " %).";
  }
  return "The sample does not support a deviation rate of at most " + r.tolerablePercent +
         " % at " + r.confidencePercent + " % confidence: the upper limit " + limit +
         " is above the tolerable rate (sampling risk " + r.riskPercent + " %).";
}

std::string formatAttributeSize(const AttributeSizeInputs& in,
                                const ornivel::AttributeSizeResult& r) {
  const std::string method = ornivel::attributeMethodName(r.method);
  const std::string n = std::to_string(r.sampleSize), x = std::to_string(r.allowedDeviations);
  const bool hypergeometric = r.method == ornivel::AttributeMethod::hypergeometric;
  if (in.format == AttributeFormat::json) {
    std::string out = "{\"method\":\"" + method +
                      "\",\"confidencePercent\":" + r.confidencePercent +
                      ",\"tolerablePercent\":" + r.tolerablePercent +
                      ",\"expectedPercent\":" + r.expectedPercent +
                      ",\"populationSize\":" + populationJson(in.populationSize);
    if (hypergeometric) out += ",\"tolerableCount\":" + std::to_string(r.tolerableCount);
    out += ",\"sampleSize\":" + n + ",\"allowedDeviations\":" + x +
           ",\"riskPercent\":" + r.riskPercent +
           ",\"riskAtTolerable\":" + jsonNumber(r.riskAtTolerable) +
           ",\"conclusion\":" + jsonString(attributeSizeConclusion(r)) + "}\n";
    return out;
  }
  if (in.format == AttributeFormat::csv) {
    return "method,confidence_percent,tolerable_percent,expected_percent,population_size,"
           "tolerable_count,sample_size,allowed_deviations,risk_at_tolerable\n" +
           method + "," + r.confidencePercent + "," + r.tolerablePercent + "," + r.expectedPercent +
           "," + (in.populationSize > 0 ? std::to_string(in.populationSize) : std::string()) + "," +
           (hypergeometric ? std::to_string(r.tolerableCount) : std::string()) + "," + n + "," + x +
           "," + shortestText(r.riskAtTolerable) + "\n";
  }
  std::string out = "Attribute sample, " + method + ": confidence " + r.confidencePercent +
                    " % (sampling risk " + r.riskPercent + " %), tolerable rate " +
                    r.tolerablePercent + " %, expected rate " + r.expectedPercent + " %\n";
  if (hypergeometric) {
    out += "Population N = " + std::to_string(in.populationSize) +
           ": the tolerable count K_t = ceil(N x " + r.tolerablePercent +
           " %) = " + std::to_string(r.tolerableCount) + "\n";
  }
  out += "Sample size n = " + n + ", allowing x = ceil(n x " + r.expectedPercent + " %) = " + x +
         " " + (r.allowedDeviations == 1 ? "deviation" : "deviations") +
         ": the least n at which P(X <= x) <= " + r.riskPercent + " % for X ~ " +
         lawText(r, in.populationSize) + " (here " + sixDigits(r.riskAtTolerable * 100.0L) +
         " %)\n";
  return out + attributeSizeConclusion(r) + "\n";
}

std::string formatAttributeBound(const AttributeBoundInputs& in,
                                 const ornivel::AttributeBoundResult& r) {
  const std::string method = ornivel::attributeMethodName(r.method);
  const bool hypergeometric = r.method == ornivel::AttributeMethod::hypergeometric;
  if (in.format == AttributeFormat::json) {
    std::string out =
        "{\"method\":\"" + method + "\",\"confidencePercent\":" + r.confidencePercent +
        ",\"drawn\":" + std::to_string(in.drawn) +
        ",\"deviations\":" + std::to_string(in.deviations) +
        ",\"populationSize\":" + populationJson(in.populationSize) +
        ",\"riskPercent\":" + r.riskPercent + ",\"upperBoundRate\":" + jsonNumber(r.upperBoundRate);
    if (hypergeometric) out += ",\"upperBoundK\":" + std::to_string(r.upperBoundK);
    if (r.concluded) {
      out += ",\"tolerablePercent\":" + r.tolerablePercent +
             ",\"supported\":" + (r.supported ? "true" : "false") +
             ",\"conclusion\":" + jsonString(attributeBoundConclusion(r));
    } else {
      out += ",\"tolerablePercent\":null,\"supported\":null,\"conclusion\":null";
    }
    return out + "}\n";
  }
  std::string out = "Attribute sample, " + method + ": " + deviationsWord(in.deviations) +
                    " in n = " + std::to_string(in.drawn) + " items";
  if (in.populationSize > 0) out += " of N = " + std::to_string(in.populationSize);
  out += ", confidence " + r.confidencePercent + " % (sampling risk " + r.riskPercent + " %)\n";
  if (hypergeometric) {
    out +=
        "Upper limit K = " + std::to_string(r.upperBoundK) +
        ": the last K not ruled out, the largest K with P(X <= " + std::to_string(in.deviations) +
        ") > " + r.riskPercent + " %";
    if (r.upperBoundK < in.populationSize) {
      out += " (the first K ruled out is " + std::to_string(r.upperBoundK + 1) + ")";
    }
    out += "; as a rate K / N = " + percentOf(r.upperBoundRate) + " %\n";
  } else if (r.method == ornivel::AttributeMethod::binomial) {
    out += "Upper limit " + percentOf(r.upperBoundRate) +
           " %: the p with P(X <= " + std::to_string(in.deviations) +
           " | n, p) = " + r.riskPercent + " % (one-sided Clopper-Pearson)\n";
  } else {
    out += "Upper limit " + percentOf(r.upperBoundRate) +
           " %: lambda / n with P(X <= " + std::to_string(in.deviations) +
           " | lambda) = " + r.riskPercent + " %\n";
  }
  if (r.concluded) return out + attributeBoundConclusion(r) + "\n";
  return out + "At " + r.confidencePercent + " % confidence the deviation rate is at most " +
         percentOf(r.upperBoundRate) + " %; a tolerable rate gives the conclusion.\n";
}

}  // namespace ornivel_rendering
