#include "ornivel/worksheet_format.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ornivel/csv_fields.h"
#include "ornivel/fp_environment.h"

namespace ornivel {

namespace {

const char kTitle[] =
    "# Ornivel worksheet: draw the items in this order and mark each one drawn 1 (marked) or 0 "
    "(not marked); leave the rest blank. Stop at the first draw whose count of marked items "
    "reaches the boundary.";

bool readDecimal(const std::string& text, double* value) {
  if (text == "nan" || text == "-nan") {
    *value = std::nan("");
    return true;
  }
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

bool readWhole(const std::string& text, std::uint64_t highest, std::uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t result = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(ch - '0');
    if (result > (highest - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string();
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::string lineText(std::size_t line) { return "line " + std::to_string(line); }

std::string shortestDecimalInEnvironment(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[40];
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
    if (value == 0.0 && std::signbit(value)) return "-0";
    return text;
  }
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string worksheetTextInEnvironment(const WorksheetPlan& plan, const double* boundary,
                                       const Population* population, const std::int32_t* order) {
  std::string out = std::string(kTitle) + "\n";
  out += "# populationSize = " + std::to_string(plan.populationSize) + "\n";
  out += "# limitPercent = " + shortestDecimalInEnvironment(plan.limitPercent) + "\n";
  out += "# oddsPercent = " + shortestDecimalInEnvironment(plan.oddsPercent) + "\n";
  if (plan.weighted) {
    out += "# prior = weights\n";
    if (!plan.priorSpec.empty()) out += "# priorSpec = " + plan.priorSpec + "\n";
    out += "# priorWeights =";
    for (const double weight : plan.weights) out += " " + shortestDecimalInEnvironment(weight);
    out += "\n";
  } else {
    out += "# prior = uniform\n";
  }
  if (plan.seeded) {
    out += "# seed = " + std::to_string(plan.seed) + "\n";
    out += "# generator = pcg32 (stream ORNIVEL), Lemire's bounded integers, Fisher-Yates\n";
    out += "# population = " + plan.populationName + "\n";
    if (!plan.idColumn.empty()) out += "# idColumn = " + plan.idColumn + "\n";
  }
  const bool withIds = population != nullptr && order != nullptr;
  out += withIds ? "draw,id,boundary,marked\n" : "draw,boundary,marked\n";
  for (std::int32_t i = 0; i < plan.populationSize; ++i) {
    out += std::to_string(static_cast<long long>(i) + 1) + ",";
    if (withIds) out += csvField(population->id(order[i])) + ",";
    out += shortestDecimalInEnvironment(boundary[i]) + ",\n";
  }
  return out;
}

WorksheetContents readWorksheetInEnvironment(std::string_view text) {
  WorksheetContents sheet;
  WorksheetPlan& plan = sheet.plan;
  auto fail = [&sheet](std::string problem) {
    sheet.problem = std::move(problem);
    sheet.ok = false;
    return sheet;
  };
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool sizeSeen = false, limitSeen = false, oddsSeen = false, priorSeen = false;
  bool headerRowSeen = false;
  std::size_t drawColumn = 0, boundaryColumn = 0, markedColumn = 0, columns = 0;
  bool blankSeen = false;
  std::size_t blankDraw = 0;
  std::vector<std::string> fields;
  std::string problem;
  std::size_t position = 0;
  std::size_t lineNumber = 0;
  while (position < text.size()) {
    const std::size_t newline = text.find('\n', position);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    std::string_view line = text.substr(position, end - position);
    position = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (trimmed(line).empty()) continue;
    if (line.front() == '#') {
      if (headerRowSeen) continue;
      const std::size_t equals = line.find('=');
      if (equals == std::string_view::npos) continue;
      const std::string key = trimmed(line.substr(1, equals - 1));
      const std::string value = trimmed(line.substr(equals + 1));
      std::uint64_t whole = 0;
      if (key == "populationSize") {
        if (!readWhole(value, 2147483647u, &whole) || whole < 1) {
          return fail(lineText(lineNumber) + ": populationSize is not a whole number from 1 up");
        }
        plan.populationSize = static_cast<std::int32_t>(whole);
        sizeSeen = true;
      } else if (key == "limitPercent") {
        if (!readDecimal(value, &plan.limitPercent)) {
          return fail(lineText(lineNumber) + ": limitPercent is not a number");
        }
        limitSeen = true;
      } else if (key == "oddsPercent") {
        if (!readDecimal(value, &plan.oddsPercent)) {
          return fail(lineText(lineNumber) + ": oddsPercent is not a number");
        }
        oddsSeen = true;
      } else if (key == "prior") {
        if (value != "uniform" && value != "weights") {
          return fail(lineText(lineNumber) + ": prior is neither uniform nor weights");
        }
        plan.weighted = value == "weights";
        priorSeen = true;
      } else if (key == "priorWeights") {
        plan.weights.clear();
        std::size_t start = 0;
        while (start < value.size()) {
          const std::size_t space = value.find(' ', start);
          const std::string item =
              value.substr(start, space == std::string::npos ? std::string::npos : space - start);
          start = space == std::string::npos ? value.size() : space + 1;
          if (item.empty()) continue;
          double weight = 0.0;
          if (!readDecimal(item, &weight)) {
            return fail(lineText(lineNumber) + ": a prior weight is not a number");
          }
          plan.weights.push_back(weight);
        }
      } else if (key == "seed") {
        if (!readWhole(value, UINT64_MAX, &plan.seed)) {
          return fail(lineText(lineNumber) + ": the seed is not a whole number from 0 to 2^64 - 1");
        }
        plan.seeded = true;
      } else if (key == "priorSpec") {
        plan.priorSpec = value;
      } else if (key == "population") {
        plan.populationName = value;
      } else if (key == "idColumn") {
        plan.idColumn = value;
      }
      continue;
    }
    if (!splitCsvFields(line, &fields, &problem))
      return fail(lineText(lineNumber) + ": " + problem);
    if (!headerRowSeen) {
      if (!sizeSeen || !limitSeen || !oddsSeen || !priorSeen) {
        return fail(
            "the header does not record the plan (populationSize, limitPercent, oddsPercent and "
            "prior): is this a sheet written by ornivel worksheet?");
      }
      if (!plan.weighted && !plan.weights.empty()) {
        return fail("the header gives priorWeights, but its prior is uniform");
      }
      if (plan.weighted &&
          plan.weights.size() != static_cast<std::size_t>(plan.populationSize) + 1) {
        return fail("the header's priorWeights do not hold N + 1 = " +
                    std::to_string(static_cast<long long>(plan.populationSize) + 1) + " weights");
      }
      bool drawFound = false, boundaryFound = false, markedFound = false;
      for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::string name = trimmed(fields[k]);
        if (name == "draw") drawColumn = k, drawFound = true;
        if (name == "boundary") boundaryColumn = k, boundaryFound = true;
        if (name == "marked") markedColumn = k, markedFound = true;
      }
      if (!drawFound || !boundaryFound || !markedFound) {
        return fail(lineText(lineNumber) + ": expected the columns draw, boundary and marked");
      }
      columns = fields.size();
      headerRowSeen = true;
      continue;
    }
    // A spreadsheet may drop the empty last field.
    if (fields.size() + 1 == columns && markedColumn + 1 == columns) fields.emplace_back();
    if (fields.size() != columns) {
      return fail(lineText(lineNumber) + ": " + std::to_string(fields.size()) +
                  " fields, but the header row has " + std::to_string(columns));
    }
    const std::size_t expectedDraw = sheet.boundary.size() + 1;
    std::uint64_t draw = 0;
    if (!readWhole(trimmed(fields[drawColumn]), UINT64_MAX, &draw) || draw != expectedDraw) {
      return fail(lineText(lineNumber) + ": expected draw " + std::to_string(expectedDraw) +
                  "; got '" + trimmed(fields[drawColumn]) +
                  "': the rows must stay in the order of the draws, one per draw");
    }
    if (expectedDraw > static_cast<std::size_t>(plan.populationSize)) {
      return fail(lineText(lineNumber) + ": draw " + std::to_string(expectedDraw) +
                  " is past the population size N = " + std::to_string(plan.populationSize));
    }
    double value = 0.0;
    if (!readDecimal(trimmed(fields[boundaryColumn]), &value)) {
      return fail(lineText(lineNumber) + ": the boundary is not a number");
    }
    sheet.boundary.push_back(value);
    const std::string mark = trimmed(fields[markedColumn]);
    if (mark.empty()) {
      if (!blankSeen) blankDraw = expectedDraw;
      blankSeen = true;
      continue;
    }
    if (mark != "0" && mark != "1") {
      return fail(lineText(lineNumber) + ": marked is '" + mark + "' at draw " +
                  std::to_string(expectedDraw) + "; expected 1, 0 or a blank");
    }
    if (blankSeen) {
      return fail(lineText(lineNumber) + ": draw " + std::to_string(expectedDraw) +
                  " is filled in, but draw " + std::to_string(blankDraw) +
                  " is blank: the findings must follow the draws without a gap");
    }
    sheet.findings.push_back(mark == "1" ? 1 : 0);
  }
  if (!headerRowSeen)
    return fail("no header row draw,...,boundary,marked: the sheet is empty or cut short");
  sheet.ok = true;
  return sheet;
}

}  // namespace

// Reading and writing numbers are floating-point work: in the standard
// environment, like every other.
std::string shortestDecimal(double value) {
  std::string text;
  runInStandardFpEnvironment([&] { text = shortestDecimalInEnvironment(value); });
  return text;
}

std::string worksheetText(const WorksheetPlan& plan, const double* boundary,
                          const Population* population, const std::int32_t* order) {
  std::string text;
  runInStandardFpEnvironment(
      [&] { text = worksheetTextInEnvironment(plan, boundary, population, order); });
  return text;
}

WorksheetContents readWorksheet(std::string_view text) {
  WorksheetContents sheet;
  runInStandardFpEnvironment([&] { sheet = readWorksheetInEnvironment(text); });
  return sheet;
}

}  // namespace ornivel
