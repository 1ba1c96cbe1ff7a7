#include "plan_command.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "number_parsing.h"
#include "ornivel/boundary.h"
#include "ornivel/input_checks.h"
#include "ornivel/plan.h"
#include "output.h"
#include "plan_formats.h"
#include "shown_text.h"
#include "tool.h"
#include "weights_file.h"

namespace ornivel_cli {

namespace {

// Beyond this many items the default is an even grid rather than every K.
constexpr std::int32_t kEveryKUpTo = 100;
constexpr std::int32_t kDefaultGridPoints = 101;

// The options of plan itself. The others (--format, --weights, --output,
// --version) are the boundary's and are read by its parser.
struct PlanOption {
  char shortName;  // 0: none
  const char* longName;
};
constexpr PlanOption kPlanOptions[] = {{'n', "sample-size"}, {'k', "k"}, {0, "k-grid"}};
// The boundary's options that take a value, whose value is passed on as it is.
constexpr PlanOption kBoundaryValueOptions[] = {{'f', "format"}, {'w', "weights"}, {'o', "output"}};
// Every long option, for abbreviations.
constexpr const char* kAllLongOptions[] = {"sample-size", "k",      "k-grid", "format",
                                           "weights",     "output", "help",   "version"};

PlanArgumentsResult refused(std::string problem) {
  PlanArgumentsResult result;
  result.problem = std::move(problem);
  return result;
}

// As the boundary's parser decides it: an argument that starts with '-' is a
// value when it reads as a number or starts like one.
bool looksLikeValue(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return true;
  if (arg[1] == '-') return false;
  if ((arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.') return true;
  return parseNumber(arg).ok;
}

// The long option name stands for, written out: itself, or the one option
// it starts; empty when none, with ambiguous set when several.
std::string fullLongName(std::string_view name, std::string* ambiguous) {
  std::vector<std::string> starts;
  for (const char* full : kAllLongOptions) {
    if (name == full) return full;
    if (!name.empty() && std::string_view(full).substr(0, name.size()) == name) {
      starts.emplace_back(full);
    }
  }
  if (starts.size() == 1) return starts.front();
  for (const std::string& start : starts)
    *ambiguous += (ambiguous->empty() ? "--" : " or --") + start;
  return "";
}

const char* planOptionOfShort(char name) {
  for (const PlanOption& option : kPlanOptions) {
    if (option.shortName != 0 && option.shortName == name) return option.longName;
  }
  return nullptr;
}

bool isBoundaryValueOption(const std::string& arg) {
  for (const PlanOption& option : kBoundaryValueOptions) {
    if (arg == std::string("-") + option.shortName || arg == std::string("--") + option.longName) {
      return true;
    }
  }
  return false;
}

// What the arguments hold for plan's own options, and the rest for the
// boundary's parser.
struct SplitArguments {
  std::vector<std::string> boundaryArgs;
  std::vector<std::pair<std::string, std::string>> planValues;  // long name, value
  bool help = false;
  std::string problem;
};

SplitArguments splitArguments(const std::vector<std::string>& args) {
  SplitArguments split;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      split.boundaryArgs.insert(split.boundaryArgs.end(),
                                args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      return split;
    }
    if (looksLikeValue(arg)) {
      split.boundaryArgs.push_back(arg);
      continue;
    }
    std::string name;
    std::string value;
    bool valueAttached = false;
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      std::string ambiguous;
      name = fullLongName(
          std::string_view(arg).substr(2, equals == std::string::npos ? equals : equals - 2),
          &ambiguous);
      if (!ambiguous.empty()) {
        split.problem = "ambiguous option " + quotedText(arg) + ": it could be " + ambiguous;
        return split;
      }
      if (equals != std::string::npos) {
        valueAttached = true;
        value = arg.substr(equals + 1);
      }
    } else if (const char* planName = planOptionOfShort(arg[1])) {
      name = planName;
      valueAttached = arg.size() > 2;
      if (valueAttached) value = arg.substr(2);
    } else if (arg == "-h") {
      name = "help";
    }
    if (name == "help") {
      split.help = true;
      return split;
    }
    const bool planOption = name == "sample-size" || name == "k" || name == "k-grid";
    if (!planOption) {
      // The boundary's, written out in full when it was abbreviated, with
      // its value passed on untouched.
      const std::string written =
          name.empty() ? arg : "--" + name + (valueAttached ? "=" + value : std::string());
      split.boundaryArgs.push_back(written);
      if (!valueAttached && isBoundaryValueOption(written) && i + 1 < args.size()) {
        split.boundaryArgs.push_back(args[++i]);
      }
      continue;
    }
    if (!valueAttached) {
      if (i + 1 == args.size()) {
        split.problem = "--" + name + ": expected a value after it";
        return split;
      }
      value = args[++i];
    }
    split.planValues.emplace_back(name, value);
  }
  return split;
}

// A whole number written in digits, within lowest..highest.
bool parseWhole(const std::string& text, double lowest, double highest, std::int64_t* value) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool sign = i == 0 && (text[i] == '-' || text[i] == '+');
    if (!sign && (text[i] < '0' || text[i] > '9')) return false;
  }
  const NumberResult number = parseNumber(text);
  if (!number.ok || !(number.value >= lowest && number.value <= highest)) return false;
  *value = static_cast<std::int64_t>(number.value);
  return true;
}

