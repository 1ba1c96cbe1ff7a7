#include "arguments.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "number_parsing.h"
#include "ornivel/boundary.h"
#include "ornivel/input_checks.h"

namespace ornivel_cli {

namespace {

ArgumentsResult failure(std::string problem) {
  ArgumentsResult result;
  result.problem = std::move(problem);
  return result;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// An argument that starts with '-' is a value when it reads as a number or
// at least starts like one ("-5x" is a malformed value, not an option).
bool looksLikeValue(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return true;
  if (arg[1] == '-') return false;
  const char second = arg[1];
  if ((second >= '0' && second <= '9') || second == '.') return true;
  return parseNumber(arg).ok;  // -inf, -nan, -infinity
}

bool isPlainInteger(const std::string& text) {
  std::size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (start == text.size()) return false;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

bool parsePopulation(const std::string& text, Options* options, std::string* problem) {
  const std::string expected =
      "N: expected the population size, a whole number of items from 1 "
      "up written in digits (like 250); got " +
      quoted(text);
  if (!isPlainInteger(text)) {
    *problem = expected;
    return false;
  }
  const NumberResult number = parseNumber(text);
  if (!number.ok) {
    *problem = expected;
    return false;
  }
  switch (ornivel::checkPopulation(number.value, ornivel::PopulationRounding::requireWhole,
                                   &options->populationSize)) {
    case ornivel::InputFault::none:
      return true;
    case ornivel::InputFault::populationBelowOne:
      *problem = "N: expected a population size of at least 1 item; got " + quoted(text);
      return false;
    case ornivel::InputFault::populationTooLarge:
    case ornivel::InputFault::populationNotFinite:
      *problem = "N: expected a population size of at most 2147483647 items; got " + quoted(text);
      return false;
    default:
      *problem = expected;
      return false;
  }
}

bool parsePercent(const char* name, const std::string& text, double* value, std::string* problem) {
  const NumberResult number = parseNumber(text);
  if (!number.ok) {
    *problem = std::string(name) + ": expected a decimal number (a percentage); " + quoted(text) +
               " " + number.problem;
    return false;
  }
  *value = number.value;
  return true;
}

std::string splitCountProblem(std::int32_t n, double limitPercent, const std::string& text) {
  const std::string range = "-1 to N = " + std::to_string(n);
  std::string problem =
      "LIMIT: expected a percentage whose split count floor(N * LIMIT / 100) "
      "lies from " +
      range + "; got " + quoted(text);
  if (std::isnan(limitPercent)) return problem + ", which is not a number";
  const double splitCount = std::floor(ornivel::splitProduct(n, limitPercent));
  char bounds[96];
  std::snprintf(bounds, sizeof bounds, " (for N = %ld, LIMIT from about %.6g up to below %.6g)",
                static_cast<long>(n), -100.0 / n, 100.0 * (static_cast<double>(n) + 1.0) / n);
  return problem + ", which gives split count " + shortestText(splitCount) + bounds;
}

bool parseFormat(const std::string& text, OutputFormat* format, std::string* problem) {
  if (text == "table") {
    *format = OutputFormat::table;
  } else if (text == "values") {
    *format = OutputFormat::values;
  } else if (text == "csv") {
    *format = OutputFormat::csv;
  } else if (text == "json") {
    *format = OutputFormat::json;
  } else {
    *problem = "--format: expected table, values, csv or json; got " + quoted(text);
    return false;
  }
  return true;
}

}  // namespace

ArgumentsResult parseArguments(const std::vector<std::string>& args) {
  Options options;
  std::vector<std::string> positionals;
  bool formatGiven = false;
  bool optionsEnded = false;
  std::string problem;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || looksLikeValue(arg)) {
      positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.action = Action::help;
      ArgumentsResult result;
      result.ok = true;
      result.options = options;
      return result;
    }
    if (arg == "--version") {
      options.action = Action::version;
      ArgumentsResult result;
      result.ok = true;
      result.options = options;
      return result;
    }

    // Options with a value: "--name value" or "--name=value".
    std::string name = arg;
    std::string value;
    bool hasValue = false;
    const std::size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      hasValue = true;
    }
    if (name != "--weights" && name != "--format") {
      return failure("unknown option " + quoted(arg) +
                     " (options are --weights, --format, --help, --version; use -- before "
                     "values that start with '-')");
    }
    if (!hasValue) {
      if (i + 1 == args.size()) {
        return failure(name + ": expected " +
                       (name == "--weights" ? std::string("a FILE (or - for standard input)")
                                            : std::string("a FORMAT: table, values, csv or json")) +
                       " after it");
      }
      value = args[++i];
    }
    if (name == "--weights") {
      if (options.weighted) return failure("--weights: given more than once");
      if (value.empty()) return failure("--weights: expected a FILE (or - for standard input)");
      options.weighted = true;
      options.weightsPath = value;
    } else {
      if (formatGiven) return failure("--format: given more than once");
      formatGiven = true;
      if (!parseFormat(value, &options.format, &problem)) return failure(problem);
    }
  }

  if (positionals.size() != 3) {
    return failure("expected three values N LIMIT ODDS; got " + std::to_string(positionals.size()));
  }
  if (!parsePopulation(positionals[0], &options, &problem)) return failure(problem);
  if (!parsePercent("LIMIT", positionals[1], &options.limitPercent, &problem)) {
    return failure(problem);
  }
  if (ornivel::checkSplitCount(options.populationSize, options.limitPercent) !=
      ornivel::InputFault::none) {
    return failure(splitCountProblem(options.populationSize, options.limitPercent, positionals[1]));
  }
  options.splitCount = ornivel::splitCountOf(options.populationSize, options.limitPercent);
  if (!parsePercent("ODDS", positionals[2], &options.oddsPercent, &problem)) {
    return failure(problem);
  }

  ArgumentsResult result;
  result.ok = true;
  result.options = options;
  return result;
}

}  // namespace ornivel_cli
