#include "mus_select_command.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "command_line.h"
#include "command_refusal.h"
#include "ornivel/draw_order.h"
#include "ornivel/fp_environment.h"
#include "ornivel/mus_population.h"
#include "ornivel/mus_selection.h"
#include "ornivel/mus_worksheet_book.h"
#include "ornivel/rendering/mus_selection_formats.h"
#include "ornivel/spreadsheet.h"
#include "ornivel/spreadsheet_files.h"
#include "output.h"
#include "output_file.h"
#include "shown_text.h"
#include "tool.h"
#include "workbook_output.h"

namespace ornivel_cli {

namespace {

using ornivel_rendering::MusSelectionFormat;

const OptionRule kHelp = {'h', "help", nullptr};
const OptionRule kVersion = {'V', "version", nullptr};

const std::vector<OptionRule> kSelectionOptions = {
    {'P', "population", "a FILE of items with their book values"},
    {'i', "id-column", "the NAME of the column of ids"},
    {'a', "amount-column", "the NAME of the column of book values"},
    {'u', "unit", "the smallest currency UNIT: 0.01 (cents), 1, 0.001, ..."},
    {'\0', "ledger-total", "the ledger's TOTAL the file must reconcile with"},
    {'\0', "negatives", "set-apart or refuse"},
    {'n', "sample-size", "the sample size n, a whole number from 1 up"},
    {'\0', "interval", "the sampling interval, an AMOUNT in the currency"},
    {'m', "method", "a METHOD: systematic, cell, random or sieve"},
    {'s', "seed", "a SEED, a whole number from 0 to 18446744073709551615"},
    {'f', "format", "a FORMAT: text, csv or json"},
    {'o', "output", "a FILE (or - for standard output)"},
    {'c', "check", "a FILLED worksheet (or - for standard input) to read back"},
    kHelp,
    kVersion};

const char kSelectHelp[] =
    R"(Usage: ornivel mus select -P FILE -i ID -a AMOUNT (--sample-size N | --interval AMOUNT)
                         --method METHOD [--seed SEED] [options]

The value-weighted selection of a monetary-unit sample: every currency unit of
the book value is a sampling unit, so an item is drawn with a probability in
proportion to its book value. Items whose book value is at least the interval
are the top stratum: listed, tested in full, kept out of the sampled units.

  -P, --population FILE  a CSV file (commas, semicolons or tabs) with a header
                         row; with semicolons or tabs a decimal comma is read
  -i, --id-column NAME   the column of the items' ids
  -a, --amount-column NAME  the column of the book values
  -u, --unit UNIT        the smallest currency unit the amounts are kept in
                         exactly: 0.01 (cents, the default), 1, 0.001, ...
      --ledger-total T   the ledger's total: the file's net total (every item,
                         negative ones too) must equal it to the unit
      --negatives set-apart|refuse  negative book values are set apart (the
                         default: listed, kept out, a population to test on its
                         own) or refused
  -n, --sample-size N    the interval J = floor(B / N), B the total of the
                         items with a positive book value
      --interval AMOUNT  the interval J itself
  -m, --method METHOD    systematic (a random start in 1..J, then every J-th
                         unit), cell (one random unit in each cell of J units),
                         random (units at random without replacement: N minus
                         the top stratum, or ceil(B' / J) with --interval), sieve
                         (each item drawn when a random unit in 1..J falls
                         within its book value)
  -s, --seed SEED        the generator's seed, as for ornivel select (pcg32,
                         stream ORNIVEL); without it one is drawn and printed
  -f, --format FORMAT    text (the default), csv, json or xlsx (a workbook of
                         the json: its facts on a sheet Selection, the items
                         as a table; also by -o FILE.xlsx)
  -o, --output FILE      write the selection to FILE, whole, or not at all
  -h, --help             this text

An item hit by more than one unit is listed once and examined once; its taint
counts once for each unit that hit it. Zero book values are set apart and
said. Nothing is written when the population or the request is refused.
)";

const char kWorksheetHelp[] =
    R"(Usage: ornivel mus worksheet -P FILE -i ID -a AMOUNT (--sample-size N | --interval AMOUNT)
                            --method METHOD [--seed SEED] [-o FILE]
       ornivel mus worksheet --check FILLED [-P FILE] [-f text|json]

The first form writes the worksheet of the selection that ornivel mus select
makes with the same options: the population's count, totals and SHA-256, the
unit, the method, the seed, the interval and the top stratum in # lines, then
one row per item (part,id,bookValue,hits,units,auditValue,note) with the
audit value blank for the auditor.

The second reads a filled sheet back, checks its header against its rows
(counts, totals, rowsSha256) and its audit values (amounts in the sheet's
unit, none blank), and prints the findings: each sampled item's taint
(book - audit) / book, overstatements and understatements apart, and the top
stratum's differences as found. With -P the population file must be the one
the sheet was drawn from (its SHA-256) and the selection drawn again must give
the same rows.

Options as for ornivel mus select (see ornivel mus select --help), and
  -c, --check FILLED     the filled sheet to read back (- for standard input)
  -f, --format FORMAT    the sheet: csv (the default) or xlsx (also by -o
                         FILE.xlsx): a workbook with the sheet Items (part, id
                         and units as text, bookValue, hits and auditValue as
                         numbers, a note) and the sheet Selection (the #
                         lines' facts, as text); a filled one is read back
                         by --check and ornivel mus evaluate --worksheet as
                         the CSV sheet is. With --check: text (the default)
                         or json
)";

std::string optionValue(const CommandLine& line, const char* name, bool* given) {
  std::string value, problem;
  if (!singleValue(line, name, &value, given, &problem)) refuse(problem);
  if (*given && value.empty()) refuse(std::string("--") + name + ": expected a value");
  return value;
}

std::string requiredValue(const CommandLine& line, const char* name, const char* what) {
  bool given = false;
  const std::string value = optionValue(line, name, &given);
  if (!given) refuse(std::string("give --") + name + " " + what);
  return value;
}

void note(std::FILE* err, const std::string& name, const std::string& text) {
  const std::string line = "ornivel mus " + name + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), err);
}

