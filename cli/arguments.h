// The command line of ornivel: options, the three positional values, and the
// checks on them that need no weights.
//
// Options (read by command_line.h, which also spells out how; a subcommand
// adds its own table there):
//   -f, --format FORMAT   steps (default), table, values, csv, json, svg
//   -w, --weights FILE    prior weights; - reads standard input
//   -p, --prior STATEMENT      a prior from what is known (prior_option.h)
//   -o, --output FILE     write the result to FILE; - is standard output
//   --progress, -q/--quiet  the progress bar always, never
//   -h, --help            -V, --version
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ornivel/prior.h"
#include "ornivel/rendering/shown_inputs.h"

namespace ornivel_cli {

using OutputFormat = ornivel_rendering::OutputFormat;

enum class Action { compute, help, version };

// The progress bar: on a terminal for long work (default), always
// (--progress), never (-q, --quiet).
enum class ProgressDisplay { automatic, always, never };

struct Options {
  Action action = Action::compute;
  OutputFormat format = OutputFormat::steps;
  std::int32_t populationSize = 0;  // N
  double limitPercent = 0.0;
  double oddsPercent = 0.0;
  std::int32_t splitCount = 0;  // floor(N * limitPercent / 100), already checked to lie in -1..N
  bool weighted = false;
  std::string weightsPath;      // "-" for standard input; meaningful only when weighted
  bool priorGiven = false;      // --prior STATEMENT, never together with --weights
  std::string priorSpec;        // as given
  ornivel::PriorRequest prior;  // the method and parameters of priorSpec, N and LIMIT
  std::string priorWords;       // the prior in words, once it is made (prior_option.h)
  std::string outputPath;       // empty or "-": standard output
  ProgressDisplay progress = ProgressDisplay::automatic;
};

struct ArgumentsResult {
  bool ok = false;
  Options options;
  std::string problem;  // when not ok: names the argument and what was expected
};

// args are the arguments after the program name.
ArgumentsResult parseArguments(const std::vector<std::string>& args);

// "standard input" for "-", else the path in quotes with unprintable bytes
// escaped.
std::string weightsSourceName(const Options& options);

}  // namespace ornivel_cli
