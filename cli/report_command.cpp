#include "report_command.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>

#include "command_line.h"
#include "command_refusal.h"
#include "evaluation_commands.h"
#include "mus_select_command.h"
#include "ornivel/mus_evaluation.h"
#include "ornivel/mus_worksheet_book.h"
#include "ornivel/plan.h"
#include "ornivel/population_file.h"
#include "ornivel/rendering/mus_working_paper.h"
#include "ornivel/rendering/paper_documents.h"
#include "ornivel/rendering/weights_digest.h"
#include "ornivel/rendering/working_paper.h"
#include "ornivel/spreadsheet.h"
#include "output.h"
#include "output_file.h"
#include "shown_text.h"
#include "tool.h"

namespace ornivel_cli {

namespace {

// The working paper's fields: the option's name and where it goes.
struct FieldRule {
  const char* name;
  std::string ornivel_rendering::WorkingPaperFields::*member;
};
const FieldRule kFieldRules[] = {
    {"engagement", &ornivel_rendering::WorkingPaperFields::engagement},
    {"entity", &ornivel_rendering::WorkingPaperFields::entity},
    {"period", &ornivel_rendering::WorkingPaperFields::period},
    {"account", &ornivel_rendering::WorkingPaperFields::account},
    {"preparer", &ornivel_rendering::WorkingPaperFields::preparer},
    {"prepared-on", &ornivel_rendering::WorkingPaperFields::preparedOn},
    {"reviewer", &ornivel_rendering::WorkingPaperFields::reviewer},
    {"reviewed-on", &ornivel_rendering::WorkingPaperFields::reviewedOn},
};

const std::vector<OptionRule> kReportOptions = {
    {'t', "worksheet", "a FILE written by ornivel worksheet, its marked column filled in"},
    {'P', "population", "the FILE of ids the sheet was drawn from"},
    {'i', "id-column", "the NAME of the column of ids"},
    {'\0', "fields", "a FILE of key: value lines"},
    {'\0', "engagement", "a TEXT"},
    {'\0', "entity", "a TEXT"},
    {'\0', "period", "a TEXT"},
    {'\0', "account", "a TEXT"},
    {'\0', "preparer", "a NAME"},
    {'\0', "prepared-on", "a DATE"},
    {'\0', "reviewer", "a NAME"},
    {'\0', "reviewed-on", "a DATE"},
    {'\0', "confidence", "a confidence in percent, above 0 and below 100"},
    {'\0', "expected", "an expected rate of marked items in percent"},
    {'\0', "at-k", "a LIST of numbers of marked items K"},
    {'\0', "materiality", "an AMOUNT or a percentage of the book value (PCT%)"},
    {'\0', "method", "a METHOD: stringer-binomial, stringer-poisson, cell or bayes"},
    {'o', "output", "a FILE ending in .html, .pdf or .docx (or - for HTML on standard output)"},
    {'h', "help", nullptr},
    {'V', "version", nullptr},
};

enum class PaperFormat { html, pdf, docx };

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

PaperFormat formatOfPath(const std::string& path) {
  std::string lower = path;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (path.empty() || path == "-" || endsWith(lower, ".html") || endsWith(lower, ".htm")) {
    return PaperFormat::html;
  }
  if (endsWith(lower, ".pdf")) return PaperFormat::pdf;
  if (endsWith(lower, ".docx")) return PaperFormat::docx;
  refuse("--output: expected a file ending in .html, .pdf or .docx; got " + quotedText(path));
}

std::string readFile(const std::string& path, const char* option) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    refuse(std::string("--") + option + ": cannot read '" + shownText(path) +
           "': " + std::strerror(errno));
  }
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

std::string needed(const std::string& program, const std::string& package, const char* what) {
  return std::string(what) + " needs " + program + " (Debian: apt-get install " + package +
         "), which is not on PATH; -o report.html writes the paper without it";
}

// The document, or the refusal that says which program is missing or what
// went wrong.
std::string documentBytes(const ornivel_rendering::PaperDocument& document, const char* what,
                          const char* doing) {
  using Fault = ornivel_rendering::PaperDocument::Fault;
  if (document.fault == Fault::programMissing) {
    refuse(needed(document.program, document.package,
                  document.program == "rsvg-convert" ? "the charts of a .docx report" : what),
           kExitWriteFailed);
  }
  if (document.fault != Fault::none) {
    refuse(std::string(doing) + ": " + document.problem, kExitWriteFailed);
  }
  return document.bytes;
}

// The date and time of the computation: now, or SOURCE_DATE_EPOCH's when
// it is set (so that a paper can be made again byte for byte).
std::int64_t computationTime() {
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  if (fixed != nullptr && *fixed != '\0') {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(fixed, &end, 10);
    if (errno != 0 || *end != '\0' || value < 0) {
      refuse("SOURCE_DATE_EPOCH: expected a whole number of seconds since 1970; got " +
             quotedText(fixed));
    }
    return value;
  }
  return static_cast<std::int64_t>(std::time(nullptr));
}

// Whether the sheet at path is a monetary-unit worksheet: its first line
// (a spreadsheet may have quoted it or put a byte-order mark before it), or
// a workbook with the sheets Items and Selection.
bool isMusSheet(const std::string& path) {
  if (path == "-") return false;
  const std::string bytes = readFile(path, "worksheet");
  if (ornivel_spreadsheets::looksLikeWorkbook(bytes)) {
    return ornivel_spreadsheets::readSheet(bytes, ornivel_spreadsheets::kMusSelectionSheet).ok &&
           ornivel_spreadsheets::readSheet(bytes, ornivel_spreadsheets::kMusItemsSheet).ok;
  }
  std::size_t at = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  if (at < bytes.size() && bytes[at] == '"') ++at;
  return bytes.compare(at, 33, "# Ornivel monetary-unit worksheet") == 0;
}

// The working paper of a filled monetary-unit sheet: evaluated as
// ornivel mus evaluate --worksheet evaluates it.
void musReport(const CommandLine& line, std::FILE* in, std::FILE* out, const std::string& sheetPath,
               const std::string& output, PaperFormat format,
               const ornivel_rendering::WorkingPaperFields& fields) {
  for (const char* name : {"expected", "at-k", "id-column"}) {
    if (line.values.count(name) != 0) {
      refuse(std::string("--") + name +
             ": goes with an attribute worksheet; the sheet given is a monetary-unit one");
    }
  }
  std::string problem, value;
  bool given = false;
  const auto single = [&](const char* name) {
    if (!singleValue(line, name, &value, &given, &problem)) refuse(problem);
    if (given && value.empty()) refuse(std::string("--") + name + ": expected a value");
    return given ? value : std::string();
  };
  ornivel_rendering::MusWorkingPaperRecord record;
  record.fields = fields;
  ornivel::MusEvaluationRequest request;
  request.confidencePercent = single("confidence");
  if (request.confidencePercent.empty()) request.confidencePercent = "95";
  record.materialityText = single("materiality");
  request.materialityGiven = !record.materialityText.empty();
  request.materiality = record.materialityText;
  const std::string method = single("method");
  if (!method.empty() && !ornivel::musBoundNamed(method, &request.method)) {
    refuse("--method: expected stringer-binomial, stringer-poisson, cell or bayes; got " +
           quotedText(method));
  }
  const std::string populationPath = single("population");
  if (!readFilledMusWorksheet(sheetPath, in, &record.sheet, &problem, populationPath)) {
    refuse(problem);
  }
  ornivel::takeMusSheetFindings(record.sheet, &request);
  record.result = ornivel::evaluateMusSample(request);
  if (record.result.fault != ornivel::MusFault::none) {
    refuse(
        "--" + record.result.parameter + ": " + record.result.problem,
        record.result.fault == ornivel::MusFault::outOfMemory ? kExitOutOfMemory : kExitBadInput);
  }
  record.worksheetName = sheetPath;
  record.worksheetSha256 = ornivel_rendering::sha256Hex(readFile(sheetPath, "worksheet"));
  record.populationChecked = !populationPath.empty();
  record.populationName = populationPath;
  record.computedAt = ornivel_rendering::computationTimeText(computationTime());
  const std::string version = versionText();  // "ornivel 0.1.0 (x86-64)\n"
  const std::size_t open = version.find(" (");
  record.version = version.substr(8, open - 8);
  record.build = version.substr(open + 2, version.find(')') - open - 2);
  const std::string html = ornivel_rendering::musWorkingPaperHtml(record);
  const std::string bytes =
      format == PaperFormat::html ? html
      : format == PaperFormat::pdf
          ? documentBytes(ornivel_rendering::workingPaperPdf(html), "a .pdf report",
                          "printing the report to PDF")
          : documentBytes(ornivel_rendering::paperDocxOfHtml(
                              ornivel_rendering::musWorkingPaperHtml(record, false)),
                          "a .docx report", "writing the .docx report");
  if (!writeResult(output, bytes, out, &problem)) refuse(problem, kExitWriteFailed);
}

void reportCommand(const CommandLine& line, std::FILE* in, std::FILE* out, std::FILE* err) {
  std::string problem, value;
  bool given = false;
  const auto single = [&](const char* name) {
    if (!singleValue(line, name, &value, &given, &problem)) refuse(problem);
    if (given && value.empty()) refuse(std::string("--") + name + ": expected a value");
    return given ? value : std::string();
  };
  const std::string sheetPath = single("worksheet");
  if (sheetPath.empty()) refuse("give --worksheet FILE, a sheet from ornivel worksheet filled in");
  if (single("population") == "-") {
    refuse(
        "--population: the report reads the file twice (its ids, then its SHA-256); give a "
        "file, not standard input");
  }
  const std::string output = single("output");
  const PaperFormat format = formatOfPath(output);
  if (!checkResultDestination(output, &problem)) refuse(problem, kExitWriteFailed);

  ornivel_rendering::WorkingPaperRecord record;
  const std::string fieldsPath = single("fields");
  std::map<std::string, std::string> fields;
  if (!fieldsPath.empty() && !readFieldsFile(readFile(fieldsPath, "fields"), &fields, &problem)) {
    refuse("--fields: '" + shownText(fieldsPath) + "': " + problem);
  }
  for (const FieldRule& rule : kFieldRules) {
    if (singleValue(line, rule.name, &value, &given, &problem) && given) {
      fields[rule.name] = value;
    } else if (!problem.empty()) {
      refuse(problem);
    }
    const auto found = fields.find(rule.name);
    if (found != fields.end()) record.fields.*rule.member = found->second;
  }

  // A monetary-unit sheet has a paper of its own.
  if (isMusSheet(sheetPath)) {
    musReport(line, in, out, sheetPath, output, format, record.fields);
    return;
  }
  for (const char* name : {"materiality", "method"}) {
    if (line.values.count(name) != 0) {
      refuse(std::string("--") + name +
             ": goes with a monetary-unit worksheet (ornivel mus "
             "worksheet); the sheet given is an attribute one");
    }
  }

  EvaluatedFindings evaluated;
  int status = kExitDone;
  if (!evaluateForReport(line, in, err, &evaluated, &status, &problem)) refuse(problem, status);
  const ornivel::WorksheetContents& sheet = evaluated.sheet;
  const Options& plan = evaluated.plan;
  record.evaluation = evaluated.report;
  record.evaluation.boundary = evaluated.boundary.data();
  record.sampleSizePlanned = sheet.plan.sampleSize > 0;
  record.sampleSize = record.sampleSizePlanned ? sheet.plan.sampleSize : plan.populationSize;
  record.seeded = sheet.plan.seeded;
  record.seed = sheet.plan.seed;
  record.ids = sheet.ids;
  record.worksheetName = sheetPath;
  record.worksheetSha256 = ornivel_rendering::sha256Hex(evaluated.sheetBytes);

  // The population: its facts from the file when given (the ids were
  // checked against the sheet's order), else the name the sheet records.
  const std::string populationPath = single("population");
  if (!populationPath.empty()) {
    const std::string idColumn = line.values.count("id-column") != 0
                                     ? line.values.at("id-column").front()
                                     : sheet.plan.idColumn;
    const std::string bytes =
        populationPath == "-" ? std::string() : readFile(populationPath, "population");
    const ornivel::PopulationResult read = ornivel::readPopulation(bytes, idColumn);
    record.population.given = true;
    record.population.name = populationPath;
    record.population.idColumn = idColumn;
    record.population.count = read.population.size();
    record.population.sha256 = ornivel_rendering::sha256Hex(bytes);
  }

  // The plan's characteristics, its risks and the prior's P(K <= c), from
  // the risks asked for, as the server's paper has them.
  record.priorWeights = evaluated.weights.empty() ? nullptr : evaluated.weights.data();
  record.riskRequest = evaluated.riskRequest;
  record.expectedPercent = evaluated.report.risks.expectedPercent;
  ornivel_rendering::computeWorkingPaperPlan(&record);

  record.computedAt = ornivel_rendering::computationTimeText(computationTime());
  const std::string version = versionText();  // "ornivel 0.1.0 (x86-64)\n"
  const std::size_t open = version.find(" (");
  record.version = version.substr(8, open - 8);
  record.build = version.substr(open + 2, version.find(')') - open - 2);

  std::string bytes;
  if (format == PaperFormat::html) {
    bytes = ornivel_rendering::workingPaperHtml(record);
  } else if (format == PaperFormat::pdf) {
    bytes = documentBytes(
        ornivel_rendering::workingPaperPdf(ornivel_rendering::workingPaperHtml(record)),
        "a .pdf report", "printing the report to PDF");
  } else {
    bytes = documentBytes(ornivel_rendering::workingPaperDocx(record), "a .docx report",
                          "writing the .docx report");
  }
  if (!writeResult(output, bytes, out, &problem)) refuse(problem, kExitWriteFailed);
}

}  // namespace

