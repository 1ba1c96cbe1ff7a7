#include "mus_command.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "command_line.h"
#include "mus_select_command.h"
#include "number_parsing.h"
#include "ornivel/fp_environment.h"
#include "ornivel/mus_evaluation.h"
#include "ornivel/mus_plan.h"
#include "ornivel/mus_population.h"
#include "ornivel/mus_worksheet.h"
#include "ornivel/rendering/mus_formats.h"
#include "ornivel/spreadsheet.h"
#include "ornivel/spreadsheet_files.h"
#include "output.h"
#include "output_file.h"
#include "shown_text.h"
#include "subcommand_options.h"
#include "tool.h"
#include "workbook_output.h"

namespace ornivel_cli {

namespace {

const std::vector<OptionRule> kSizeOptions = {
    {'\0', "book-value", "a book value B"},
    {'\0', "materiality", "an AMOUNT or a percentage of the book value (PCT%)"},
    {'\0', "expected", "an AMOUNT or a percentage of the book value (PCT%)"},
    {'\0', "confidence", "a confidence in percent"},
    {'\0', "method", "a METHOD: poisson, binomial or hypergeometric"},
    {'\0', "unit", "the smallest currency unit (0.01)"},
    {'f', "format", "a FORMAT: text or json"},
    {'o', "output", "a FILE (or - for standard output)"},
    {'h', "help", nullptr},
    {'V', "version", nullptr},
};

const std::vector<OptionRule> kEvaluateOptions = {
    {'\0', "drawn", "the number of units drawn n"},
    {'\0', "taints", "the overstatement taints, comma-separated"},
    {'\0', "understatement-taints", "the understatement taints, comma-separated"},
    {'\0', "confidence", "a confidence in percent"},
    {'\0', "method", "a METHOD: stringer-binomial, stringer-poisson, cell or bayes"},
    {'\0', "book-value", "a book value B"},
    {'\0', "materiality", "an AMOUNT or a percentage of the book value (PCT%)"},
    {'\0', "top-stratum-misstatement", "an AMOUNT"},
    {'\0', "unit", "the smallest currency unit (0.01)"},
    {'\0', "worksheet", "a FILLED monetary-unit worksheet (or - for standard input)"},
    {'P', "population", "the population FILE the worksheet was drawn from"},
    {'f', "format", "a FORMAT: text or json"},
    {'o', "output", "a FILE (or - for standard output)"},
    {'h', "help", nullptr},
    {'V', "version", nullptr},
};

bool readFormat(const std::string& text, bool given, ornivel_rendering::MusFormat* format,
                std::string* problem) {
  if (!given || text == "text") return true;
  if (text == "json") {
    *format = ornivel_rendering::MusFormat::json;
    return true;
  }
  *problem = "--format: expected text or json; got " + quotedText(text);
  return false;
}

int faultExit(const SubcommandMessages& messages, ornivel::MusFault fault,
              const std::string& parameter, const std::string& problem) {
  switch (fault) {
    case ornivel::MusFault::none:
      break;
    case ornivel::MusFault::input:
      return messages.refuse("--" + parameter + ": " + problem);
    case ornivel::MusFault::notFound:
      return messages.fail(problem, kExitBadInput);
    case ornivel::MusFault::outOfMemory:
      return messages.fail(problem, kExitOutOfMemory);
  }
  return kExitDone;
}

// A comma-separated list of numbers ("1,0.2,0.04"); an empty text is none.
bool readTaints(const std::string& text, const char* option, std::vector<double>* taints,
                std::string* problem) {
  taints->clear();
  if (text.empty()) return true;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const NumberResult number = parseNumber(item);
    if (!number.ok) {
      *problem = std::string("--") + option +
                 ": expected taints above 0 and at most 1, separated by commas; got " +
                 quotedText(item) + " in " + quotedText(text);
      return false;
    }
    taints->push_back(number.value);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

bool readDrawn(const std::string& text, std::int64_t* drawn) {
  if (text.empty() || text.size() > 9) return false;
  std::int64_t v = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  *drawn = v;
  return true;
}

// The JSON result written as it is, or as a workbook (its facts on
// factsSheet, its arrays as tables).
bool writeMusResult(const std::string& path, const std::string& json, bool workbook,
                    const char* factsSheet, const char* tableSheet, std::FILE* out,
                    std::string* problem) {
  if (!workbook) return writeResult(path, json, out, problem);
  std::string bytes;
  return jsonAsWorkbook(json, factsSheet, tableSheet, "row", "", &bytes, problem) &&
         writeResult(path, bytes, out, problem);
}

// -f xlsx (or -o FILE.xlsx): refused to a terminal before anything is made.
bool workbookDestinationOk(bool workbook, const std::string& path, std::FILE* out,
                           std::string* problem) {
  if (!workbook) return true;
  *problem = workbookDestinationProblem(path, out);
  return problem->empty();
}

int runSize(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool workbook) {
  const SubcommandMessages messages{"mus", "size", err};
  CommandLine line;
  int status = kExitDone;
  if (!readOptionsOnly(kSizeOptions, args, messages, musCommandHelpText, out, &line, &status))
    return status;
  OptionValues values{line, {}};
  ornivel::MusSizeRequest request;
  std::string method, unit, format, outputPath;
  bool expectedGiven = false, methodGiven = false, unitGiven = false, formatGiven = false,
       outputGiven = false;
  if (!values.get("book-value", true, &request.bookValue, nullptr) ||
      !values.get("materiality", true, &request.materiality, nullptr) ||
      !values.get("expected", false, &request.expected, &expectedGiven) ||
      !values.get("confidence", true, &request.confidencePercent, nullptr) ||
      !values.get("method", false, &method, &methodGiven) ||
      !values.get("unit", false, &unit, &unitGiven) ||
      !values.get("format", false, &format, &formatGiven) ||
      !values.get("output", false, &outputPath, &outputGiven)) {
    return messages.refuse(values.problem);
  }
  if (!expectedGiven) request.expected = "0";
  if (unitGiven) request.unit = unit;
  if (methodGiven && !ornivel::musMethodNamed(method, &request.method)) {
    return messages.refuse("--method: expected poisson, binomial or hypergeometric; got " +
                           quotedText(method));
  }
  std::string problem;
  ornivel_rendering::MusFormat shownFormat = ornivel_rendering::MusFormat::text;
  status = kExitBadInput;
  if (!readFormat(format, formatGiven, &shownFormat, &problem) ||
      !readOutput(outputPath, outputGiven, &problem, &status)) {
    return status == kExitBadInput ? messages.refuse(problem) : messages.fail(problem, status);
  }
  if (!workbookDestinationOk(workbook, outputPath, out, &problem)) return messages.refuse(problem);
  const ornivel::MusSizeResult result = ornivel::planMusSample(request);
  if (result.fault != ornivel::MusFault::none) {
    return faultExit(messages, result.fault, result.parameter, result.problem);
  }
  if (!writeMusResult(outputPath, ornivel_rendering::formatMusSize(shownFormat, result), workbook,
                      "Plan", "Sample size", out, &problem)) {
    return messages.fail(problem, kExitWriteFailed);
  }
  return kExitDone;
}

// The taints of both directions, each sorted descending, as a table.
ornivel_spreadsheets::Table musTaintTable(const ornivel::MusEvaluationResult& result) {
  ornivel_spreadsheets::Table table;
  table.sheetName = "Taints";
  table.columns.resize(3);
  table.columns[0].name = "direction";
  table.columns[0].kind = ornivel_spreadsheets::ColumnKind::text;
  table.columns[1].name = "rank";
  table.columns[2].name = "taint";
  const auto add = [&](const char* direction, const std::vector<double>& taints) {
    for (std::size_t i = 0; i < taints.size(); ++i) {
      table.columns[0].texts.emplace_back(direction);
      table.columns[1].numbers.push_back(static_cast<double>(i) + 1.0);
      table.columns[2].numbers.push_back(taints[i]);
    }
  };
  add("overstatement", result.overstatement.taints);
  add("understatement", result.understatement.taints);
  return table;
}

// A filled sheet's items with their findings (amounts in the currency).
ornivel_spreadsheets::Table musItemTable(const ornivel::MusSheetFindings& sheet) {
  ornivel_spreadsheets::Table table;
  table.sheetName = "Items";
  const char* names[] = {"part",         "id",   "bookValue", "auditValue",
                         "misstatement", "hits", "taint",     "note"};
  table.columns.resize(8);
  for (std::size_t c = 0; c < 8; ++c) {
    table.columns[c].name = names[c];
    if (c < 2 || c == 7) table.columns[c].kind = ornivel_spreadsheets::ColumnKind::text;
  }
  const int decimals = sheet.facts.decimals;
  const auto amount = [decimals](std::int64_t units) {
    return std::strtod(ornivel::musAmountText(units, decimals).c_str(), nullptr);
  };
  const auto add = [&](const ornivel::MusItemFinding& item, bool top) {
    table.columns[0].texts.emplace_back(top ? "top" : "sample");
    table.columns[1].texts.push_back(item.id);
    table.columns[2].numbers.push_back(amount(item.bookValue));
    table.columns[3].numbers.push_back(amount(item.auditValue));
    table.columns[4].numbers.push_back(amount(item.misstatement));
    table.columns[5].numbers.push_back(top ? std::nan("") : static_cast<double>(item.hits));
    table.columns[6].numbers.push_back(top ? std::nan("") : item.taint);
    table.columns[7].texts.push_back(item.note);
  };
  for (const ornivel::MusItemFinding& item : sheet.top) add(item, true);
  for (const ornivel::MusItemFinding& item : sheet.sampled) add(item, false);
  return table;
}

int runEvaluate(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err,
                bool workbook) {
  const SubcommandMessages messages{"mus", "evaluate", err};
  CommandLine line;
  int status = kExitDone;
  if (!readOptionsOnly(kEvaluateOptions, args, messages, musCommandHelpText, out, &line, &status))
    return status;
  OptionValues values{line, {}};
  ornivel::MusEvaluationRequest request;
  std::string drawn, taints, understatement, method, unit, format, outputPath, sheetPath,
      populationPath;
  bool taintsGiven = false, understatementGiven = false, methodGiven = false, unitGiven = false,
       formatGiven = false, outputGiven = false, sheetGiven = false, populationGiven = false;
  if (!values.get("worksheet", false, &sheetPath, &sheetGiven) ||
      !values.get("population", false, &populationPath, &populationGiven) ||
      !values.get("confidence", true, &request.confidencePercent, nullptr) ||
      !values.get("method", false, &method, &methodGiven) ||
      !values.get("materiality", false, &request.materiality, &request.materialityGiven) ||
      !values.get("format", false, &format, &formatGiven) ||
      !values.get("output", false, &outputPath, &outputGiven)) {
    return messages.refuse(values.problem);
  }
  if (sheetGiven) {
    // The sheet gives the findings, the book value and the unit.
    for (const char* name : {"drawn", "taints", "understatement-taints", "top-stratum-misstatement",
                             "book-value", "unit"}) {
      if (line.values.count(name) != 0) {
        return messages.refuse(std::string("--") + name +
                               ": not with --worksheet, whose filled sheet gives it");
      }
    }
  } else {
    if (populationGiven) {
      return messages.refuse(
          "--population: goes with --worksheet FILLED, as the file the sheet was drawn from");
    }
    if (!values.get("drawn", true, &drawn, nullptr) ||
        !values.get("taints", false, &taints, &taintsGiven) ||
        !values.get("understatement-taints", false, &understatement, &understatementGiven) ||
        !values.get("book-value", false, &request.bookValue, &request.bookValueGiven) ||
        !values.get("unit", false, &unit, &unitGiven)) {
      return messages.refuse(values.problem);
    }
  }
  std::string problem;
  ornivel::MusSheetFindings sheet;
  if (!sheetGiven) {
    if (!readDrawn(drawn, &request.findings.drawn) || request.findings.drawn < 1) {
      return messages.refuse(
          "--drawn: expected the number of units drawn n from 1 to 1000000, in digits; got " +
          quotedText(drawn));
    }
    if (!readTaints(taints, "taints", &request.findings.overstatementTaints, &problem) ||
        !readTaints(understatement, "understatement-taints", &request.findings.understatementTaints,
                    &problem)) {
      return messages.refuse(problem);
    }
    const auto top = line.values.find("top-stratum-misstatement");
    if (top != line.values.end()) {
      for (const std::string& amount : top->second) {
        std::size_t start = 0;
        while (true) {
          const std::size_t comma = amount.find(',', start);
          request.findings.topStratumMisstatements.push_back(
              amount.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
      }
    }
    if (unitGiven) request.unit = unit;
  }
  if (methodGiven && !ornivel::musBoundNamed(method, &request.method)) {
    return messages.refuse(
        "--method: expected stringer-binomial, stringer-poisson, cell or bayes; got " +
        quotedText(method));
  }
  ornivel_rendering::MusFormat shownFormat = ornivel_rendering::MusFormat::text;
  status = kExitBadInput;
  if (!readFormat(format, formatGiven, &shownFormat, &problem) ||
      !readOutput(outputPath, outputGiven, &problem, &status)) {
    return status == kExitBadInput ? messages.refuse(problem) : messages.fail(problem, status);
  }
  if (!workbookDestinationOk(workbook, outputPath, out, &problem)) return messages.refuse(problem);
  if (sheetGiven) {
    // Read and checked as ornivel mus worksheet --check reads it; with -P
    // against the population it was drawn from.
    if (sheetPath.empty()) {
      return messages.refuse("--worksheet: expected a FILLED worksheet (or - for standard input)");
    }
    if (!readFilledMusWorksheet(sheetPath, in, &sheet, &problem,
                                populationGiven ? populationPath : std::string())) {
      return messages.fail(problem, kExitBadInput);
    }
    ornivel::takeMusSheetFindings(sheet, &request);
  }
  const ornivel::MusEvaluationResult result = ornivel::evaluateMusSample(request);
  if (result.fault != ornivel::MusFault::none) {
    return faultExit(messages, result.fault, result.parameter, result.problem);
  }
  const std::string shown = ornivel_rendering::formatMusEvaluation(shownFormat, result);
  if (!workbook) {
    if (!writeResult(outputPath, shown, out, &problem)) {
      return messages.fail(problem, kExitWriteFailed);
    }
    return kExitDone;
  }
  // The book: the json's facts, the taints as a table (the json nests them
  // under each direction), and with a sheet its items with their findings.
  ornivel_spreadsheets::Book book;
  book.factsSheet = "Evaluation";
  std::string bytes;
  if (!ornivel_spreadsheets::bookFromJson(shown, "Arrays", "row", &book, &problem)) {
    return messages.fail(problem, kExitWriteFailed);
  }
  ornivel::runInStandardFpEnvironment([&] {
    book.tables.push_back(musTaintTable(result));
    if (sheetGiven) book.tables.push_back(musItemTable(sheet));
  });
  if (!ornivel_spreadsheets::writeBook(book, &bytes, &problem) ||
      !writeResult(outputPath, bytes, out, &problem)) {
    return messages.fail(problem, kExitWriteFailed);
  }
  return kExitDone;
}

}  // namespace

int runMusCommand(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                  std::FILE* err) {
  std::vector<std::string> rest =
      args.empty() ? args : std::vector<std::string>(args.begin() + 1, args.end());
  if (!args.empty() && args.front() == "size") {
    const bool workbook = workbookAsked(&rest);
    return runSize(rest, out, err, workbook);
  }
  if (!args.empty() && args.front() == "evaluate") {
    const bool workbook = workbookAsked(&rest);
    return runEvaluate(rest, in, out, err, workbook);
  }
  if (!args.empty() && args.front() == "select") return runMusSelectCommand(rest, in, out, err);
  if (!args.empty() && args.front() == "worksheet") {
    return runMusWorksheetCommand(rest, in, out, err);
  }
  if (!args.empty() && (args.front() == "-h" || args.front() == "--help")) {
    return writeAll(musCommandHelpText(), out) ? kExitDone : kExitWriteFailed;
  }
  if (!args.empty() && (args.front() == "-V" || args.front() == "--version")) {
    return writeAll(versionText(), out) ? kExitDone : kExitWriteFailed;
  }
  const std::string line =
      args.empty() ? std::string("ornivel: mus: expected size, select, worksheet or evaluate\n")
                   : "ornivel: mus: expected size, select, worksheet or evaluate; got " +
                         quotedText(args.front()) + "\n";
  std::fwrite(line.data(), 1, line.size(), err);
  std::fprintf(err, "Try 'ornivel mus --help' for more information.\n");
  return kExitBadInput;
}

std::string musCommandHelpText() {
  return R"(Usage: ornivel mus size --book-value B --materiality M --confidence PCT [OPTIONS]
  or:  ornivel mus select -P FILE -i ID -a AMOUNT (-n N | --interval AMOUNT) -m METHOD [OPTIONS]
  or:  ornivel mus worksheet -P FILE -i ID -a AMOUNT (-n N | --interval AMOUNT) -m METHOD [OPTIONS]
  or:  ornivel mus worksheet --check FILLED [-P FILE] [OPTIONS]
  or:  ornivel mus evaluate --drawn n --taints T,... --confidence PCT [OPTIONS]
  or:  ornivel mus evaluate --worksheet FILLED [-P FILE] --confidence PCT [OPTIONS]

Monetary-unit sampling for a test of details of a balance: each currency unit
of the book value B is a sampling unit. The plan gives the number of units to
draw and the sampling interval; the selection draws them from a population
file with book values, with its top stratum (see ornivel mus select --help),
and its worksheet is filled with the audit values (see ornivel mus worksheet
--help); the evaluation gives the projected misstatement and its upper limit
from the taints of the units drawn, with the conclusion against materiality.

Amounts and percentages are read as the decimals typed: a materiality of
2% of 1,000,000 is exactly 20,000, the tolerable rate t = materiality / B and
the expected rate e = expected / B are exact fractions, and every sample size
is decided exactly. Risk (of incorrect acceptance) = 100 - confidence. M (the
materiality) and --expected are amounts or percentages of B (PCT%).

size: the sample size n (sampleSize) and the interval B / n
(samplingInterval).
  poisson         the least n with Gamma^-1(confidence; 1 + x, 1) / n <= t,
                  x = n e not rounded (the default); the gamma function from
                  MPFR, decided on enclosures of the exact value
  binomial        the attribute plan over monetary units: x = ceil(n e), the
                  least n with P(X <= x) <= risk, X ~ Binomial(n, t)
  hypergeometric  the same with X ~ Hypergeometric(N, K_t, n), N = B in units
                  (--unit, 0.01 by default) and K_t = ceil(N t)
  --expected AMOUNT|PCT%  the misstatement expected (default 0), below the
                          materiality
  -f, --format FORMAT  text (default), json or xlsx (also by -o FILE.xlsx:
                       the json's facts on a sheet Plan) (sampleSize, samplingInterval,
                       expectedErrors x, confidenceFactor, beside the inputs)

evaluate: the upper misstatement limit of n units drawn with their taints
t = (book - audit) / book. Overstatements (--taints) and understatements
(--understatement-taints, their magnitudes) are evaluated apart, each taint
above 0 and at most 1; the book value B is that of the population sampled by
value, and the top stratum's misstatements (book - audit; negative for an
understatement) are added as found. Projected rate: the taints' sum / n.
BOUND, with the taints sorted descending t_1 >= ... >= t_k:
  stringer-binomial  p_0 + sum of (p_i - p_(i-1)) t_i, p_i the binomial
                     (Clopper-Pearson) upper limit for i errors in n
                     (the default)
  stringer-poisson   the same with p_i = lambda_i / n, P(Poisson(lambda_i)
                     <= i) = risk
  cell               U_0 = lambda_0, U_i = max(U_(i-1) + t_i,
                     lambda_i (t_1 + ... + t_i) / i), the bound U_k / n
  bayes              the gamma prior of shape 1 and rate 0, the taint sum S
                     as the evidence: Gamma^-1(confidence; 1 + S, 1) / n
  With a book value, when every overstatement taint is 1 and N = B / unit is
  at most 2147483647, the exact hypergeometric bound over the N units too.
  --materiality AMOUNT|PCT%  the conclusion: the misstatement is below
                       materiality at the stated confidence when both
                       directions' upper limits are below it; with
                       --worksheet, PCT% is of the whole value-weighted
                       book value, the top stratum's included
  --worksheet FILLED   the findings from a sheet of ornivel mus worksheet
                       filled with audit values (- for standard input),
                       read and checked as --check reads it: n = the sheet's
                       units drawn, a taint per unit in each direction, the
                       top stratum's misstatements as found and B = the
                       sheet's sampled total (the top stratum apart), in the
                       sheet's unit; not with --drawn, --taints,
                       --understatement-taints, --top-stratum-misstatement,
                       --book-value or --unit
  -P, --population FILE  with --worksheet: the population file the sheet was
                       drawn from, which must have its SHA-256 and give its
                       rows when drawn again
  -f, --format FORMAT  text (default), json or xlsx (also by -o FILE.xlsx:
                       the json's facts on a sheet Evaluation, the taints
                       on a sheet Taints, with --worksheet the items and
                       their findings on a sheet Items) (upperBoundRate and
                       projectedRate, fractions of the book value;
                       upperBound and projectedMisstatement in currency, null
                       without a book value; overstatement and understatement
                       in full; belowMateriality and conclusion)

Both:
  --confidence PCT     the confidence, above 0 and below 100
  --unit U             the smallest currency unit (default 0.01)
  -o, --output FILE    write the result to FILE instead of standard output
  -h, --help           this text

Examples:
  ornivel mus size --book-value 1000000 --materiality 5% --expected 2% --confidence 95
  ornivel mus evaluate --drawn 145 --taints 1,0.2,0.04 --confidence 95
  ornivel mus evaluate --drawn 60 --taints 0.5 --confidence 95 --book-value 1000000 \
      --materiality 50000 --top-stratum-misstatement 1200 -f json
  ornivel mus select -P invoices.csv -i invoice -a amount -n 150 -m cell -s 4711
  ornivel mus worksheet -P invoices.csv -i invoice -a amount -n 150 -m cell -s 4711 -o sheet.csv
  ornivel mus evaluate --worksheet filled.csv -P invoices.csv --confidence 95 --materiality 2%
)";
}

}  // namespace ornivel_cli
