// The ids of a population as people keep them: a CSV file with a header row
// that names an id column, or one id a line.
//
// With an id column named, the first line that is not blank is the header;
// every later line that is not blank is one item, its id the field in that
// column. Fields are separated by commas; a field in double quotes may hold
// commas and doubled quotes (""). Without a column name, every line that is
// not blank is one id, taken whole. A UTF-8 byte-order mark at the start and
// a carriage return at the end of a line are dropped; ids are otherwise kept
// as written (spaces too). Refused, with the line: bytes that are not UTF-8
// text or that are control characters, a line with the wrong number of
// fields, an empty id, an id given twice, a header without the named
// column, no items at all, more items than a boundary can take
// (2^31 - 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ornivel {

struct Population {
  // The ids back to back; id i (from 0) is text[starts[i] .. starts[i+1]).
  std::string text;
  std::vector<std::size_t> starts;

  std::int64_t size() const {
    return starts.empty() ? 0 : static_cast<std::int64_t>(starts.size()) - 1;
  }
  std::string_view id(std::int64_t item) const {
    return std::string_view(text).substr(
        starts[static_cast<std::size_t>(item)],
        starts[static_cast<std::size_t>(item) + 1] - starts[static_cast<std::size_t>(item)]);
  }
};

struct PopulationResult {
  bool ok = false;
  Population population;
  std::string problem;  // when not ok: the line and what is wrong
};

// idColumn empty: one id a line. largest is the most items taken (a test
// lowers it to show the refusal).
constexpr std::int64_t kLargestPopulation = 2147483647;
PopulationResult readPopulation(std::string_view content, const std::string& idColumn,
                                std::int64_t largest = kLargestPopulation);

}  // namespace ornivel