bool readFieldsFile(const std::string& text, std::map<std::string, std::string>* fields,
                    std::string* problem) {
  std::istringstream lines(text);
  std::string line;
  std::size_t number = 0;
  const auto trimmed = [](const std::string& part) {
    const std::size_t first = part.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return part.substr(first, part.find_last_not_of(" \t\r") - first + 1);
  };
  while (std::getline(lines, line)) {
    ++number;
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    const std::string content = trimmed(line);
    if (content.empty() || content[0] == '#') continue;
    const std::size_t colon = content.find(':');
    const std::string where = "line " + std::to_string(number);
    if (colon == std::string::npos) {
      *problem = where + ": expected key: value; got " + quotedText(content);
      return false;
    }
    const std::string key = trimmed(content.substr(0, colon));
    bool known = false;
    for (const FieldRule& rule : kFieldRules) known = known || key == rule.name;
    if (!known) {
      *problem = where + ": " + quotedText(key) +
                 " is no field; expected engagement, entity, period, account, preparer, "
                 "prepared-on, reviewer or reviewed-on";
      return false;
    }
    if (fields->count(key) != 0) {
      *problem = where + ": " + quotedText(key) + " is given twice";
      return false;
    }
    (*fields)[key] = trimmed(content.substr(colon + 1));
  }
  return true;
}