bool parseMarkedCounts(const std::string& text, std::int32_t n, std::vector<std::int32_t>* counts,
                       std::string* problem) {
  const std::string expected =
      "--k: expected whole numbers of marked items from 0 to N = " + std::to_string(n) +
      ", separated by commas, with FROM:TO for a range; got ";
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    const std::size_t colon = item.find(':');
    std::int64_t from = 0;
    std::int64_t to = 0;
    bool ok = false;
    if (colon == std::string::npos) {
      ok = parseWhole(item, 0, n, &from);
      to = from;
    } else {
      ok = parseWhole(item.substr(0, colon), 0, n, &from) &&
           parseWhole(item.substr(colon + 1), 0, n, &to) && from <= to;
    }
    if (!ok) {
      *problem = expected + quotedText(item) + (item == text ? "" : " in " + quotedText(text));
      return false;
    }
    for (std::int64_t k = from; k <= to; ++k) counts->push_back(static_cast<std::int32_t>(k));
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

void report(std::FILE* err, const std::string& message) {
  const std::string line = "ornivel: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), err);
}

// The prior weights of the boundary options, or false with a message.
bool readWeights(const Options& options, std::FILE* in, std::vector<double>* weights,
                 std::string* problem) {
  const std::string source = weightsSourceName(options);
  std::FILE* stream = in;
  if (options.weightsPath != "-") {
    stream = std::fopen(options.weightsPath.c_str(), "rb");
    if (stream == nullptr) {
      *problem = "--weights: cannot read " + source + ": " + std::strerror(errno);
      return false;
    }
  }
  WeightsReader reader(options.populationSize);
  char chunk[65536];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, stream);
    if (!reader.feed(std::string_view(chunk, got)) || got < sizeof chunk) break;
  }
  const bool readError = std::ferror(stream) != 0;
  const int error = errno;
  if (stream != in) std::fclose(stream);
  if (readError) {
    *problem = "--weights: cannot read " + source + ": " + std::strerror(error);
    return false;
  }
  WeightsResult read = reader.finish();
  if (!read.ok) {
    *problem = "--weights: " + source + ": " + read.problem;
    return false;
  }
  if (ornivel::checkWeightCount(options.populationSize, read.values.size()) !=
      ornivel::InputFault::none) {
    *problem = "--weights: " + source + ": too few prior weights";
    return false;
  }
  *weights = std::move(read.values);
  return true;
}

bool writeAll(const std::string& text, std::FILE* stream) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

}  // namespace

PlanArgumentsResult parsePlanArguments(const std::vector<std::string>& args) {
  const SplitArguments split = splitArguments(args);
  if (!split.problem.empty()) return refused(split.problem);
  if (split.help) {
    PlanArgumentsResult result;
    result.ok = true;
    result.help = true;
    return result;
  }
  const ArgumentsResult boundary = parseArguments(split.boundaryArgs);
  if (!boundary.ok) {
    // The boundary's parser lists its own options; plan has three more.
    std::string problem = boundary.problem;
    const std::size_t list = problem.find(" (options are ");
    if (problem.rfind("unknown option ", 0) == 0 && list != std::string::npos) {
      problem = problem.substr(0, list) +
                " (options are -n/--sample-size, -k/--k, --k-grid, -f/--format, -w/--weights, "
                "-o/--output, -h/--help, -V/--version; use -- before values that start with '-')";
    }
    return refused(problem);
  }
  PlanArgumentsResult result;
  PlanOptions& options = result.options;
  options.boundary = boundary.options;
  if (options.boundary.action != Action::compute) {
    result.ok = true;  // --version
    return result;
  }
  if (options.boundary.format == OutputFormat::values) {
    return refused(
        "--format: values is a format of the boundary alone; plan writes steps, "
        "table, csv, json or svg");
  }
  const std::int32_t n = options.boundary.populationSize;

  const std::string* sampleSize = nullptr;
  const std::string* markedCounts = nullptr;
  const std::string* grid = nullptr;
  for (const auto& [name, value] : split.planValues) {
    const std::string** slot =
        name == "sample-size" ? &sampleSize : (name == "k" ? &markedCounts : &grid);
    if (*slot != nullptr) return refused("--" + name + ": given more than once");
    *slot = &value;
  }
  if (markedCounts != nullptr && grid != nullptr) {
    return refused("--k and --k-grid: give one or the other");
  }

  options.sampleSize = n;
  if (sampleSize != nullptr) {
    std::int64_t value = 0;
    if (!parseWhole(*sampleSize, 1, n, &value)) {
      return refused(
          "--sample-size: expected the largest number of draws, a whole number from "
          "1 to N = " +
          std::to_string(n) + "; got " + quotedText(*sampleSize));
    }
    options.sampleSize = static_cast<std::int32_t>(value);
  }

  std::string problem;
  if (markedCounts != nullptr) {
    if (!parseMarkedCounts(*markedCounts, n, &options.markedCounts, &problem)) {
      return refused(problem);
    }
  } else {
    std::int64_t points = n < kEveryKUpTo ? n + 1 : kDefaultGridPoints;
    if (grid != nullptr && !parseWhole(*grid, 2, 2147483647.0, &points)) {
      return refused(
          "--k-grid: expected the number of values of K, a whole number of at least "
          "2; got " +
          quotedText(*grid));
    }
    options.markedCounts = ornivel::markedCountGrid(n, static_cast<std::int32_t>(points));
  }
  result.ok = true;
  return result;
}

