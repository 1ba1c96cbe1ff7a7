// Fuzzing of the files an auditor hands the tool: population files (one id
// a line, or a CSV file with a named column of ids) and filled-in
// worksheets. The first byte picks the reader, the rest is the file.
//
// Whatever the bytes, a reader either refuses them with a message or gives
// what it promises: a population of at least one item whose ids are
// distinct (and not empty in a column); a worksheet whose rows number at
// most N (and at most its planned n), whose findings are 0 or 1 and no more
// than its rows, whose ids fit its rows, and whose weights, when it has them,
// number N + 1; rows without a header give no plan. A worksheet read back is
// written again and read to the same plan and rows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "ornivel/population_file.h"
#include "ornivel/worksheet_format.h"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "files fuzzer: %s\n", what);
  std::abort();
}

void checkPopulation(std::string_view text, const std::string& column) {
  // A small limit so that the refusal of too many items is reached too.
  const ornivel::PopulationResult read = ornivel::readPopulation(text, column, 1000);
  if (!read.ok) {
    if (read.problem.empty()) fault("a refusal without a message");
    return;
  }
  const ornivel::Population& population = read.population;
  if (population.size() < 1 || population.size() > 1000) fault("a population out of range");
  std::set<std::string_view> seen;
  for (std::int64_t i = 0; i < population.size(); ++i) {
    const std::string_view id = population.id(i);
    if (!column.empty() && id.empty()) fault("an empty id in the column");
    if (!seen.insert(id).second) fault("an id given twice was taken");
  }
}

void checkWorksheet(std::string_view text) {
  const ornivel::WorksheetContents sheet = ornivel::readWorksheet(text);
  if (!sheet.ok) {
    if (sheet.problem.empty()) fault("a refusal without a message");
    return;
  }
  const ornivel::WorksheetPlan& plan = sheet.plan;
  if (sheet.findings.size() > sheet.boundary.size()) fault("more findings than rows");
  for (const std::uint8_t finding : sheet.findings) {
    if (finding > 1) fault("a finding other than 0 or 1");
  }
  if (!sheet.ids.empty() && sheet.ids.size() != sheet.boundary.size()) {
    fault("ids that do not fit the rows");
  }
  // Rows without a header: the plan is the caller's to give.
  if (sheet.headerMissing) {
    if (plan.populationSize != 0 || plan.weighted) fault("a plan read from no header");
    return;
  }
  const auto n = static_cast<std::size_t>(plan.populationSize);
  if (plan.populationSize < 1 || sheet.boundary.size() > n) fault("more rows than N");
  if (plan.sampleSize > 0 && sheet.boundary.size() > static_cast<std::size_t>(plan.sampleSize)) {
    fault("more rows than the planned n");
  }
  // A stated prior may come without its weights: they are made from it.
  const bool statedOnly = plan.weights.empty() && !plan.priorSpec.empty();
  if (plan.weighted && !statedOnly && plan.weights.size() != n + 1) {
    fault("weights that do not fit N");
  }
  // Written again (rows without ids, blank findings) and read back: the
  // same plan.
  if (n > 5000) return;
  std::vector<double> boundary(n, 1.0);
  for (std::size_t i = 0; i < sheet.boundary.size(); ++i) boundary[i] = sheet.boundary[i];
  const ornivel::WorksheetContents again =
      ornivel::readWorksheet(ornivel::worksheetText(plan, boundary.data(), nullptr, nullptr));
  if (!again.ok) fault("a sheet written from a sheet read is refused");
  // A stated prior is written by its statement, without its weights; a sheet
  // of a planned n holds n rows.
  const std::size_t weightsWritten =
      plan.weighted && plan.priorSpec.empty() ? plan.weights.size() : 0;
  const std::size_t rows = plan.sampleSize > 0 ? static_cast<std::size_t>(plan.sampleSize) : n;
  if (again.plan.populationSize != plan.populationSize || again.plan.weighted != plan.weighted ||
      again.plan.weights.size() != weightsWritten || again.boundary.size() != rows ||
      again.plan.sampleSize != plan.sampleSize || !again.findings.empty()) {
    fault("a sheet written again reads differently");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      checkPopulation(text, "");
      break;
    case 1:
      checkPopulation(text, "id");
      break;
    default:
      checkWorksheet(text);
  }
  return 0;
}