// Everything a selection is made from, read and checked.
struct Drawn {
  std::string populationName, idColumn, amountColumn;
  ornivel::MusPopulation population;
  ornivel::MusSelection selection;
  ornivel::MusSheetFacts facts;
};

// The population's options: the columns, the unit, the ledger total, the
// negatives. decimalsGiven: the unit a sheet states, when it is read back.
ornivel::MusPopulationOptions populationOptions(const CommandLine& line, const int* sheetDecimals,
                                                const ornivel::MusSheetFacts* sheet) {
  ornivel::MusPopulationOptions options;
  bool given = false;
  options.idColumn = optionValue(line, "id-column", &given);
  if (!given) {
    if (sheet == nullptr) refuse("give --id-column NAME, the column of the items' ids");
    options.idColumn = sheet->idColumn;
  }
  options.amountColumn = optionValue(line, "amount-column", &given);
  if (!given) {
    if (sheet == nullptr) refuse("give --amount-column NAME, the column of the book values");
    options.amountColumn = sheet->amountColumn;
  }
  const std::string unit = optionValue(line, "unit", &given);
  std::string problem;
  if (given && !ornivel::parseMusUnit(unit, &options.decimals, &problem)) {
    refuse("--unit: " + problem);
  }
  if (!given && sheetDecimals != nullptr) options.decimals = *sheetDecimals;
  if (sheetDecimals != nullptr && options.decimals != *sheetDecimals) {
    refuse("--unit " + unit + " differs from the sheet's unit " +
           ornivel::musUnitText(*sheetDecimals));
  }
  const std::string ledger = optionValue(line, "ledger-total", &options.ledgerGiven);
  if (options.ledgerGiven && !ornivel::parseMusAmount(ledger, options.decimals, true, false,
                                                      &options.ledgerTotal, &problem)) {
    refuse("--ledger-total: " + problem);
  }
  const std::string negatives = optionValue(line, "negatives", &given);
  if (given && negatives != "set-apart" && negatives != "refuse") {
    refuse("--negatives: expected set-apart or refuse; got " + quotedText(negatives));
  }
  options.refuseNegatives = given && negatives == "refuse";
  return options;
}

