/*
 * Turns the command line into a checked Options, or into one message saying what is wrong.
 * parseArguments hands the arguments to parseBoundaryArguments, which lets readCommandLine
 * separate options from positionals, then reads the options, the prior and finally N, LIMIT and
 * ODDS. N has to come before LIMIT, because the range allowed for the split count depends on it.
 * The first problem met ends the parse, and its text travels back in ArgumentsResult.
 */
#include "arguments.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "command_line.h"
#include "number_parsing.h"
#include "ornivel/boundary.h"
#include "ornivel/input_checks.h"
#include "prior_option.h"
#include "shown_text.h"

namespace ornivel_cli {

namespace {

// The options of the boundary's command line.
const std::vector<OptionRule> kBoundaryOptions = {
    {'f', "format", "a FORMAT: steps, table, values, csv, json or svg"},
    {'w', "weights", "a FILE (or - for standard input)"},
    kPriorOptionRule,
    {'o', "output", "a FILE (or - for standard output)"},
    {'h', "help", nullptr},
    {'V', "version", nullptr},
};

// Leaves ok untouched, so the result reads as a failure only through that member's default.
ArgumentsResult failure(std::string problem) {
  ArgumentsResult result;
  result.problem = std::move(problem);
  return result;
}

// Also used for help and version, where only the action has been filled in.
ArgumentsResult finished(Options options) {
  ArgumentsResult result;
  result.ok = true;
  result.options = std::move(options);
  return result;
}

// Accepts an optional sign and then at least one digit: "+250" and "-5" pass, while "", "-", "2.5"
// and "1e3" do not. The sign is let through so that "-5" gets the message about size rather than
// the one about form.
bool isPlainInteger(const std::string& text) {
  std::size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (start == text.size()) return false;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Form is checked before size: "2.5" stops at the digit test, "0" is told at least 1 item, and
// "3000000000" at most 2147483647. options->populationSize is written only on success.
bool parsePopulation(const std::string& text, Options* options, std::string* problem) {
  const std::string expected =
      "N: expected the population size, a whole number of items from 1 "
      "up written in digits (like 250); got " +
      quotedText(text);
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
      *problem = "N: expected a population size of at least 1 item; got " + quotedText(text);
      return false;
    // The text is known to be digits by now, so a value that is not finite means a number beyond
    // the range of a double and shares the message about size.
    case ornivel::InputFault::populationTooLarge:
    case ornivel::InputFault::populationNotFinite:
      *problem =
          "N: expected a population size of at most 2147483647 items; got " + quotedText(text);
      return false;
    default:
      *problem = expected;
      return false;
  }
}

// name is the positional's label and opens the message. Only the form is checked here; the range
// of LIMIT needs N and is tested by the caller.
bool parsePercent(const char* name, const std::string& text, double* value, std::string* problem) {
  const NumberResult number = parseNumber(text);
  if (!number.ok) {
    *problem = std::string(name) + ": expected a decimal number (a percentage); " +
               quotedText(text) + " " + number.problem;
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
      range + "; got " + quotedText(text);
  // Returned early because a NaN has no split count to show.
  if (std::isnan(limitPercent)) return problem + ", which is not a number";
  const double splitCount = std::floor(ornivel::splitProduct(n, limitPercent));
  char bounds[96];
  // The bounds solve -1 <= N * LIMIT / 100 < N + 1 for LIMIT. For N = 250 they are -0.4 and 100.4,
  // so a LIMIT of 101 gives 252.5, hence split count 252, and is refused. N has passed
  // checkPopulation, so the divisions never meet a zero.
  std::snprintf(bounds, sizeof bounds, " (for N = %ld, LIMIT from about %.6g up to below %.6g)",
                static_cast<long>(n), -100.0 / n, 100.0 * (static_cast<double>(n) + 1.0) / n);
  return problem + ", which gives split count " + shortestText(splitCount) + bounds;
}

// Names must match exactly, so "CSV" is refused. A new format also has to be added to the message
// below and to the text in kBoundaryOptions.
bool parseFormat(const std::string& text, OutputFormat* format, std::string* problem) {
  static const struct {
    const char* name;
    OutputFormat format;
  } kFormats[] = {{"steps", OutputFormat::steps},   {"table", OutputFormat::table},
                  {"values", OutputFormat::values}, {"csv", OutputFormat::csv},
                  {"json", OutputFormat::json},     {"svg", OutputFormat::svg}};
  for (const auto& known : kFormats) {
    if (text == known.name) {
      *format = known.format;
      return true;
    }
  }
  *problem = "--format: expected steps, table, values, csv, json or svg; got " + quotedText(text);
  return false;
}

ArgumentsResult parseBoundaryArguments(const std::vector<std::string>& args) {
  const CommandLine line = readCommandLine(kBoundaryOptions, args);
  if (!line.problem.empty()) return failure(line.problem);
  Options options;
  // Answered before any value is looked at, so a request for help succeeds without N, LIMIT and
  // ODDS.
  if (line.request != CommandLine::Request::none) {
    options.action = line.request == CommandLine::Request::help ? Action::help : Action::version;
    return finished(options);
  }
  const std::vector<std::string>& positionals = line.positionals;

  std::string problem;
  std::string format;
  bool formatGiven = false;
  bool outputGiven = false;
  // The chain stops at the first option that fails, which keeps its message in problem from being
  // overwritten by a later one.
  if (!singleValue(line, "format", &format, &formatGiven, &problem) ||
      !singleValue(line, "weights", &options.weightsPath, &options.weighted, &problem) ||
      !singleValue(line, "output", &options.outputPath, &outputGiven, &problem)) {
    return failure(problem);
  }
  if (formatGiven && !parseFormat(format, &options.format, &problem)) return failure(problem);
  // The flag tells an option that was given an empty value from one that was left out; only the
  // former is an error.
  if (options.weighted && options.weightsPath.empty()) {
    return failure("--weights: expected a FILE (or - for standard input)");
  }
  if (outputGiven && options.outputPath.empty()) {
    return failure("--output: expected a FILE (or - for standard output)");
  }

  if (!readPriorOption(line, &options, &problem)) return failure(problem);

  // Guarantees that indexes 0 to 2 exist for the reads below.
  if (positionals.size() != 3) {
    return failure("expected three values N LIMIT ODDS; got " + std::to_string(positionals.size()));
  }
  if (!parsePopulation(positionals[0], &options, &problem)) return failure(problem);
  if (!parsePercent("LIMIT", positionals[1], &options.limitPercent, &problem)) {
    return failure(problem);
  }
  // Has to precede splitCountOf, whose cast to int32 is defined only for a floor that fits.
  if (ornivel::checkSplitCount(options.populationSize, options.limitPercent) !=
      ornivel::InputFault::none) {
    return failure(splitCountProblem(options.populationSize, options.limitPercent, positionals[1]));
  }
  options.splitCount = ornivel::splitCountOf(options.populationSize, options.limitPercent);
  if (!parsePercent("ODDS", positionals[2], &options.oddsPercent, &problem)) {
    return failure(problem);
  }
  // The prior holds its own N and LIMIT. They are copied once both have passed their checks, so
  // they agree with the boundary's.
  options.prior.populationSize = options.populationSize;
  options.prior.limitPercent = options.limitPercent;
  return finished(options);
}

}  // namespace

ArgumentsResult parseArguments(const std::vector<std::string>& args) {
  // A subcommand ("ornivel plan ...") is named by the first argument and
  // reads the arguments after it with readCommandLine and a table of options
  // of its own (command_line.h); without one, the arguments are the
  // boundary's.
  return parseBoundaryArguments(args);
}

// Standard input is named without quotes, so a file that happens to be called "standard input"
// still reads differently in a message.
std::string weightsSourceName(const Options& options) {
  return options.weightsPath == "-" ? std::string("standard input")
                                    : "'" + shownText(options.weightsPath) + "'";
}

}  // namespace ornivel_cli
