#include "evaluation_commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "arguments.h"
#include "command_line.h"
#include "command_refusal.h"
#include "number_parsing.h"
#include "ornivel/attributes.h"
#include "ornivel/boundary.h"
#include "ornivel/draw_order.h"
#include "ornivel/evaluation_conclusion.h"
#include "ornivel/findings_evaluation.h"
#include "ornivel/plan_risks.h"
#include "ornivel/population_file.h"
#include "ornivel/rendering/evaluation_formats.h"
#include "ornivel/rendering/weights_digest.h"
#include "ornivel/spreadsheet.h"
#include "ornivel/spreadsheet_files.h"
#include "ornivel/worksheet_format.h"
#include "output.h"
#include "output_file.h"
#include "prior_option.h"
#include "shown_text.h"
#include "tool.h"
#include "watching.h"
#include "workbook_output.h"

namespace ornivel_cli {

namespace {

using ornivel_rendering::EvaluationFormat;
using ornivel_rendering::EvaluationReport;

const OptionRule kHelp = {'h', "help", nullptr};
const OptionRule kVersion = {'V', "version", nullptr};
const OptionRule kOutput = {'o', "output", "a FILE (or - for standard output)"};
const OptionRule kWeights = {'w', "weights", "a FILE (or - for standard input)"};
const OptionRule kPopulation = {'P', "population", "a FILE of ids"};
const OptionRule kIdColumn = {'i', "id-column", "the NAME of the column of ids"};
const OptionRule kSeed = {'s', "seed", "a SEED, a whole number from 0 to 18446744073709551615"};
const OptionRule kSheet = {'\0', "sheet", "the NAME of a sheet of the workbook"};

const std::vector<OptionRule> kSelectOptions = {
    kPopulation, kIdColumn,
    kSheet,      {'c', "count", "the number of items N"},
    kSeed,       {'f', "format", "a FORMAT: steps, csv, json or xlsx"},
    kOutput,     kHelp,
    kVersion};
const std::vector<OptionRule> kWorksheetOptions = {
    kPopulation,
    kIdColumn,
    kSheet,
    kSeed,
    kWeights,
    kPriorOptionRule,
    {'n', "sample-size", "the planned sample size n, a whole number from 1 to N"},
    {'f', "format", "a FORMAT: csv or xlsx"},
    kOutput,
    kHelp,
    kVersion};
const std::vector<OptionRule> kEvaluateOptions = {
    {'t', "worksheet", "a FILE written by ornivel worksheet"},
    {'F', "findings", "the findings: 0s and 1s separated by commas, or a FILE of them"},
    {'n', "drawn", "the number of items drawn n"},
    {'k', "marked", "the number of marked items among them k"},
    {'l', "level", "a LEVEL strictly between 0 and 1"},
    {'\0', "confidence", "a confidence in percent, above 0 and below 100"},
    {'\0', "expected", "an expected rate of marked items in percent"},
    {'\0', "at-k", "a LIST of numbers of marked items K"},
    kPopulation,
    kIdColumn,
    kSheet,
    kWeights,
    kPriorOptionRule,
    {'f', "format", "a FORMAT: steps, csv, json, svg or xlsx"},
    kOutput,
    kHelp,
    kVersion};

// The prior options that the boundary's own parser reads and checks.
constexpr const char* kPriorOptions[] = {"weights", "prior"};

// --output, checked before anything long is computed.
std::string outputPath(const CommandLine& line);

std::string optionValue(const CommandLine& line, const char* name, bool* given) {
  std::string value, problem;
  if (!singleValue(line, name, &value, given, &problem)) refuse(problem);
  if (*given && value.empty()) refuse(std::string("--") + name + ": expected a value");
  return value;
}

std::string outputPath(const CommandLine& line) {
  bool given = false;
  const std::string path = optionValue(line, "output", &given);
  std::string problem;
  if (!checkResultDestination(path, &problem)) refuse(problem, kExitWriteFailed);
  return path;
}

// N, LIMIT, ODDS and the prior options, checked by the boundary's parser.
Options planOptions(const CommandLine& line) {
  std::vector<std::string> args;
  for (const char* name : kPriorOptions) {
    const auto found = line.values.find(name);
    if (found == line.values.end()) continue;
    for (const std::string& value : found->second) {
      args.push_back(std::string("--") + name);
      args.push_back(value);
    }
  }
  args.push_back("--");
  args.insert(args.end(), line.positionals.begin(), line.positionals.end());
  const ArgumentsResult parsed = parseArguments(args);
  if (!parsed.ok) refuse(parsed.problem);
  return parsed.options;
}

// The prior weights of --weights or --prior; empty for the uniform prior.
// options learns the prior's words for what it prints.
std::vector<double> priorWeights(Options* options, std::FILE* in) {
  std::vector<double> weights;
  bool hasWeights = false;
  std::string problem;
  if (!priorWeightsOf(options, in, &weights, &hasWeights, &problem)) refuse(problem);
  if (!hasWeights) weights.clear();
  return weights;
}

std::int64_t parseCount(const std::string& text, const char* name, std::int64_t lowest,
                        std::int64_t highest, const std::string& what) {
  bool digits = !text.empty() && text.size() <= 12;
  for (const char ch : text) digits = digits && ch >= '0' && ch <= '9';
  const std::int64_t value = digits ? std::stoll(text) : -1;
  if (!digits || value < lowest || value > highest) {
    refuse(std::string("--") + name + ": expected " + what + "; got " + quotedText(text));
  }
  return value;
}

// Whether the result is a workbook: -f xlsx, or no --format and an --output
// file named .xlsx.
bool workbookWanted(const CommandLine& line) {
  bool given = false;
  const std::string format = optionValue(line, "format", &given);
  if (given) return format == "xlsx";
  bool outputGiven = false;
  return ornivel_spreadsheets::hasWorkbookName(optionValue(line, "output", &outputGiven));
}

// A workbook to a terminal is refused before anything is computed.
void refuseBookToTerminal(const CommandLine& line, std::FILE* out) {
  bool given = false;
  const std::string problem = workbookDestinationProblem(optionValue(line, "output", &given), out);
  if (!problem.empty()) refuse(problem);
}

void writeBookOutput(const std::string& path, std::FILE* out,
                     const ornivel_spreadsheets::Book& book) {
  const std::string terminal = workbookDestinationProblem(path, out);
  if (!terminal.empty()) refuse(terminal);
  std::string bytes, problem;
  if (!ornivel_spreadsheets::writeBook(book, &bytes, &problem)) refuse(problem, kExitWriteFailed);
  writeOutput(path, out, bytes);
}

// A population file's ids: a workbook (named .xlsx, or bytes that are one)
// by its sheet (--sheet, else the first) and the column --id-column; else
// the CSV file or one id a line.
ornivel::PopulationResult populationOf(const CommandLine& line, const std::string& path,
                                       const std::string& content, const std::string& idColumn) {
  bool sheetGiven = false;
  const std::string sheet = optionValue(line, "sheet", &sheetGiven);
  if (ornivel_spreadsheets::hasWorkbookName(path) ||
      ornivel_spreadsheets::looksLikeWorkbook(content)) {
    return ornivel_spreadsheets::readPopulationBook(content, sheet, idColumn);
  }
  if (sheetGiven) refuse("--sheet: names a sheet of a workbook (.xlsx); the population is text");
  return ornivel::readPopulation(content, idColumn);
}

EvaluationFormat parseFormat(const std::string& text, bool svgAllowed) {
  if (text == "steps") return EvaluationFormat::steps;
  if (text == "csv") return EvaluationFormat::csv;
  if (text == "json") return EvaluationFormat::json;
  if (svgAllowed && text == "svg") return EvaluationFormat::svg;
  refuse(std::string("--format: expected ") +
         (svgAllowed ? "steps, csv, json or svg" : "steps, csv or json") + "; got " +
         quotedText(text));
}

// The boundary of the plan, watched as the boundary command watches it: a
// progress bar on a terminal for long work, and SIGINT or SIGTERM stop it.
std::vector<double> boundaryOf(const Options& plan, const std::vector<double>& weights,
                               std::FILE* err) {
  std::vector<double> boundary(static_cast<std::size_t>(plan.populationSize));
  ornivel::BoundaryParams params;
  params.populationSize = plan.populationSize;
  params.limitPercent = plan.limitPercent;
  params.oddsPercent = plan.oddsPercent;
  params.priorWeights = weights.empty() ? nullptr : weights.data();
  Watch watch(ProgressDisplay::automatic, err);
  const ornivel::Outcome outcome =
      ornivel::computeBoundary(params, boundary.data(), watch.control());
  const int signal = watch.takeStopSignal();
  watch.finish();
  if (outcome == ornivel::Outcome::stopped || signal != 0) {
    refuse(std::string("stopped by ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
               "; nothing was written",
           128 + (signal == 0 ? SIGINT : signal));
  }
  return boundary;
}

struct Selection {
  bool withPopulation = false;
  ornivel::Population population;
  std::string populationName, idColumn;
  std::uint64_t seed = 0;
  std::vector<std::int32_t> order;
};

// --population, --id-column and --seed: the population read and ordered.
// count: the number of items asked for (0: none); a population must hold as
// many. orderWithoutPopulation: the items 1..count are ordered when no
// population is given (select), else only a population is (worksheet).
Selection selection(const CommandLine& line, std::FILE* in, std::FILE* err, std::int64_t count,
                    bool orderWithoutPopulation) {
  Selection chosen;
  bool given = false;
  chosen.populationName = optionValue(line, "population", &chosen.withPopulation);
  chosen.idColumn = optionValue(line, "id-column", &given);
  if (given && !chosen.withPopulation)
    refuse("--id-column: name the column of a --population file");
  bool seedGiven = false;
  const std::string seedText = optionValue(line, "seed", &seedGiven);
  if (seedGiven && !chosen.withPopulation && !orderWithoutPopulation) {
    refuse("--seed: the seed orders the items of a --population file; give one");
  }
  if (chosen.withPopulation) {
    const std::string content = readWhole(chosen.populationName, in, "population");
    ornivel::PopulationResult read =
        populationOf(line, chosen.populationName, content, chosen.idColumn);
    if (!read.ok) {
      refuse("--population: " +
             (chosen.populationName == "-" ? std::string("standard input")
                                           : "'" + shownText(chosen.populationName) + "'") +
             ": " + read.problem);
    }
    chosen.population = std::move(read.population);
    if (count != 0 && count != chosen.population.size()) {
      refuse("--population: the file holds " + std::to_string(chosen.population.size()) +
             " items, but N is " + std::to_string(count));
    }
    count = chosen.population.size();
  }
  if (!chosen.withPopulation && !orderWithoutPopulation) return chosen;
  if (seedGiven) {
    chosen.seed = parseSeed(seedText);
  } else {
    try {
      chosen.seed = ornivel::seedFromOperatingSystem();
    } catch (const std::runtime_error& error) {
      refuse(std::string(error.what()) + "; give --seed");
    }
    const std::string note = "ornivel: seed " + std::to_string(chosen.seed) +
                             " drawn from the operating system; --seed " +
                             std::to_string(chosen.seed) + " draws the same order again\n";
    std::fwrite(note.data(), 1, note.size(), err);
  }
  chosen.order.resize(static_cast<std::size_t>(count));
  ornivel::drawOrder(static_cast<std::int32_t>(count), chosen.seed, chosen.order.data());
  return chosen;
}

void selectCommand(const CommandLine& line, std::FILE* in, std::FILE* out, std::FILE* err) {
  if (!line.positionals.empty()) {
    refuse("select takes no values, only options; got " + quotedText(line.positionals.front()));
  }
  bool given = false;
  const std::string formatText = optionValue(line, "format", &given);
  const bool workbook = workbookWanted(line);
  if (workbook) refuseBookToTerminal(line, out);
  const EvaluationFormat format =
      given && !workbook ? parseFormat(formatText, false) : EvaluationFormat::steps;
  bool countGiven = false;
  const std::string countText = optionValue(line, "count", &countGiven);
  bool populationGiven = line.values.count("population") != 0;
  if (!countGiven && !populationGiven) refuse("give --population FILE or --count N");
  const std::int64_t count =
      countGiven ? parseCount(countText, "count", 1, 2147483647,
                              "the number of items, a whole number from 1 to 2147483647")
                 : 0;
  const std::string output = outputPath(line);
  const Selection chosen = selection(line, in, err, count, true);
  if (workbook) {
    writeBookOutput(output, out,
                    ornivel_spreadsheets::selectionBook(
                        static_cast<std::int32_t>(chosen.order.size()), chosen.seed,
                        chosen.withPopulation ? &chosen.population : nullptr, chosen.order.data()));
    return;
  }
  const std::string text = ornivel_rendering::formatDrawOrder(
      format, static_cast<std::int32_t>(chosen.order.size()), chosen.seed,
      chosen.withPopulation ? &chosen.population : nullptr, chosen.order.data());
  writeOutput(output, out, text);
}

void worksheetCommand(const CommandLine& line, std::FILE* in, std::FILE* out, std::FILE* err) {
  bool formatGiven = false;
  const std::string formatText = optionValue(line, "format", &formatGiven);
  if (formatGiven && formatText != "csv" && formatText != "xlsx") {
    refuse("--format: expected csv or xlsx; got " + quotedText(formatText));
  }
  const bool workbook = workbookWanted(line);
  if (workbook) refuseBookToTerminal(line, out);
  Options plan = planOptions(line);
  const std::vector<double> weights = priorWeights(&plan, in);
  const std::string output = outputPath(line);
  const Selection chosen = selection(line, in, err, plan.populationSize, false);
  const std::vector<double> boundary = boundaryOf(plan, weights, err);
  ornivel::WorksheetPlan sheet;
  bool sampleSizeGiven = false;
  const std::string sampleSizeText = optionValue(line, "sample-size", &sampleSizeGiven);
  if (sampleSizeGiven) {
    sheet.sampleSize = static_cast<std::int32_t>(parseCount(
        sampleSizeText, "sample-size", 1, plan.populationSize,
        "the planned sample size, from 1 to N = " + std::to_string(plan.populationSize)));
  }
  sheet.populationSize = plan.populationSize;
  sheet.limitPercent = plan.limitPercent;
  sheet.oddsPercent = plan.oddsPercent;
  sheet.weighted = !weights.empty();
  if (plan.priorGiven) sheet.priorSpec = plan.priorSpec;
  sheet.weights = weights;
  if (sheet.weighted) sheet.priorWeightsSha256 = ornivel_rendering::priorWeightsSha256(weights);
  sheet.seeded = chosen.withPopulation;
  sheet.seed = chosen.seed;
  sheet.populationName = chosen.populationName;
  sheet.idColumn = chosen.idColumn;
  if (workbook) {
    writeBookOutput(
        output, out,
        ornivel_spreadsheets::worksheetBook(sheet, boundary.data(),
                                            chosen.withPopulation ? &chosen.population : nullptr,
                                            chosen.withPopulation ? chosen.order.data() : nullptr));
    return;
  }
  writeOutput(output, out,
              ornivel::worksheetText(sheet, boundary.data(),
                                     chosen.withPopulation ? &chosen.population : nullptr,
                                     chosen.withPopulation ? chosen.order.data() : nullptr));
}

// --findings: a list written out ("0,1,0") or a file of 0/1 values, one a
// line or separated by commas; a blank line ends them.
std::vector<std::uint8_t> parseFindings(const std::string& value, std::FILE* in) {
  // Digits and commas are a list; so is text with commas that names no
  // file, so that a wrong element is named ("0,1,x": value 3). Anything
  // else names a file.
  struct stat status;
  const bool written =
      (value.find_first_not_of("0123456789, ") == std::string::npos &&
       (value.find(',') != std::string::npos || value == "0" || value == "1")) ||
      (value.find(',') != std::string::npos && value != "-" && ::stat(value.c_str(), &status) != 0);
  const std::string text = written ? value : readWhole(value, in, "findings");
  std::vector<std::uint8_t> findings;
  std::size_t position = 0;
  std::size_t lineNumber = 0;
  bool ended = false;
  std::size_t endedAt = 0;
  while (position <= text.size()) {
    std::size_t newline = text.find('\n', position);
    if (newline == std::string::npos) newline = text.size();
    std::string lineText = text.substr(position, newline - position);
    position = newline + 1;
    ++lineNumber;
    if (!lineText.empty() && lineText.back() == '\r') lineText.pop_back();
    if (lineText.find_first_not_of(" \t") == std::string::npos) {
      if (!ended && !findings.empty()) endedAt = lineNumber;
      ended = ended || !findings.empty();
      continue;
    }
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = lineText.find(',', start);
      std::string item =
          lineText.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      const std::size_t first = item.find_first_not_of(" \t");
      item = first == std::string::npos
                 ? std::string()
                 : item.substr(first, item.find_last_not_of(" \t") - first + 1);
      const std::string where = written ? "value " + std::to_string(findings.size() + 1)
                                        : "line " + std::to_string(lineNumber);
      if (item.empty() && comma == std::string::npos && start > 0) break;  // a trailing comma
      if (item != "0" && item != "1") {
        refuse("--findings: " + where + " is " + quotedText(item) +
               "; expected 1 (marked) or 0 (not marked)");
      }
      if (ended) {
        refuse("--findings: line " + std::to_string(lineNumber) + " follows the blank line " +
               std::to_string(endedAt) + ", which ends the findings");
      }
      findings.push_back(item == "1" ? 1 : 0);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return findings;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool samePlan(const Options& given, const std::vector<double>& givenWeights,
              const ornivel::WorksheetPlan& sheet) {
  const auto sameBits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  if (given.populationSize != sheet.populationSize ||
      !sameBits(given.limitPercent, sheet.limitPercent) ||
      !sameBits(given.oddsPercent, sheet.oddsPercent) || givenWeights.empty() == sheet.weighted) {
    return false;
  }
  if (givenWeights.empty()) return true;
  for (std::size_t j = 0; j < givenWeights.size(); ++j) {
    if (!sameBits(givenWeights[j], sheet.weights[j])) return false;
  }
  return true;
}

std::string sheetPlanText(const ornivel::WorksheetPlan& sheet) {
  return "N = " + std::to_string(sheet.populationSize) + ", LIMIT " +
         shortestText(sheet.limitPercent) + ", ODDS " + shortestText(sheet.oddsPercent) + ", " +
         (!sheet.priorSpec.empty() ? "prior " + sheet.priorSpec
          : sheet.weighted         ? "prior weights"
                                   : "uniform prior");
}

// --population with --worksheet: the sheet's ids must be the population's
// order for the seed the sheet records, row by row.
void checkSheetOrder(const CommandLine& line, const ornivel::WorksheetContents& sheet,
                     std::int32_t populationSize, const std::string& shown, std::FILE* in) {
  bool given = false;
  const std::string path = optionValue(line, "population", &given);
  std::string idColumn = optionValue(line, "id-column", &given);
  if (!given) idColumn = sheet.plan.idColumn;
  if (!sheet.plan.seeded) {
    refuse("--population: " + shown +
           " records no seed, so it gives no order of the draws to check its ids against");
  }
  const std::string shownPopulation =
      path == "-" ? std::string("standard input") : "'" + shownText(path) + "'";
  ornivel::PopulationResult read =
      populationOf(line, path, readWhole(path, in, "population"), idColumn);
  if (!read.ok) refuse("--population: " + shownPopulation + ": " + read.problem);
  if (read.population.size() != populationSize) {
    refuse("--population: the file holds " + std::to_string(read.population.size()) +
           " items, but the sheet's N is " + std::to_string(populationSize));
  }
  std::vector<std::int32_t> order(static_cast<std::size_t>(populationSize));
  ornivel::drawOrder(populationSize, sheet.plan.seed, order.data());
  const std::string problem = ornivel::sheetOrderProblem(sheet, read.population, order.data());
  if (!problem.empty()) {
    refuse("--worksheet: " + shown + " against " + shownPopulation + " with the seed " +
           std::to_string(sheet.plan.seed) + ": " + problem);
  }
}

// --expected PCT and --at-k LIST: the risks of the plan ended after n
// draws (the sheet's planned sample size, else the draws evaluated), at
// K_e = ceil(N x PCT / 100) exactly and at c + 1 and each K asked. The
// request is kept in evaluated; the risks are computed when compute is set
// (the report computes its own from the request).
void planRisksOf(const CommandLine& line, const ornivel::BoundaryParams& params,
                 const double* boundary, std::int32_t sampleSize, bool compute,
                 EvaluatedFindings* evaluated) {
  EvaluationReport* report = &evaluated->report;
  bool expectedGiven = false, atKGiven = false;
  const std::string expected = optionValue(line, "expected", &expectedGiven);
  const std::string atK = optionValue(line, "at-k", &atKGiven);
  if (!expectedGiven && !atKGiven) return;
  const std::int32_t n = params.populationSize;
  ornivel::PlanRiskRequest& request = evaluated->riskRequest;
  ornivel_rendering::PlanRiskInputs& risks = report->risks;
  if (expectedGiven) {
    std::int64_t count = 0;
    if (!ornivel::countAtPercent(n, expected, &count) ||
        !ornivel::shownPercent(expected, &risks.expectedPercent)) {
      refuse("--expected: expected a rate of marked items in percent from 0 to 100 (like 1); got " +
             quotedText(expected));
    }
    request.expectedGiven = true;
    request.expectedCount = static_cast<std::int32_t>(count);
    const std::string refusal = ornivel::expectedCountProblem(
        request.expectedCount, risks.expectedPercent, report->plan.splitCount);
    if (!refusal.empty()) refuse("--expected: " + refusal);
  }
  if (atKGiven) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = atK.find(',', start);
      const std::string item =
          atK.substr(start, comma == std::string::npos ? comma : comma - start);
      request.markedCounts.push_back(static_cast<std::int32_t>(
          parseCount(item, "at-k", 0, n,
                     "whole numbers of marked items from 0 to N = " + std::to_string(n) +
                         ", separated by commas")));
      const std::string refusal =
          ornivel::acceptanceCountProblem(request.markedCounts.back(), report->plan.splitCount);
      if (!refusal.empty()) refuse("--at-k: " + refusal);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (sampleSize < 1) {
    refuse(
        "--expected and --at-k: the risks are those of a plan of at least 1 draw; none were "
        "drawn");
  }
  risks.expectedGiven = request.expectedGiven;
  if (!compute) return;
  ornivel::SamplingPlan sampling;
  sampling.populationSize = n;
  sampling.boundary = boundary;
  sampling.sampleSize = sampleSize;
  risks.sampleSize = sampleSize;
  risks.risks = ornivel::planRisks(sampling, report->plan.splitCount, request);
  report->risksGiven = true;
}

// The evaluation as a book: its facts (the JSON format's fields) and, when
// walked from findings, a table of the draws with their findings.
ornivel_spreadsheets::Book evaluationBook(const EvaluationReport& report, std::int32_t n) {
  ornivel_spreadsheets::Book book;
  book.factsSheet = "Evaluation";
  std::string problem;
  if (!ornivel_spreadsheets::bookFromJson(
          ornivel_rendering::formatEvaluation(EvaluationFormat::json, report), "Draws", "draw",
          &book, &problem)) {
    refuse(problem, kExitWriteFailed);
  }
  if (report.fromFindings) {
    ornivel_spreadsheets::Table draws;
    draws.sheetName = "Findings";
    ornivel_spreadsheets::Column draw{
        "draw", ornivel_spreadsheets::ColumnKind::number, 0.0, {}, {}};
    ornivel_spreadsheets::Column marked{
        "marked", ornivel_spreadsheets::ColumnKind::number, 0.0, {}, {}};
    ornivel_spreadsheets::Column count{
        "marked so far", ornivel_spreadsheets::ColumnKind::number, 0.0, {}, {}};
    ornivel_spreadsheets::Column bound{
        "boundary", ornivel_spreadsheets::ColumnKind::number, 0.0, {}, {}};
    double running = 0.0;
    for (std::size_t i = 0; i < report.findings.size() && i < static_cast<std::size_t>(n); ++i) {
      running += report.findings[i];
      draw.numbers.push_back(static_cast<double>(i) + 1.0);
      marked.numbers.push_back(report.findings[i]);
      count.numbers.push_back(running);
      bound.numbers.push_back(report.boundary[i]);
    }
    draws.columns = {draw, marked, count, bound};
    book.tables.push_back(std::move(draws));
  }
  return book;
}

// The findings of --worksheet, --findings or --drawn with --marked against
// the plan's boundary, evaluated at the level of --level or --confidence.
EvaluatedFindings evaluatedFindings(const CommandLine& line, std::FILE* in, std::FILE* err,
                                    bool computeRisks = true) {
  EvaluatedFindings evaluated;
  bool levelGiven = false;
  const std::string levelText = optionValue(line, "level", &levelGiven);
  double level = 0.95;
  if (levelGiven) {
    const NumberResult number = parseNumber(levelText);
    if (!number.ok || !(number.value > 0.0 && number.value < 1.0)) {
      refuse("--level: expected a level strictly between 0 and 1 (like 0.95); got " +
             quotedText(levelText));
    }
    level = number.value;
  }
  bool confidenceGiven = false;
  const std::string confidenceText = optionValue(line, "confidence", &confidenceGiven);
  if (confidenceGiven) {
    if (levelGiven) refuse("--level and --confidence: give one or the other");
    // The level is the confidence over 100, formed from the decimal typed.
    std::string fraction;
    const bool read = ornivel::fractionOfPercent(confidenceText, &fraction);
    const NumberResult number = parseNumber(fraction);
    if (!read || !number.ok || !(number.value > 0.0 && number.value < 1.0)) {
      refuse(
          "--confidence: expected a confidence in percent above 0 and below 100 (like 95); "
          "got " +
          quotedText(confidenceText));
    }
    level = number.value;
  }
  bool sheetGiven = false, findingsGiven = false, drawnGiven = false, markedGiven = false;
  const std::string sheetPath = optionValue(line, "worksheet", &sheetGiven);
  const std::string findingsText = optionValue(line, "findings", &findingsGiven);
  const std::string drawnText = optionValue(line, "drawn", &drawnGiven);
  const std::string markedText = optionValue(line, "marked", &markedGiven);
  if (drawnGiven != markedGiven) refuse("--drawn and --marked: give both, or findings instead");
  if (drawnGiven && (sheetGiven || findingsGiven)) {
    refuse("--drawn and --marked: give them or findings (--worksheet, --findings), not both");
  }
  if (!drawnGiven && !sheetGiven && !findingsGiven) {
    refuse("give --worksheet FILE, --findings LIST, or --drawn n with --marked k");
  }

  const bool populationGiven = line.values.count("population") != 0;
  if (!sheetGiven && (populationGiven || line.values.count("id-column") != 0)) {
    refuse(
        "--population: it checks the ids of a --worksheet against the order of the draws; "
        "give the sheet");
  }
  if (line.values.count("id-column") != 0 && !populationGiven) {
    refuse("--id-column: name the column of a --population file");
  }
  if (line.values.count("sheet") != 0 && !populationGiven) {
    refuse("--sheet: names the sheet of a --population workbook; give one");
  }

  Options& plan = evaluated.plan;
  std::vector<double>& weights = evaluated.weights;
  std::vector<double>& boundary = evaluated.boundary;
  EvaluationReport& report = evaluated.report;
  std::int32_t plannedSampleSize = 0;  // recorded by the sheet; 0: none
  if (sheetGiven) {
    evaluated.sheetBytes = readWhole(sheetPath, in, "worksheet");
    // A book's draws are its sheet Draws (else its first); --sheet names the
    // sheet of a --population workbook.
    const bool sheetIsBook = ornivel_spreadsheets::hasWorkbookName(sheetPath) ||
                             ornivel_spreadsheets::looksLikeWorkbook(evaluated.sheetBytes);
    evaluated.sheet = sheetIsBook
                          ? ornivel_spreadsheets::readWorksheetBook(evaluated.sheetBytes, "")
                          : ornivel::readWorksheet(evaluated.sheetBytes);
    const ornivel::WorksheetContents& sheet = evaluated.sheet;
    const std::string shown = "'" + shownText(sheetPath) + "'";
    if (!sheet.ok) refuse("--worksheet: " + shown + ": " + sheet.problem);
    if (sheet.headerMissing) {
      // The rows alone: the plan must come from the command line.
      if (line.positionals.empty()) {
        refuse("--worksheet: " + shown +
               " has no # lines that record the plan: give N LIMIT ODDS (and --prior or "
               "--weights, as when it was written) on the command line");
      }
      plan = planOptions(line);
      weights = priorWeights(&plan, in);
      if (sheet.boundary.size() > static_cast<std::size_t>(plan.populationSize)) {
        refuse("--worksheet: " + shown + " has " + std::to_string(sheet.boundary.size()) +
               " rows, but N is " + std::to_string(plan.populationSize));
      }
      const std::string note = "ornivel evaluate: " + shown +
                               " has no header (its # lines were removed): the plan is the one "
                               "given on the command line\n";
      std::fwrite(note.data(), 1, note.size(), err);
    } else {
      // The sheet's plan through the boundary's own checks; a stated prior
      // is made again from its statement.
      std::vector<std::string> args;
      if (!sheet.plan.priorSpec.empty()) args = {"--prior", sheet.plan.priorSpec};
      for (const std::string& value :
           {std::string("--"), std::to_string(sheet.plan.populationSize),
            shortestText(sheet.plan.limitPercent), shortestText(sheet.plan.oddsPercent)}) {
        args.push_back(value);
      }
      const ArgumentsResult parsed = parseArguments(args);
      if (!parsed.ok) refuse("--worksheet: " + shown + ": the header's plan: " + parsed.problem);
      plan = parsed.options;
      if (plan.priorGiven) {
        weights = priorWeights(&plan, in);
        if (!sheet.plan.weights.empty() && !sameBits(weights, sheet.plan.weights)) {
          refuse("--worksheet: " + shown + ": the header's priorWeights are not those of its " +
                 "priorSpec " + quotedText(sheet.plan.priorSpec) + ": the sheet was edited");
        }
      } else {
        // The sheet's own weights, named by the sheet.
        plan.weighted = sheet.plan.weighted;
        plan.weightsPath = sheetPath;
        weights = sheet.plan.weights;
      }
      if (!sheet.plan.priorWeightsSha256.empty() &&
          ornivel_rendering::priorWeightsSha256(weights) != sheet.plan.priorWeightsSha256) {
        refuse("--worksheet: " + shown + ": the prior's weights have the SHA-256 " +
               ornivel_rendering::priorWeightsSha256(weights) + ", but the header records " +
               shownText(sheet.plan.priorWeightsSha256) +
               ": the sheet was edited, or its prior is made otherwise by this version");
      }
      if (!line.positionals.empty() || line.values.count("weights") != 0 ||
          line.values.count("prior") != 0) {
        Options givenPlan = planOptions(line);
        const std::vector<double> givenWeights = priorWeights(&givenPlan, in);
        ornivel::WorksheetPlan recorded = sheet.plan;
        recorded.weights = weights;
        if (!samePlan(givenPlan, givenWeights, recorded)) {
          refuse("--worksheet: " + shown + " records the plan " + sheetPlanText(sheet.plan) +
                 ", not the one given here");
        }
      }
    }
    if (populationGiven) checkSheetOrder(line, sheet, plan.populationSize, shown, in);
    boundary = boundaryOf(plan, weights, err);
    for (std::size_t i = 0; i < sheet.boundary.size(); ++i) {
      const double a = sheet.boundary[i];
      if (std::memcmp(&a, &boundary[i], sizeof a) != 0) {
        refuse("--worksheet: " + shown + ": the boundary at draw " + std::to_string(i + 1) +
               " reads " + shortestText(a) + ", but the plan in its header gives " +
               shortestText(boundary[i]) +
               ": the sheet was edited, or its rows belong to another plan");
      }
    }
    plannedSampleSize = sheet.plan.sampleSize;
    report.findings = sheet.findings;
    if (findingsGiven) {
      if (!sheet.findings.empty()) {
        refuse("--findings: the worksheet holds findings already; give them in one place");
      }
      report.findings = parseFindings(findingsText, in);
    }
    report.fromFindings = true;
  } else {
    plan = planOptions(line);
    weights = priorWeights(&plan, in);
    boundary = boundaryOf(plan, weights, err);
    if (findingsGiven) {
      report.findings = parseFindings(findingsText, in);
      report.fromFindings = true;
    }
  }
  const std::int32_t n = plan.populationSize;
  std::int32_t drawn = 0, marked = 0;
  if (report.fromFindings) {
    if (report.findings.size() > static_cast<std::size_t>(n)) {
      refuse("--findings: " + std::to_string(report.findings.size()) +
             " findings, but the population holds N = " + std::to_string(n) + " items");
    }
    const ornivel::FindingsWalk walk = ornivel::walkFindings(
        boundary.data(), report.findings.data(), static_cast<std::int32_t>(report.findings.size()));
    drawn = walk.drawn;
    marked = walk.marked;
  } else {
    drawn = static_cast<std::int32_t>(parseCount(
        drawnText, "drawn", 0, n, "the number of items drawn, from 0 to N = " + std::to_string(n)));
    marked = static_cast<std::int32_t>(parseCount(markedText, "marked", 0, drawn,
                                                  "the number of marked items among the " +
                                                      std::to_string(drawn) + " drawn, from 0 to " +
                                                      std::to_string(drawn)));
  }
  ornivel::BoundaryParams params;
  params.populationSize = n;
  params.limitPercent = plan.limitPercent;
  params.oddsPercent = plan.oddsPercent;
  params.priorWeights = weights.empty() ? nullptr : weights.data();
  try {
    report.result = ornivel::evaluateFindings(params, boundary.data(), drawn, marked, level);
    report.conclusion = ornivel::concludeEvaluation(params, boundary.data(), report.result);
    report.concluded = true;
  } catch (const ornivel::EvaluationError& error) {
    if (error.fault() == ornivel::EvaluationFault::weightsNotUsable) {
      refuse("--weights: the evaluation needs prior weights that are finite and not negative");
    }
    refuse("the prior gives no weight to any K that these findings leave possible");
  }
  report.plan = shownInputs(plan);
  report.boundary = boundary.data();
  planRisksOf(line, params, boundary.data(), plannedSampleSize > 0 ? plannedSampleSize : drawn,
              computeRisks, &evaluated);
  return evaluated;
}

void evaluateCommand(const CommandLine& line, std::FILE* in, std::FILE* out, std::FILE* err) {
  bool given = false;
  const std::string formatText = optionValue(line, "format", &given);
  const bool workbook = workbookWanted(line);
  if (workbook) refuseBookToTerminal(line, out);
  const EvaluationFormat format = workbook ? EvaluationFormat::json
                                  : given  ? parseFormat(formatText, true)
                                           : EvaluationFormat::steps;
  const std::string output = outputPath(line);
  EvaluatedFindings evaluated = evaluatedFindings(line, in, err);
  evaluated.report.boundary = evaluated.boundary.data();
  if (workbook) {
    writeBookOutput(output, out, evaluationBook(evaluated.report, evaluated.plan.populationSize));
    return;
  }
  writeOutput(output, out, ornivel_rendering::formatEvaluation(format, evaluated.report));
}

std::string commandHelp(const std::string& name) {
  if (name == "select") {
    return R"(Usage: ornivel select [OPTIONS] (--population FILE | --count N) [--seed SEED]

The order in which to draw the items: a uniformly random permutation (the
Fisher-Yates shuffle) from the generator pcg32 (PCG XSH RR 64/32, stream
"ORNIVEL") with Lemire's unbiased bounded integers. The same seed gives the
same order on every build and in the Python and R packages. Without --seed
one is drawn from the operating system and printed on standard error, so
that it can be recorded.

Options:
  -P, --population FILE  the items' ids: one a line, or a CSV file with
                         --id-column; - reads standard input
  -i, --id-column NAME   the header of the column that holds the ids
      --sheet NAME       the sheet of a population workbook (.xlsx; default
                         the first), its first row the header
  -c, --count N          N items, numbered 1..N (without a population)
  -s, --seed SEED        a whole number from 0 to 18446744073709551615
  -f, --format FORMAT    steps (default) a table draw, item, id; csv: header
                         draw,item,id; json: the seed, items and ids;
                         xlsx: a workbook (also by -o FILE.xlsx)
  -o, --output FILE      write the order to FILE (through a temporary file)
  -h, --help             this text
Item numbers count the items in the file's order, from 1.
)";
  }
  if (name == "worksheet") {
    return R"(Usage: ornivel worksheet [OPTIONS] [--] N LIMIT ODDS

A CSV worksheet with one row per draw: draw, the item's id (with
--population), the boundary b[i], and an empty column marked for 1 (marked)
or 0 (not marked). A comment header records N, LIMIT, ODDS, the prior and the
seed, so that the sheet alone records the plan; ornivel evaluate --worksheet
reads it back.

Options:
  -P, --population FILE  the items' ids (see ornivel select --help); the
                         rows follow their order of the draws
  -i, --id-column NAME   the column of the ids in a CSV file or a workbook
      --sheet NAME       the sheet of a population workbook (default the first)
  -s, --seed SEED        the seed of the order (drawn and printed when not
                         given)
  -w, --weights FILE     prior weights of K = 0..N, as for the boundary
  -p, --prior STATEMENT       a prior from what is known, as for the boundary; the
                         sheet records its weights
  -n, --sample-size n    the planned sample size: the sheet records it and
                         holds the first n draws
  -f, --format FORMAT    csv (default) or xlsx: a workbook with the sheet
                         Draws (draw, id as text, boundary, marked,
                         misstatement, note; the header row frozen) and the
                         sheet Plan of the header's facts; -o FILE.xlsx too
  -o, --output FILE      write the sheet to FILE
  -h, --help             this text
)";
  }
  return R"(Usage: ornivel evaluate [OPTIONS] --worksheet FILE [-P FILE] [N LIMIT ODDS]
  or:  ornivel evaluate [OPTIONS] N LIMIT ODDS --findings LIST|FILE
  or:  ornivel evaluate [OPTIONS] N LIMIT ODDS --drawn n --marked k

Walks the findings draw by draw and stops at the first draw i whose count of
marked items X_i reaches the boundary b[i] (the excess range is accepted
there), or at the last finding. Then, for the n draws with k marked items,
under the same prior: the decision (from the boundary itself), the posterior
probabilities of the tolerable range K <= c and of the excess range, the
posterior odds and the Bayes factor against the threshold 100 / ODDS, the
most likely K, its posterior mean and an upper credible bound, and the same
for the marked items among those not drawn. The posterior is summed in
extended precision over the hypergeometric likelihood times the prior
(relative error below 1e-13 for N up to 10^5).

Options:
  -t, --worksheet FILE   a sheet from ornivel worksheet (CSV, or a workbook
                         .xlsx read from its sheets Draws and Plan), its
                         marked column filled in; N LIMIT ODDS, when given,
                         must match it
                         (a sheet whose # lines were removed needs them)
  -P, --population FILE  with --worksheet: the population the sheet was
                         drawn from; each row's id must be its draw's item in
                         the order of the seed the sheet records
  -i, --id-column NAME   the column of the ids (default: the sheet's)
      --sheet NAME       the sheet of a population workbook (default the first)
  -F, --findings LIST    0s and 1s separated by commas, or a FILE with one a
                         line; a blank ends the findings
  -n, --drawn n          the number of items drawn (with --marked)
  -k, --marked k         the marked items among them
  -l, --level LEVEL      the credible bound's level (default 0.95)
      --confidence PCT   or the level as a confidence in percent (95 is 0.95):
                         the sample supports the tolerable range K <= c at
                         that confidence when the upper credible bound is at
                         most c; else it does not decide it, and the least n
                         at which the same count would support it is named
                         (the boundary is sequential: sampling may go on)
      --expected PCT     the risk of incorrect rejection: the probability
                         of a crossing within n draws (the sheet's planned
                         sample size, else the draws evaluated) when K is
                         K_e = ceil(N x PCT / 100), exactly as typed; with
                         the risk of incorrect acceptance at K = c + 1 (the
                         probability of no crossing within n draws)
      --at-k LIST        the risk of incorrect acceptance at these K too
                         (whole numbers separated by commas); csv carries
                         the first, at c + 1
  -w, --weights FILE     prior weights of K = 0..N, as for the boundary
  -p, --prior STATEMENT       a prior from what is known, as for the boundary
  -f, --format FORMAT    steps (default), csv (a header and one row), json,
                         svg (the boundary with the running count), xlsx
                         (a workbook of the json's fields and the findings;
                         also by -o FILE.xlsx)
  -o, --output FILE      write the result to FILE
  -h, --help             this text
)";
}

}  // namespace

bool evaluateForReport(const CommandLine& line, std::FILE* in, std::FILE* err,
                       EvaluatedFindings* evaluated, int* status, std::string* problem) {
  bool done = false;
  try {
    *evaluated = evaluatedFindings(line, in, err, false);
    evaluated->report.boundary = evaluated->boundary.data();
    done = true;
  } catch (const Refusal& refusal) {
    *status = refusal.status;
    *problem = refusal.message;
  }
  return done;
}

bool isEvaluationCommand(const std::string& name) {
  return name == "select" || name == "worksheet" || name == "evaluate";
}

int runEvaluationCommand(const std::string& name, const std::vector<std::string>& args,
                         std::FILE* in, std::FILE* out, std::FILE* err) {
  const std::vector<OptionRule>& rules = name == "select"      ? kSelectOptions
                                         : name == "worksheet" ? kWorksheetOptions
                                                               : kEvaluateOptions;
  return runRefusable(name, err, [&] {
    const CommandLine line = readCommandLine(rules, args);
    if (!line.problem.empty()) refuse(line.problem);
    if (line.request != CommandLine::Request::none) {
      writeOutput("", out,
                  line.request == CommandLine::Request::help ? commandHelp(name) : versionText());
      return;
    }
    if (name == "select") {
      selectCommand(line, in, out, err);
    } else if (name == "worksheet") {
      worksheetCommand(line, in, out, err);
    } else {
      evaluateCommand(line, in, out, err);
    }
  });
}

}  // namespace ornivel_cli
