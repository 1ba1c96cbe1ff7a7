// Prior weights w[0..N] as people write them in a file.
//
// Either N+1 numbers, w[0] first, separated by white space, commas and
// newlines in any layout; or two columns "k,weight" (or "k weight"), one row
// per K, with k running 0, 1, ..., N in order. A '#' starts a comment that
// runs to the end of its line; blank lines are skipped, and so are a UTF-8
// byte-order mark and one header line of words before the first number
// ("k,weight"). A header of two words over rows of two values declares the
// two columns; otherwise which form a file has follows from N, as the two
// can never both fit the same N. A header whose first field is "" (R's
// write.csv) puts a quoted row name before every row, which is dropped.
// When the first line with content holds a semicolon, semicolons separate
// values and a comma is a decimal mark ("0;0,5" is k = 0, weight 0.5), as
// spreadsheets write files where the decimal mark is a comma; otherwise a
// comma always separates.
//
// The reader is fed the text piece by piece and says as soon as the text can
// no longer fit N (a value that is not a number, more than N+1 values), so a
// caller reading an endless stream stops there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ornivel_cli {

struct WeightsResult {
  bool ok = false;
  std::vector<double> values;  // when ok: exactly N+1 weights, w[0] first
  std::string problem;         // when not ok: where (line, column, value number) and what
};

class WeightsReader {
 public:
  explicit WeightsReader(std::int32_t populationSize);

  // Takes the next piece of the text. false once the text is known to be
  // wrong; problem() then says why, and nothing more needs to be read.
  bool feed(std::string_view piece);

  // The weights, once the whole text has been fed.
  WeightsResult finish();

  const std::string& problem() const { return problem_; }

 private:
  struct Field {
    std::string_view text;
    std::size_t column = 0;
  };

  bool takeLine(std::string_view line);
  bool takeHeader(const std::vector<Field>& fields);
  bool fail(std::string problem);
  bool tooMany(const Field& field, std::size_t valueNumber);
  std::string expected() const;
  bool looksLikeTwoColumns() const;

  std::size_t needed_;   // N + 1
  std::string pending_;  // a line not yet ended
  std::size_t line_ = 0;
  bool startChecked_ = false;
  bool contentSeen_ = false;  // a header or a number so far
  std::size_t headerFields_ = 0;
  // Every value in order (the free layout) and, while the text still reads
  // as two columns "k weight" with k = 0, 1, ..., the weights column.
  std::vector<double> values_;
  std::vector<double> columnWeights_;
  std::size_t rows_ = 0;
  bool twoColumns_ = true;
  bool freeLayoutTooLong_ = false;
  bool columnsDeclared_ = false;
  bool valueSinceComma_ = false;
  bool separatorsKnown_ = false;
  bool decimalComma_ = false;  // ';' separates, ',' is the decimal mark
  bool rowNames_ = false;      // each row starts with a quoted row name, dropped
  std::string columnProblem_;  // why the text stopped reading as two columns
  bool failed_ = false;
  std::string problem_;
};

// The whole text at once.
WeightsResult parseWeights(std::string_view text, std::int32_t populationSize);

}  // namespace ornivel_cli