// --population read and checked, --sample-size or --interval, --method and
// --seed: the selection, or a refusal that names the input.
Drawn drawSelection(const CommandLine& line, std::FILE* in, std::FILE* err,
                    const std::string& name) {
  Drawn drawn;
  drawn.populationName =
      requiredValue(line, "population", "FILE, the items with their book values");
  const ornivel::MusPopulationOptions options = populationOptions(line, nullptr, nullptr);
  drawn.idColumn = options.idColumn;
  drawn.amountColumn = options.amountColumn;
  ornivel::MusSelectionRequest request;
  const std::string method =
      requiredValue(line, "method", "METHOD: systematic, cell, random or sieve");
  if (!ornivel::parseMusSelectionMethod(method, &request.method)) {
    refuse("--method: expected systematic, cell, random or sieve; got " + quotedText(method));
  }
  bool sizeGiven = false, intervalGiven = false;
  const std::string size = optionValue(line, "sample-size", &sizeGiven);
  const std::string interval = optionValue(line, "interval", &intervalGiven);
  if (sizeGiven == intervalGiven) {
    refuse("give --sample-size N or --interval AMOUNT, one of the two");
  }
  if (sizeGiven) {
    bool digits = !size.empty() && size.size() <= 18;
    for (const char ch : size) digits = digits && ch >= '0' && ch <= '9';
    request.sampleSize = digits ? std::stoll(size) : 0;
    if (request.sampleSize < 1) {
      refuse("--sample-size: expected a whole number from 1 up; got " + quotedText(size));
    }
  }
  std::string problem;
  if (intervalGiven) {
    if (!ornivel::parseMusAmount(interval, options.decimals, true, false, &request.interval,
                                 &problem)) {
      refuse("--interval: " + problem);
    }
    if (request.interval < 1) {
      refuse("--interval: expected an amount of at least one unit (" +
             ornivel::musUnitText(options.decimals) + "); got " + quotedText(interval));
    }
  }
  bool seedGiven = false;
  const std::string seed = optionValue(line, "seed", &seedGiven);
  if (seedGiven) request.seed = parseSeed(seed);
  const std::string content = readWhole(drawn.populationName, in, "population");
  ornivel::MusPopulationResult read = ornivel::readMusPopulation(content, options);
  if (!read.ok) {
    refuse("--population: " +
           (drawn.populationName == "-" ? std::string("standard input")
                                        : "'" + shownText(drawn.populationName) + "'") +
           ": " + read.problem);
  }
  drawn.population = std::move(read.population);
  if (!seedGiven) {
    try {
      request.seed = ornivel::seedFromOperatingSystem();
    } catch (const std::runtime_error& error) {
      refuse(std::string(error.what()) + "; give --seed");
    }
    note(err, name,
         "seed " + std::to_string(request.seed) + " drawn from the operating system; --seed " +
             std::to_string(request.seed) + " draws the same selection again");
  }
  drawn.selection = ornivel::selectMonetaryUnits(drawn.population, request);
  if (!drawn.selection.ok) refuse(drawn.selection.problem);
  drawn.facts = ornivel::musSheetFacts(drawn.population, drawn.selection, drawn.populationName,
                                       drawn.idColumn, drawn.amountColumn);
  const std::string apart = ornivel_rendering::musSetApartSentence(drawn.population);
  if (!apart.empty()) note(err, name, apart);
  return drawn;
}

// -f xlsx, or no --format and an --output named .xlsx; refused to a
// terminal before anything is drawn.
bool workbookWanted(const CommandLine& line, std::FILE* out) {
  bool formatGiven = false, outputGiven = false;
  const std::string format = optionValue(line, "format", &formatGiven);
  const std::string output = optionValue(line, "output", &outputGiven);
  const bool wanted =
      formatGiven ? format == "xlsx" : ornivel_spreadsheets::hasWorkbookName(output);
  if (wanted) {
    const std::string problem = workbookDestinationProblem(output, out);
    if (!problem.empty()) refuse(problem);
  }
  return wanted;
}

// A sheet's text: a workbook (named .xlsx, or bytes that are one) turned
// into the text sheet it holds.
std::string sheetText(const std::string& content, const std::string& path,
                      const std::string& option) {
  if (!ornivel_spreadsheets::hasWorkbookName(path) &&
      !ornivel_spreadsheets::looksLikeWorkbook(content)) {
    return content;
  }
  std::string text, problem;
  if (!ornivel_spreadsheets::musWorksheetTextFromBook(content, &text, &problem)) {
    refuse("--" + option + ": " +
           (path == "-" ? std::string("standard input") : "'" + shownText(path) + "'") + ": " +
           problem);
  }
  return text;
}

MusSelectionFormat parseFormat(const CommandLine& line, bool csvAllowed) {
  bool given = false;
  const std::string text = optionValue(line, "format", &given);
  if (text == "xlsx") return MusSelectionFormat::json;
  if (!given || text == "text") return MusSelectionFormat::text;
  if (text == "json") return MusSelectionFormat::json;
  if (csvAllowed && text == "csv") return MusSelectionFormat::csv;
  refuse(std::string("--format: expected ") + (csvAllowed ? "text, csv or json" : "text or json") +
         "; got " + quotedText(text));
}

