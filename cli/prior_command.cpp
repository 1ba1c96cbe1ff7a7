#include "prior_command.h"

#include <cstdio>
#include <new>
#include <utility>

#include "arguments.h"
#include "command_line.h"
#include "number_parsing.h"
#include "ornivel/fp_environment.h"
#include "ornivel/rendering/prior_formats.h"
#include "ornivel/spreadsheet.h"
#include "ornivel/spreadsheet_files.h"
#include "output.h"
#include "output_file.h"
#include "prior_option.h"
#include "shown_text.h"
#include "subcommand_options.h"
#include "tool.h"
#include "workbook_output.h"

namespace ornivel_cli {

namespace {

const std::vector<OptionRule> kPriorCommandOptions = {
    {'f', "format", "a FORMAT: steps, csv, json, svg or xlsx"},
    {'o', "output", "a FILE (or - for standard output)"},
    {'h', "help", nullptr},
    {'V', "version", nullptr},
};

void report(std::FILE* err, const std::string& message) {
  const std::string line = "ornivel: prior: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), err);
}

}  // namespace

int runPriorCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const CommandLine line = readCommandLine(kPriorCommandOptions, args);
  if (!line.problem.empty()) {
    report(err, line.problem);
    std::fprintf(err, "Try 'ornivel prior --help' for more information.\n");
    return kExitBadInput;
  }
  if (line.request != CommandLine::Request::none) {
    const std::string text =
        line.request == CommandLine::Request::help ? priorCommandHelpText() : versionText();
    return writeAll(text, out) ? kExitDone : kExitWriteFailed;
  }
  std::string problem;
  std::string formatText, outputPath;
  bool formatGiven = false, outputGiven = false;
  using ornivel_rendering::PriorFormat;
  PriorFormat format = PriorFormat::steps;
  const auto refuse = [&](const std::string& message) {
    report(err, message);
    std::fprintf(err, "Try 'ornivel prior --help' for more information.\n");
    return kExitBadInput;
  };
  if (!singleValue(line, "format", &formatText, &formatGiven, &problem) ||
      !singleValue(line, "output", &outputPath, &outputGiven, &problem)) {
    return refuse(problem);
  }
  // A workbook (-f xlsx, or no --format and an --output named .xlsx) is
  // made of the json: the prior's numbers as facts, its weights as a table.
  const bool workbook =
      formatGiven ? formatText == "xlsx" : ornivel_spreadsheets::hasWorkbookName(outputPath);
  if (workbook) {
    format = PriorFormat::json;
  } else if (formatGiven) {
    static const struct {
      const char* name;
      PriorFormat format;
    } kFormats[] = {{"steps", PriorFormat::steps},
                    {"csv", PriorFormat::csv},
                    {"json", PriorFormat::json},
                    {"svg", PriorFormat::svg}};
    bool known = false;
    for (const auto& entry : kFormats) {
      if (formatText == entry.name) {
        format = entry.format;
        known = true;
      }
    }
    if (!known)
      return refuse("--format: expected steps, csv, json, svg or xlsx; got " +
                    quotedText(formatText));
  }
  if (outputGiven && outputPath.empty()) {
    return refuse("--output: expected a FILE (or - for standard output)");
  }
  const std::vector<std::string>& values = line.positionals;
  if (values.size() != 3) {
    return refuse("expected three values N LIMIT STATEMENT; got " + std::to_string(values.size()));
  }
  // N and LIMIT are read and checked as the boundary reads them.
  const ArgumentsResult boundary = parseArguments({"--", values[0], values[1], "0"});
  if (!boundary.ok) return refuse(boundary.problem);
  ornivel::PriorRequest request;
  if (!parsePriorSpec(values[2], &request, &problem)) {
    return refuse("STATEMENT" + problem.substr(std::string("--prior").size()));
  }
  request.populationSize = boundary.options.populationSize;
  request.limitPercent = boundary.options.limitPercent;
  if (!checkResultDestination(outputPath, &problem)) {
    report(err, problem);
    return kExitWriteFailed;
  }
  if (workbook && !(problem = workbookDestinationProblem(outputPath, out)).empty()) {
    return refuse(problem);
  }
  std::string output;
  try {
    const ornivel::PriorResult prior = ornivel::makePrior(request);
    if (prior.fault == ornivel::PriorFault::weightsNotAllowed) throw std::bad_alloc();
    if (prior.fault != ornivel::PriorFault::none) {
      const std::string parameter = prior.parameter == "limitPercent"
                                        ? "LIMIT" + prior.problem.substr(prior.parameter.size())
                                        : prior.problem;
      return refuse("STATEMENT " + std::string(ornivel::priorMethodName(request.method)) + ": " +
                    parameter);
    }
    output = ornivel_rendering::formatPrior(format, request.limitPercent, values[2],
                                            prior.description, prior.weights);
  } catch (const std::bad_alloc&) {
    report(err, "out of memory: the N + 1 prior weights of N = " +
                    std::to_string(request.populationSize) + " cannot be had");
    return kExitOutOfMemory;
  }
  if (workbook) {
    // The weights' table counts K from 0, as the weights file and the csv do.
    ornivel_spreadsheets::Book book;
    book.factsSheet = "Prior";
    std::string bytes;
    bool made = ornivel_spreadsheets::bookFromJson(output, "Weights", "K", &book, &problem);
    if (made) {
      ornivel::runInStandardFpEnvironment([&] {
        for (auto& table : book.tables) {
          if (table.sheetName != "Weights" || table.columns.empty()) continue;
          for (double& k : table.columns.front().numbers) k -= 1.0;
        }
      });
      made = ornivel_spreadsheets::writeBook(book, &bytes, &problem);
    }
    if (!made) {
      report(err, problem);
      return kExitWriteFailed;
    }
    output = std::move(bytes);
  }
  if (!writeResult(outputPath, output, out, &problem)) {
    report(err, problem);
    return kExitWriteFailed;
  }
  return kExitDone;
}

std::string priorCommandHelpText() {
  return R"(Usage: ornivel prior [OPTIONS] [--] N LIMIT STATEMENT

The prior over the number K of marked items among N that STATEMENT states, for
the split count c = floor(N * LIMIT / 100): its family and parameters, the
earlier sample it is equivalent to, P(K <= c), the prior odds of the excess
range, its mean and mode, and a 95 % upper bound for K and as a rate.
--prior STATEMENT on the boundary and on plan gives the same weights.

STATEMENT, one of:
)" + priorFormsText() +
         R"(
Options:
  -f, --format FORMAT  steps (default) the prior in words
                       csv     "k,weight", one row per K, after a comment line
                               with the prior in words; --weights reads it
                               back to the same bits
                       json    one object: the prior's numbers and weights
                       svg     a plot of the prior against K with c marked
                       xlsx    a workbook: the json's numbers on the sheet
                               Prior, the weights on the sheet Weights (also
                               by an --output FILE named .xlsx)
  -o, --output FILE    write the result to FILE instead of standard output;
                       FILE is replaced only by a whole result
  -h, --help           this text

The weights are beta-binomial probabilities times one common factor (the
largest weight is 1), computed the same way on every build.

Example:
  ornivel prior 250 2.8 sample:2,120
)";
}

}  // namespace ornivel_cli
