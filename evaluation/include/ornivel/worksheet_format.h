// The worksheet: one row per draw, for an auditor to fill in, with the plan
// in a comment header so that the sheet alone records it.
//
//   # Ornivel worksheet: mark each item drawn 1 (marked) or 0 (not marked), ...
//   # populationSize = 250
//   # limitPercent = 2.8
//   # oddsPercent = 5
//   # prior = uniform                 (or: weights, with priorWeightsSha256 = HEX, and either
//                                      priorSpec = STATEMENT for a prior stated by what is
//                                      known, its weights made again from it when the sheet
//                                      is read, or the weights themselves, 100 a line:
//                                      priorWeights (1 of 25) = w0 w1 ... w99, and so on, so
//                                      that no line outgrows a spreadsheet's cell)
//   # sampleSize = 100                (when a sample size n was planned: the sheet has n rows)
//   # seed = 4711                     (when the draws follow a population's order)
//   # population = items.csv          (with: # idColumn = id, when one was named)
//   draw,id,boundary,marked
//   1,A-17,1,
//   ...
//
// The id column is there when a population was given. A control character
// in a text of the header (the population's name, the id column, the prior's
// statement) is written \xNN, so that no text ends its line; an id is a CSV
// field, in quotes when it holds a separator, a quote or a line break. Numbers are written
// in the fewest decimal digits that read back to the same double. In the
// marked column, 1 is a marked item, 0 one that is not, and a blank ends
// the findings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ornivel/population_file.h"

namespace ornivel {

struct WorksheetPlan {
  std::int32_t populationSize = 0;
  double limitPercent = 0.0;
  double oddsPercent = 0.0;
  bool weighted = false;
  std::vector<double> weights;  // N + 1 when weighted
  std::string priorSpec;        // the stated prior the weights were made from, if any
  // The weights' SHA-256 (64 hex digits; ornivel_rendering::priorWeightsSha256),
  // given by the writer's caller; the reader gives it back for the caller to check.
  std::string priorWeightsSha256;
  std::int32_t sampleSize = 0;  // the planned n (the sheet has n rows); 0: none planned, N rows
  bool seeded = false;          // the draws follow a population's order
  std::uint64_t seed = 0;
  std::string populationName;  // as given on the command line
  std::string idColumn;        // empty: one id a line
};

// The whole sheet. population and order are null when no population was
// given; else order[d-1] is the item of draw d (draw_order.h).
std::string worksheetText(const WorksheetPlan& plan, const double* boundary,
                          const Population* population, const std::int32_t* order);

struct WorksheetContents {
  bool ok = false;
  WorksheetPlan plan;
  std::vector<double> boundary;        // the boundary column, one value per row
  std::vector<std::uint8_t> findings;  // the marked column up to its first blank
  std::vector<std::string> ids;        // the id column, one per row, when the sheet has one
  // No # line states the plan (a spreadsheet or a person removed them): plan
  // is empty, and the caller must have the plan from elsewhere.
  bool headerMissing = false;
  std::string problem;  // when not ok: the line and what is wrong
};

// Reads a sheet back: the header, then rows whose draw column runs 1, 2, 3,
// ... (at most N rows), whose marked column holds 0, 1 or a blank, and no
// finding after a blank. A header that states a value twice is refused.
// What a spreadsheet does to a sheet it saves is taken: # lines padded with
// separators (or the cell quoted), rows separated by semicolons or tabs with
// decimal commas, CRLF line ends and a byte-order mark. For a stated prior
// whose weights the sheet does not hold, plan.weights is empty: the caller
// makes them from plan.priorSpec and checks them against the SHA-256.
WorksheetContents readWorksheet(std::string_view text);

// Whether the sheet's id column is the order of the draws: order[d-1] is
// the item of draw d of population (draw_order.h, with the sheet's seed).
// Empty when every row holds the id of its draw, else what differs first.
std::string sheetOrderProblem(const WorksheetContents& sheet, const Population& population,
                              const std::int32_t* order);

// The fewest decimal digits that read back to value ("2.8", "5", "nan").
std::string shortestDecimal(double value);

}  // namespace ornivel