std::string checkedOutput(const CommandLine& line) {
  bool given = false;
  const std::string path = optionValue(line, "output", &given);
  std::string problem;
  if (!checkResultDestination(path, &problem)) refuse(problem, kExitWriteFailed);
  return path;
}

void selectCommand(const CommandLine& line, std::FILE* in, std::FILE* out, std::FILE* err) {
  if (!line.positionals.empty()) {
    refuse("select takes no values, only options; got " + quotedText(line.positionals.front()));
  }
  if (line.values.count("check") != 0) refuse("--check: only ornivel mus worksheet reads a sheet");
  const bool workbook = workbookWanted(line, out);
  const MusSelectionFormat format = workbook ? MusSelectionFormat::json : parseFormat(line, true);
  const std::string output = checkedOutput(line);
  const Drawn drawn = drawSelection(line, in, err, "select");
  const std::string shown =
      ornivel_rendering::formatMusSelection(format, drawn.facts, drawn.population, drawn.selection);
  if (!workbook) {
    writeOutput(output, out, shown);
    return;
  }
  // The json's facts and its items; the top stratum, which the json nests
  // under topStratum, as a table of its own.
  ornivel_spreadsheets::Book book;
  book.factsSheet = "Selection";
  std::string bytes, problem;
  if (!ornivel_spreadsheets::bookFromJson(shown, "Notes", "row", &book, &problem)) {
    refuse(problem, kExitWriteFailed);
  }
  ornivel_spreadsheets::Table top;
  top.sheetName = "Top stratum";
  top.columns.resize(2);
  top.columns[0].name = "id";
  top.columns[0].kind = ornivel_spreadsheets::ColumnKind::text;
  top.columns[1].name = "bookValue";
  for (const std::int64_t item : drawn.selection.topStratum) {
    top.columns[0].texts.emplace_back(drawn.population.ids.id(item));
    top.columns[1].numbers.push_back(
        std::strtod(ornivel::musAmountText(drawn.population.amounts[static_cast<std::size_t>(item)],
                                           drawn.population.decimals)
                        .c_str(),
                    nullptr));
  }
  book.tables.push_back(std::move(top));
  if (!ornivel_spreadsheets::writeBook(book, &bytes, &problem)) refuse(problem, kExitWriteFailed);
  writeOutput(output, out, bytes);
}

// The sheet's selection drawn again from the population file at path: the
// same file (its SHA-256) and the same rows (rowsSha256), or the difference
// named. options: the columns, the unit and the checks to read it with.
void checkAgainstPopulation(const std::string& path, std::FILE* in,
                            const ornivel::MusSheetContents& sheet,
                            const ornivel::MusPopulationOptions& options) {
  const ornivel::MusSheetFacts& facts = sheet.facts;
  const std::string content = readWhole(path, in, "population");
  const std::string sha = ornivel::musSha256(content);
  if (sha != facts.populationSha256) {
    refuse("--population: '" + shownText(path) + "' has the SHA-256 " + sha +
           ", but the sheet was drawn from a file with " + facts.populationSha256 +
           ": the file changed, or it is another");
  }
  ornivel::MusPopulationResult read = ornivel::readMusPopulation(content, options);
  if (!read.ok) refuse("--population: '" + shownText(path) + "': " + read.problem);
  ornivel::MusSelectionRequest request;
  request.method = facts.method;
  request.seed = facts.seed;
  if (facts.sampleSize > 0) {
    request.sampleSize = facts.sampleSize;
  } else {
    request.interval = facts.interval;
  }
  const ornivel::MusSelection selection = ornivel::selectMonetaryUnits(read.population, request);
  if (!selection.ok) refuse("the sheet's selection cannot be drawn again: " + selection.problem);
  const ornivel::MusSheetFacts again = ornivel::musSheetFacts(
      read.population, selection, facts.populationName, options.idColumn, options.amountColumn);
  if (again.rowsSha256 != facts.rowsSha256 || again.interval != facts.interval ||
      again.unitsDrawn != facts.unitsDrawn || again.sampledTotal != facts.sampledTotal ||
      again.topStratumTotal != facts.topStratumTotal ||
      again.valueWeightedTotal != facts.valueWeightedTotal) {
    refuse("the selection drawn again from '" + shownText(path) +
           "' with the sheet's method, seed and interval gives other rows than the sheet "
           "holds: the sheet was edited");
  }
}