std::string reportHelpText() {
  return R"(Usage: ornivel report [OPTIONS] --worksheet FILE [-P FILE [-i NAME]] -o FILE [N LIMIT ODDS]

The working paper of a filled worksheet: the fields of the engagement, the
conclusion in words at the top with its sampling risk, then the plan and its
risks (the same numbers as ornivel evaluate --expected --at-k), the selection
and its seed, the marked items found, the evaluation and the method with its
formulas and references; an appendix (on a page of its own) holds the
boundary's runs up to the last draw examined, the commands that rebuild
every number and those numbers to the last bit. The evaluation is
ornivel evaluate --worksheet's. The same inputs give the same bytes as the
page's report (ornivel serve).

Options:
  -t, --worksheet FILE   a sheet from ornivel worksheet, its marked column
                         filled in; N LIMIT ODDS, when given, must match it
                         (a sheet whose # lines were removed needs them)
  -P, --population FILE  the population the sheet was drawn from: its ids
                         are checked against the sheet's order, and its name,
                         count and SHA-256 go into the paper
  -i, --id-column NAME   the column of the ids (default: the sheet's)
      --fields FILE      the fields below as "key: value" lines (keys:
                         engagement, entity, period, account, preparer,
                         prepared-on, reviewer, reviewed-on; # starts a
                         comment); an option given as well wins
      --engagement TEXT  the engagement
      --entity TEXT      the entity audited
      --period TEXT      the period
      --account TEXT     the account or control tested
      --preparer NAME    who prepared the paper, --prepared-on DATE when
      --reviewer NAME    who reviewed it, --reviewed-on DATE when
      --confidence PCT   the credible bound's confidence (default 95); the
                         paper states the sampling risk, 1 - confidence,
                         beside the conclusion
      --expected PCT     the expected rate: the paper states the risk of
                         incorrect rejection at K_e = ceil(N x PCT / 100),
                         exactly as typed (at most c), beside the risk of
                         incorrect acceptance at K = c + 1, within the
                         planned sample size (else the draws examined)
      --at-k LIST        the risk of incorrect acceptance at these K too
                         (whole numbers above c, separated by commas)
A sheet of ornivel mus worksheet (CSV or .xlsx, filled with audit values)
makes the paper of a monetary-unit sample: the conclusion against
materiality, the population's count, total and SHA-256, the method, interval
and seed, the top stratum, the misstated items (id, book and audit value,
taint, note), the projected misstatement and the upper limits with the
bound's formula and reference, and the commands that rebuild them; its
numbers are ornivel mus evaluate --worksheet's. -P is then checked as that
command checks it; --expected, --at-k and -i go with attribute sheets only.
      --materiality AMOUNT|PCT%  the materiality the limits are set against
      --method BOUND     stringer-binomial (the default), stringer-poisson,
                         cell or bayes
  -o, --output FILE      report.html (the default, - for standard output),
                         report.pdf (printed by headless chromium) or
                         report.docx (pandoc, the charts as PNG pictures made
                         by rsvg-convert)
  -h, --help             this text
A field left out is a blank line to write on. The date and time of the
computation is now, or SOURCE_DATE_EPOCH's when that is set. Chromium,
pandoc and rsvg-convert are looked up on PATH (ORNIVEL_CHROMIUM,
ORNIVEL_PANDOC, ORNIVEL_RSVG_CONVERT name others).
)";
}

int runReportCommand(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                     std::FILE* err) {
  return runRefusable("report", err, [&] {
    const CommandLine line = readCommandLine(kReportOptions, args);
    if (!line.problem.empty()) refuse(line.problem);
    if (line.request != CommandLine::Request::none) {
      writeOutput("", out,
                  line.request == CommandLine::Request::help ? reportHelpText() : versionText());
      return;
    }
    reportCommand(line, in, out, err);
  });
}

}  // namespace ornivel_cli
