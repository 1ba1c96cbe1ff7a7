#include "arguments.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

#include "number_parsing.h"
#include "ornivel/boundary.h"
#include "ornivel/input_checks.h"
#include "shown_text.h"

namespace ornivel_cli {

namespace {

// One option of a command. The table drives both the parser's declarations
// and the spelling rules it does not know itself (abbreviations, a missing
// value). A subcommand gets a table of its own and a CLI::App subcommand
// declared from it.
struct OptionSpec {
  char shortName;
  const char* longName;
  const char* valueHint;  // what the value is, for messages; null for a flag
};

constexpr OptionSpec kBoundaryOptions[] = {
    {'f', "format", "a FORMAT: steps, table, values, csv, json or svg"},
    {'w', "weights", "a FILE (or - for standard input)"},
    {'o', "output", "a FILE (or - for standard output)"},
    {'h', "help", nullptr},
    {'V', "version", nullptr},
};

ArgumentsResult failure(std::string problem) {
  ArgumentsResult result;
  result.problem = std::move(problem);
  return result;
}

ArgumentsResult finished(Options options) {
  ArgumentsResult result;
  result.ok = true;
  result.options = std::move(options);
  return result;
}

// An argument that starts with '-' is a value when it reads as a number or
// at least starts like one ("-5x" is a malformed value, not an option).
bool looksLikeValue(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return true;
  if (arg[1] == '-') return false;
  const char second = arg[1];
  if ((second >= '0' && second <= '9') || second == '.') return true;
  return parseNumber(arg).ok;  // -inf, -nan, -infinity
}

template <std::size_t count>
const OptionSpec* findShort(const OptionSpec (&specs)[count], char name) {
  for (const OptionSpec& spec : specs) {
    if (spec.shortName == name) return &spec;
  }
  return nullptr;
}

// The option a long name stands for: itself, or the one option it is the
// start of. ambiguous lists the candidates when there are several.
template <std::size_t count>
const OptionSpec* findLong(const OptionSpec (&specs)[count], std::string_view name,
                           std::string* ambiguous) {
  if (name.empty()) return nullptr;
  std::vector<const OptionSpec*> starts;
  for (const OptionSpec& spec : specs) {
    const std::string_view full = spec.longName;
    if (full == name) return &spec;
    if (full.substr(0, name.size()) == name) starts.push_back(&spec);
  }
  if (starts.size() == 1) return starts.front();
  for (const OptionSpec* spec : starts) {
    *ambiguous += (ambiguous->empty() ? "--" : " or --") + std::string(spec->longName);
  }
  return nullptr;
}

struct Spelled {
  std::vector<std::string> args;  // long options written out in full
  Action action = Action::compute;
  std::string problem;
};

// What the parser leaves to us: abbreviated long options are written out,
// an option that lacks its value is named, and --help or --version ends the
// reading. Values that follow an option are passed on untouched.
template <std::size_t count>
Spelled spellOut(const OptionSpec (&specs)[count], const std::vector<std::string>& args) {
  Spelled out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      out.args.insert(out.args.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      return out;
    }
    if (looksLikeValue(arg)) {
      out.args.push_back(arg);
      continue;
    }
    const OptionSpec* spec = nullptr;
    bool valueAttached = false;
    std::string written = arg;
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
      std::string ambiguous;
      spec = findLong(specs, name, &ambiguous);
      if (!ambiguous.empty()) {
        out.problem = "ambiguous option " + quotedText(arg) + ": it could be " + ambiguous;
        return out;
      }
      if (spec != nullptr) {
        written = "--" + std::string(spec->longName);
        if (equals != std::string::npos) {
          valueAttached = true;
          if (spec->valueHint != nullptr && equals + 1 == arg.size()) {
            out.problem = written + ": expected " + spec->valueHint + " after '='";
            return out;
          }
          written += arg.substr(equals);
        }
      }
    } else {
      spec = findShort(specs, arg[1]);
      valueAttached = arg.size() > 2;
    }
    if (spec == nullptr) {
      out.args.push_back(arg);  // an unknown option, named after parsing
      continue;
    }
    if (spec->valueHint == nullptr) {
      // A flag: "--help=x" is a mistake; "-hV" asks for the help first.
      if (arg[1] == '-' && valueAttached) {
        out.problem =
            "--" + std::string(spec->longName) + ": takes no value; got " + quotedText(arg);
        return out;
      }
      if (spec->longName == std::string_view("help")) out.action = Action::help;
      if (spec->longName == std::string_view("version")) out.action = Action::version;
      if (out.action != Action::compute) return out;
    }
    out.args.push_back(written);
    if (spec->valueHint != nullptr && !valueAttached) {
      if (i + 1 == args.size()) {
        out.problem =
            "--" + std::string(spec->longName) + ": expected " + spec->valueHint + " after it";
        return out;
      }
      out.args.push_back(args[++i]);
    }
  }
  return out;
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
  if (std::isnan(limitPercent)) return problem + ", which is not a number";
  const double splitCount = std::floor(ornivel::splitProduct(n, limitPercent));
  char bounds[96];
  std::snprintf(bounds, sizeof bounds, " (for N = %ld, LIMIT from about %.6g up to below %.6g)",
                static_cast<long>(n), -100.0 / n, 100.0 * (static_cast<double>(n) + 1.0) / n);
  return problem + ", which gives split count " + shortestText(splitCount) + bounds;
}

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