int runPlanCommand(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                   std::FILE* err) {
  const PlanArgumentsResult parsed = parsePlanArguments(args);
  if (!parsed.ok) {
    report(err, "plan: " + parsed.problem);
    std::fprintf(err, "Try 'ornivel plan --help' for more information.\n");
    return kExitBadInput;
  }
  if (parsed.help || parsed.options.boundary.action != Action::compute) {
    const std::string text = parsed.help ? planHelpText() : versionText();
    if (!writeAll(text, out)) {
      report(err, std::string("cannot write the result: ") + std::strerror(errno));
      return kExitWriteFailed;
    }
    return kExitDone;
  }
  const PlanOptions& options = parsed.options;
  const Options& boundary = options.boundary;
  std::string problem;
  std::string output;
  try {
    std::vector<double> weights;
    if (boundary.weighted && !readWeights(boundary, in, &weights, &problem)) {
      report(err, "plan: " + problem);
      return kExitBadInput;
    }
    ornivel::BoundaryParams params;
    params.populationSize = boundary.populationSize;
    params.limitPercent = boundary.limitPercent;
    params.oddsPercent = boundary.oddsPercent;
    params.priorWeights = boundary.weighted ? weights.data() : nullptr;
    const std::vector<ornivel::PlanPoint> points =
        ornivel::planForBoundary(params, options.sampleSize, options.markedCounts);
    output = formatPlan(options, points);
  } catch (const std::bad_alloc&) {
    report(err, "plan: out of memory for N = " + std::to_string(boundary.populationSize));
    return kExitOutOfMemory;
  } catch (const std::length_error&) {
    report(err, "plan: out of memory for N = " + std::to_string(boundary.populationSize));
    return kExitOutOfMemory;
  }

  const bool toFile = !boundary.outputPath.empty() && boundary.outputPath != "-";
  std::FILE* stream = toFile ? std::fopen(boundary.outputPath.c_str(), "wb") : out;
  if (stream == nullptr) {
    report(err, "--output: cannot write '" + shownText(boundary.outputPath) +
                    "': " + std::strerror(errno));
    return kExitWriteFailed;
  }
  const bool written = writeAll(output, stream);
  const int error = errno;
  const bool closed = !toFile || std::fclose(stream) == 0;
  if (!written || !closed) {
    report(err, "cannot write the result" +
                    (toFile ? " to '" + shownText(boundary.outputPath) + "'" : std::string()) +
                    ": " + std::strerror(error));
    return kExitWriteFailed;
  }
  return kExitDone;
}

std::string planHelpText() {
  return R"(Usage: ornivel plan [OPTIONS] [--] N LIMIT ODDS

What the boundary of N, LIMIT and ODDS (see ornivel --help) does as a sampling
plan. Items are drawn one at a time, not put back, until the marked count
among the draws reaches the boundary, or until n items are drawn. For each
true number K of marked items in the population, plan gives
  the probability that the boundary is reached within n draws (the
  operating characteristic), and
  the average number of items drawn: the draw that reaches the boundary,
  or n when none does (the average sample number).
Both are exact up to double rounding (relative error near 1e-15), computed
on all processors; the results are the same whatever their number.

Options:
  -n, --sample-size n  sampling ends after n draws at the latest: a whole
                       number from 1 to N (default N)
  -k, --k LIST         the values of K: whole numbers from 0 to N and FROM:TO
                       ranges, separated by commas (0,5,10:20)
      --k-grid COUNT   COUNT values of K spread evenly from 0 to N, rounded
                       to whole numbers (every K when COUNT > N)
                       Without --k or --k-grid: every K for N up to 100,
                       else a grid of 101.
  -f, --format FORMAT  steps or table (default) what the inputs mean, then
                               one row per K: its range (tolerable K <= c or
                               excess K > c), the probability and the
                               average draws, to six digits
                       csv     header marked_count,cross_probability,
                               average_draws, one row per K, every number
                               to the last bit
                       json    one object with the inputs and the points
                       svg     both curves against K, c marked, as an SVG
                               picture
  -w, --weights FILE   prior weights of K = 0..N, as for the boundary
  -o, --output FILE    write the result to FILE instead of standard output
  -h, --help           this text

Example:
  ornivel plan 10 20 5 --k 0,2,3,5,10
)";
}

}  // namespace ornivel_cli