void worksheetCommand(const CommandLine& line, std::FILE* in, std::FILE* out, std::FILE* err) {
  if (!line.positionals.empty()) {
    refuse("worksheet takes no values, only options; got " + quotedText(line.positionals.front()));
  }
  bool checking = false;
  const std::string filled = optionValue(line, "check", &checking);
  if (checking) {
    const MusSelectionFormat format = parseFormat(line, false);
    const std::string output = checkedOutput(line);
    const std::string text = sheetText(readWhole(filled, in, "check"), filled, "check");
    const ornivel::MusSheetContents sheet = ornivel::readMusWorksheet(text);
    const std::string shown = filled == "-" ? "standard input" : "'" + shownText(filled) + "'";
    if (!sheet.ok) refuse("--check: " + shown + ": " + sheet.problem);
    if (line.values.count("population") != 0) {
      bool given = false;
      const std::string path = optionValue(line, "population", &given);
      checkAgainstPopulation(path, in, sheet,
                             populationOptions(line, &sheet.facts.decimals, &sheet.facts));
    }
    const ornivel::MusFindingsResult findings = ornivel::musSheetFindings(sheet);
    if (!findings.ok) refuse("--check: " + shown + ": " + findings.problem);
    writeOutput(output, out, ornivel_rendering::formatMusFindings(format, findings.findings));
    return;
  }
  bool formatGiven = false;
  const std::string format = optionValue(line, "format", &formatGiven);
  if (formatGiven && format != "csv" && format != "xlsx") {
    refuse("--format: a worksheet is csv (the default) or xlsx; got " + quotedText(format) +
           " (text and json read with --check)");
  }
  const bool workbook = workbookWanted(line, out);
  const std::string output = checkedOutput(line);
  const Drawn drawn = drawSelection(line, in, err, "worksheet");
  const std::string text =
      ornivel::musWorksheetText(drawn.facts, drawn.population, drawn.selection);
  if (!workbook) {
    writeOutput(output, out, text);
    return;
  }
  ornivel_spreadsheets::Book book;
  std::string bytes, problem;
  if (!ornivel_spreadsheets::musWorksheetBook(text, &book, &problem) ||
      !ornivel_spreadsheets::writeBook(book, &bytes, &problem)) {
    refuse(problem, kExitWriteFailed);
  }
  writeOutput(output, out, bytes);
}

int runCommand(const std::string& name, const std::vector<std::string>& args, std::FILE* in,
               std::FILE* out, std::FILE* err) {
  return runRefusable("mus " + name, err, [&] {
    const CommandLine line = readCommandLine(kSelectionOptions, args);
    if (!line.problem.empty()) refuse(line.problem);
    if (line.request != CommandLine::Request::none) {
      writeOutput("", out,
                  line.request == CommandLine::Request::version ? versionText()
                  : name == "select"                            ? std::string(kSelectHelp)
                                                                : std::string(kWorksheetHelp));
      return;
    }
    if (name == "select") {
      selectCommand(line, in, out, err);
    } else {
      worksheetCommand(line, in, out, err);
    }
  });
}

}  // namespace

int runMusSelectCommand(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                        std::FILE* err) {
  return runCommand("select", args, in, out, err);
}

int runMusWorksheetCommand(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                           std::FILE* err) {
  return runCommand("worksheet", args, in, out, err);
}

bool readFilledMusWorksheet(const std::string& path, std::FILE* in,
                            ornivel::MusSheetFindings* findings, std::string* problem,
                            const std::string& populationPath) {
  bool ok = false;
  ornivel::runInStandardFpEnvironment([&] {
    try {
      const std::string text = sheetText(readWhole(path, in, "worksheet"), path, "worksheet");
      const std::string shown = path == "-" ? "standard input" : "'" + shownText(path) + "'";
      const ornivel::MusSheetContents sheet = ornivel::readMusWorksheet(text);
      if (!sheet.ok) refuse("--worksheet: " + shown + ": " + sheet.problem);
      if (!populationPath.empty()) {
        ornivel::MusPopulationOptions options;
        options.idColumn = sheet.facts.idColumn;
        options.amountColumn = sheet.facts.amountColumn;
        options.decimals = sheet.facts.decimals;
        checkAgainstPopulation(populationPath, in, sheet, options);
      }
      const ornivel::MusFindingsResult read = ornivel::musSheetFindings(sheet);
      if (!read.ok) refuse("--worksheet: " + shown + ": " + read.problem);
      *findings = read.findings;
      ok = true;
    } catch (const Refusal& refusal) {
      *problem = refusal.message;
    }
  });
  return ok;
}

}  // namespace ornivel_cli