// A command's arguments read with its table of options: every value given to
// each option (by long name, in order) and the positional values in order.
struct CommandLine {
  Action action = Action::compute;  // help or version, when asked for
  std::map<std::string, std::vector<std::string>> values;
  std::vector<std::string> positionals;
  std::string problem;  // when not empty, the arguments are refused
};

template <std::size_t count>
CommandLine readCommandLine(const OptionSpec (&specs)[count],
                            const std::vector<std::string>& args) {
  CommandLine line;
  const Spelled spelled = spellOut(specs, args);
  line.problem = spelled.problem;
  line.action = spelled.action;
  if (!line.problem.empty() || line.action != Action::compute) return line;

  CLI::App app("ornivel");
  app.set_help_flag();  // --help is ours: the help text, and it wins over errors
  app.allow_extras();   // the positional values come back in order, with unknown options
  std::string known;
  for (const OptionSpec& spec : specs) {
    const std::string names = std::string("-") + spec.shortName + ",--" + spec.longName;
    if (spec.valueHint != nullptr) {
      app.add_option(names)->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    } else {
      app.add_flag(names);
    }
    known +=
        (known.empty() ? "" : ", ") + std::string("-") + spec.shortName + "/--" + spec.longName;
  }
  // CLI11 takes the arguments in reverse order.
  std::vector<std::string> reversed(spelled.args.rbegin(), spelled.args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    line.problem = shownText(error.what());
    return line;
  }

  bool optionsEnded = false;
  for (const std::string& arg : app.remaining()) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && !looksLikeValue(arg)) {
      line.problem = "unknown option " + quotedText(arg) + " (options are " + known +
                     "; use -- before values that start with '-')";
      return line;
    } else {
      line.positionals.push_back(arg);
    }
  }
  for (const OptionSpec& spec : specs) {
    if (spec.valueHint == nullptr) continue;
    const CLI::Option* option = app.get_option(std::string("--") + spec.longName);
    if (option->count() > 0) line.values[spec.longName] = option->results();
  }
  return line;
}

// The value of an option given at most once: false when it was given more
// often, else true with given telling whether it was given at all.
bool singleValue(const CommandLine& line, const char* name, std::string* value, bool* given,
                 std::string* problem) {
  const auto found = line.values.find(name);
  *given = found != line.values.end();
  if (!*given) return true;
  if (found->second.size() > 1) {
    *problem = std::string("--") + name + ": given more than once";
    return false;
  }
  *value = found->second.front();
  return true;
}

ArgumentsResult parseBoundaryArguments(const std::vector<std::string>& args) {
  const CommandLine line = readCommandLine(kBoundaryOptions, args);
  if (!line.problem.empty()) return failure(line.problem);
  Options options;
  if (line.action != Action::compute) {
    options.action = line.action;
    return finished(options);
  }
  const std::vector<std::string>& positionals = line.positionals;

  std::string problem;
  std::string format;
  bool formatGiven = false;
  bool outputGiven = false;
  if (!singleValue(line, "format", &format, &formatGiven, &problem) ||
      !singleValue(line, "weights", &options.weightsPath, &options.weighted, &problem) ||
      !singleValue(line, "output", &options.outputPath, &outputGiven, &problem)) {
    return failure(problem);
  }
  if (formatGiven && !parseFormat(format, &options.format, &problem)) return failure(problem);
  if (options.weighted && options.weightsPath.empty()) {
    return failure("--weights: expected a FILE (or - for standard input)");
  }
  if (outputGiven && options.outputPath.empty()) {
    return failure("--output: expected a FILE (or - for standard output)");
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
  return finished(options);
}

}  // namespace

ArgumentsResult parseArguments(const std::vector<std::string>& args) {
  // A subcommand ("ornivel plan ...") is named by the first argument and
  // reads the arguments after it with readCommandLine and a table of options
  // of its own; without one, the arguments are the boundary's.
  return parseBoundaryArguments(args);
}

std::string weightsSourceName(const Options& options) {
  return options.weightsPath == "-" ? std::string("standard input")
                                    : "'" + shownText(options.weightsPath) + "'";
}

}  // namespace ornivel_cli
