#include "attributes_command.h"

#include <cstdint>

#include "command_line.h"
#include "ornivel/attributes.h"
#include "ornivel/rendering/attribute_formats.h"
#include "ornivel/spreadsheet.h"
#include "output.h"
#include "output_file.h"
#include "shown_text.h"
#include "subcommand_options.h"
#include "tool.h"
#include "workbook_output.h"

namespace ornivel_cli {

namespace {

const std::vector<OptionRule> kSizeOptions = {
    {'\0', "confidence", "a confidence in percent"},
    {'\0', "tolerable", "a tolerable rate of deviation in percent"},
    {'\0', "expected", "an expected rate of deviation in percent"},
    {'\0', "population", "a population size N"},
    {'\0', "method", "a METHOD: hypergeometric, binomial or poisson"},
    {'f', "format", "a FORMAT: text, json, csv or xlsx"},
    {'o', "output", "a FILE (or - for standard output)"},
    {'h', "help", nullptr},
    {'V', "version", nullptr},
};

const std::vector<OptionRule> kBoundOptions = {
    {'\0', "confidence", "a confidence in percent"},
    {'\0', "drawn", "the sample size n"},
    {'\0', "deviations", "the number of deviations k found"},
    {'\0', "population", "a population size N"},
    {'\0', "method", "a METHOD: hypergeometric, binomial or poisson"},
    {'\0', "tolerable", "a tolerable rate of deviation in percent"},
    {'f', "format", "a FORMAT: text, json or xlsx"},
    {'o', "output", "a FILE (or - for standard output)"},
    {'h', "help", nullptr},
    {'V', "version", nullptr},
};

// A whole number of digits from lowest to highest.
bool readCount(const std::string& text, std::int64_t lowest, std::int64_t highest,
               std::int64_t* value) {
  if (text.empty() || text.size() > 12) return false;
  std::int64_t v = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  if (v < lowest || v > highest) return false;
  *value = v;
  return true;
}

bool readMethod(const std::string& text, bool given, ornivel::AttributeMethod* method,
                std::string* problem) {
  if (!given) return true;
  if (!ornivel::attributeMethodNamed(text, method)) {
    *problem = "--method: expected hypergeometric, binomial or poisson; got " + quotedText(text);
    return false;
  }
  return true;
}

// The room's refusal, named by the option it came from.
std::string optionProblem(const std::string& parameter, const std::string& problem) {
  return "--" + parameter + ": " + problem;
}

// --population N: true when absent or a whole count of items.
bool readPopulation(const std::string& text, bool given, std::int64_t* populationSize,
                    std::string* problem) {
  if (!given || readCount(text, 1, 2147483647, populationSize)) return true;
  *problem =
      "--population: expected a population size N from 1 to 2147483647 items, in digits; got " +
      quotedText(text);
  return false;
}

// --format: text, json, xlsx and, where the result has one, csv. A workbook
// (-f xlsx, or no --format and an --output named .xlsx) is made of the json.
bool readFormat(const std::string& text, bool given, bool csv, const std::string& outputPath,
                ornivel_rendering::AttributeFormat* format, bool* workbook, std::string* problem) {
  *workbook = given ? text == "xlsx" : ornivel_spreadsheets::hasWorkbookName(outputPath);
  if (*workbook) {
    *format = ornivel_rendering::AttributeFormat::json;
    return true;
  }
  if (!given || text == "text") return true;
  if (text == "json") {
    *format = ornivel_rendering::AttributeFormat::json;
    return true;
  }
  if (csv && text == "csv") {
    *format = ornivel_rendering::AttributeFormat::csv;
    return true;
  }
  *problem = std::string("--format: expected text") +
             (csv ? ", json, csv or xlsx" : ", json or xlsx") + "; got " + quotedText(text);
  return false;
}

// The result as it was asked for: shown as it is, or its json as a book
// with its facts on the sheet factsSheet.
bool writeShown(const std::string& path, const std::string& shown, bool workbook,
                const char* factsSheet, std::FILE* out, std::string* problem) {
  if (!workbook) return writeResult(path, shown, out, problem);
  std::string bytes;
  return jsonAsWorkbook(shown, factsSheet, "Table", "row", "", &bytes, problem) &&
         writeResult(path, bytes, out, problem);
}

// The exit of a plan or a limit that could not be had; kExitDone when it was.
int faultExit(const SubcommandMessages& messages, ornivel::AttributeFault fault,
              const std::string& parameter, const std::string& problem) {
  switch (fault) {
    case ornivel::AttributeFault::none:
      break;
    case ornivel::AttributeFault::input:
      return messages.refuse(optionProblem(parameter, problem));
    case ornivel::AttributeFault::notFound:
      return messages.fail(problem, kExitBadInput);
    case ornivel::AttributeFault::outOfMemory:
      return messages.fail(problem, kExitOutOfMemory);
  }
  return kExitDone;
}

int runSize(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const SubcommandMessages messages{"attributes", "size", err};
  CommandLine line;
  int status = kExitDone;
  if (!readOptionsOnly(kSizeOptions, args, messages, attributesCommandHelpText, out, &line,
                       &status))
    return status;
  OptionValues values{line, {}};
  ornivel::AttributeSizeRequest request;
  std::string population, method, format, outputPath;
  bool expectedGiven = false, populationGiven = false, formatGiven = false, outputGiven = false;
  if (!values.get("confidence", true, &request.confidencePercent, nullptr) ||
      !values.get("tolerable", true, &request.tolerablePercent, nullptr) ||
      !values.get("expected", false, &request.expectedPercent, &expectedGiven) ||
      !values.get("population", false, &population, &populationGiven) ||
      !values.get("method", false, &method, &request.methodGiven) ||
      !values.get("format", false, &format, &formatGiven) ||
      !values.get("output", false, &outputPath, &outputGiven)) {
    return messages.refuse(values.problem);
  }
  if (!expectedGiven) request.expectedPercent = "0";
  std::string problem;
  status = kExitBadInput;
  ornivel_rendering::AttributeSizeInputs inputs;
  bool workbook = false;
  if (!readPopulation(population, populationGiven, &request.populationSize, &problem) ||
      !readMethod(method, request.methodGiven, &request.method, &problem) ||
      !readFormat(format, formatGiven, true, outputPath, &inputs.format, &workbook, &problem) ||
      !readOutput(outputPath, outputGiven, &problem, &status)) {
    return status == kExitBadInput ? messages.refuse(problem) : messages.fail(problem, status);
  }
  if (workbook && !(problem = workbookDestinationProblem(outputPath, out)).empty()) {
    return messages.refuse(problem);
  }
  const ornivel::AttributeSizeResult result = ornivel::planAttributeSample(request);
  if (result.fault != ornivel::AttributeFault::none) {
    return faultExit(messages, result.fault, result.parameter, result.problem);
  }
  inputs.populationSize = request.populationSize;
  if (!writeShown(outputPath, ornivel_rendering::formatAttributeSize(inputs, result), workbook,
                  "Plan", out, &problem)) {
    return messages.fail(problem, kExitWriteFailed);
  }
  return kExitDone;
}

int runBound(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const SubcommandMessages messages{"attributes", "bound", err};
  CommandLine line;
  int status = kExitDone;
  if (!readOptionsOnly(kBoundOptions, args, messages, attributesCommandHelpText, out, &line,
                       &status))
    return status;
  OptionValues values{line, {}};
  ornivel::AttributeBoundRequest request;
  std::string drawn, deviations, population, method, format, outputPath;
  bool populationGiven = false, formatGiven = false, outputGiven = false;
  if (!values.get("confidence", true, &request.confidencePercent, nullptr) ||
      !values.get("drawn", true, &drawn, nullptr) ||
      !values.get("deviations", true, &deviations, nullptr) ||
      !values.get("population", false, &population, &populationGiven) ||
      !values.get("method", false, &method, &request.methodGiven) ||
      !values.get("tolerable", false, &request.tolerablePercent, &request.tolerableGiven) ||
      !values.get("format", false, &format, &formatGiven) ||
      !values.get("output", false, &outputPath, &outputGiven)) {
    return messages.refuse(values.problem);
  }
  const std::string largest = std::to_string(ornivel::kLargestDrawnSample);
  if (!readCount(drawn, 1, ornivel::kLargestDrawnSample, &request.drawn)) {
    return messages.refuse("--drawn: expected a sample size n from 1 to " + largest +
                           ", in digits; got " + quotedText(drawn));
  }
  if (!readCount(deviations, 0, request.drawn, &request.deviations)) {
    return messages.refuse("--deviations: expected a number of deviations k from 0 to n = " +
                           std::to_string(request.drawn) + ", in digits; got " +
                           quotedText(deviations));
  }
  std::string problem;
  status = kExitBadInput;
  ornivel_rendering::AttributeBoundInputs inputs;
  bool workbook = false;
  if (!readPopulation(population, populationGiven, &request.populationSize, &problem) ||
      !readMethod(method, request.methodGiven, &request.method, &problem) ||
      !readFormat(format, formatGiven, false, outputPath, &inputs.format, &workbook, &problem) ||
      !readOutput(outputPath, outputGiven, &problem, &status)) {
    return status == kExitBadInput ? messages.refuse(problem) : messages.fail(problem, status);
  }
  if (workbook && !(problem = workbookDestinationProblem(outputPath, out)).empty()) {
    return messages.refuse(problem);
  }
  const ornivel::AttributeBoundResult result = ornivel::boundAttributeSample(request);
  if (result.fault != ornivel::AttributeFault::none) {
    return faultExit(messages, result.fault, result.parameter, result.problem);
  }
  inputs.drawn = request.drawn;
  inputs.deviations = request.deviations;
  inputs.populationSize = request.populationSize;
  if (!writeShown(outputPath, ornivel_rendering::formatAttributeBound(inputs, result), workbook,
                  "Bound", out, &problem)) {
    return messages.fail(problem, kExitWriteFailed);
  }
  return kExitDone;
}

}  // namespace

int runAttributesCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (!args.empty() && args.front() == "size") {
    return runSize(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  }
  if (!args.empty() && args.front() == "bound") {
    return runBound(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  }
  if (!args.empty() && (args.front() == "-h" || args.front() == "--help")) {
    return writeAll(attributesCommandHelpText(), out) ? kExitDone : kExitWriteFailed;
  }
  if (!args.empty() && (args.front() == "-V" || args.front() == "--version")) {
    return writeAll(versionText(), out) ? kExitDone : kExitWriteFailed;
  }
  const std::string line =
      args.empty()
          ? std::string("ornivel: attributes: expected size or bound\n")
          : "ornivel: attributes: expected size or bound; got " + quotedText(args.front()) + "\n";
  std::fwrite(line.data(), 1, line.size(), err);
  std::fprintf(err, "Try 'ornivel attributes --help' for more information.\n");
  return kExitBadInput;
}

std::string attributesCommandHelpText() {
  return R"(Usage: ornivel attributes size --confidence PCT --tolerable PCT [--expected PCT]
                               [--population N] [--method METHOD] [-f FORMAT]
  or:  ornivel attributes bound --confidence PCT --drawn n --deviations k
                                [--population N] [--method METHOD]
                                [--tolerable PCT] [-f FORMAT]

Attribute sampling for a test of controls, in the auditor's terms: the
fixed-size sample for a confidence (the sampling risk, or risk of
over-reliance, is 100 - confidence), a tolerable and an expected rate of
deviation; and the upper deviation limit of a sample, with the conclusion.

Every percentage is read as the decimal typed: 3.5 is exactly 7/200 of the
whole, and every count below is decided in exact arithmetic.

METHOD, the law of the number X of deviations in a sample of n items:
  hypergeometric  drawing n of the N items without replacement (the default
                  with --population)
  binomial        Binomial(n, rate) (the default without --population)
  poisson         Poisson(n x rate)

size: the sample size n and the number of deviations x it allows.
  x = ceil(n x expected), exactly; n is the least n with x < n at which
  P(X <= x) <= 1 - confidence, where X is Hypergeometric(N, K_t, n) with
  K_t = ceil(N x tolerable), Binomial(n, tolerable) or Poisson(n x tolerable).
  A sample of n items with at most x deviations supports the tolerable rate.
  Sizes are searched up to 100000 (and N).
  --expected PCT       the expected rate of deviation (default 0), below the
                       tolerable rate
  -f, --format FORMAT  text (default), json (sampleSize, allowedDeviations
                       beside the inputs and the conclusion), csv or xlsx (a
                       workbook of the json's facts on the sheet Plan; also
                       by -o FILE.xlsx)

bound: the upper deviation limit of a sample of n items with k deviations.
  binomial        the p with P(X <= k | n, p) = 1 - confidence (one-sided
                  Clopper-Pearson; 1 when k = n)
  poisson         lambda / n with P(X <= k | lambda) = 1 - confidence
  hypergeometric  the largest K with P(X <= k | N, K, n) > 1 - confidence:
                  the last K the sample does not rule out (some tools report
                  the first K ruled out, one more), and the rate K / N
  --tolerable PCT      the conclusion: the sample supports the tolerable rate
                       at the stated confidence when the upper limit is at
                       most the tolerable rate (sampling risk 1 - confidence)
  -f, --format FORMAT  text (default), json (upperBoundRate, a fraction;
                       upperBoundK for hypergeometric; beside the inputs, the
                       conclusion and supported, null without --tolerable) or
                       xlsx (a workbook of the json's facts on the sheet
                       Bound; also by -o FILE.xlsx)

Both:
  --confidence PCT     the confidence, above 0 and below 100
  --population N       the population size N
  -o, --output FILE    write the result to FILE instead of standard output
  -h, --help           this text

Examples:
  ornivel attributes size --confidence 95 --tolerable 5 --expected 1
  ornivel attributes bound --confidence 95 --drawn 93 --deviations 1 --tolerable 5
  ornivel attributes bound --confidence 90 --population 1200 --drawn 102 --deviations 2
)";
}

}  // namespace ornivel_cli
