// The command line of ornivel: options, the three positional values, and the
// checks on them that need no weights.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ornivel_cli {

enum class OutputFormat { table, values, csv, json };

enum class Action { compute, help, version };

struct Options {
  Action action = Action::compute;
  OutputFormat format = OutputFormat::table;
  std::int32_t populationSize = 0;  // N
  double limitPercent = 0.0;
  double oddsPercent = 0.0;
  std::int32_t splitCount = 0;  // floor(N * limitPercent / 100), already checked to lie in -1..N
  bool weighted = false;
  std::string weightsPath;  // "-" for standard input; meaningful only when weighted
};

struct ArgumentsResult {
  bool ok = false;
  Options options;
  std::string problem;  // when not ok: names the argument and what was expected
};

// args are the arguments after the program name. Negative numbers (-5, -0.5,
// -inf) are values, not options; "--" ends the options. --help and --version
// win over everything after them.
ArgumentsResult parseArguments(const std::vector<std::string>& args);

}  // namespace ornivel_cli
