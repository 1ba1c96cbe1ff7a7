/*
 * Reads prior weights from text that arrives in arbitrary pieces, following two readings at once:
 * a plain list of numbers, and rows of k with its weight. feed cuts the pieces into lines;
 * takeLine splits a line into fields, converts them and adds them to the readings that still fit.
 * The first problem is recorded by fail and makes later feeds return false. finish takes a last
 * line without a newline, then picks the reading that came to exactly N+1 weights. It moves the
 * data out, so it is to be called once, after the last feed.
 */
#include "weights_file.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "number_parsing.h"
#include "shown_text.h"

namespace ornivel_cli {

namespace {

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; }

// A header field: a word such as k, weight, "prior_weight" or w(k), and not
// something that reads as a number (nan, inf).
bool isWord(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  // A bare pair of quotes is stripped to nothing and so is no word; takeLine treats it separately
  // as the header over row names.
  if (text.empty()) return false;
  // The cast matters because isalpha is undefined for negative char values, which bytes above 127
  // can be.
  const auto letter = [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; };
  if (!letter(text[0]) && text[0] != '_') return false;
  for (const char ch : text) {
    const bool allowed = letter(ch) || std::isdigit(static_cast<unsigned char>(ch)) != 0 ||
                         ch == '_' || ch == '.' || ch == '-' || ch == '(' || ch == ')' ||
                         ch == '[' || ch == ']';
    if (!allowed) return false;
  }
  return !parseNumber(text).ok;
}

std::string count(std::size_t n) { return std::to_string(static_cast<unsigned long long>(n)); }

// The longest line that N+1 weights can need: generous room for every value
// (digits, padding) and more for comments. A longer line means the text
// cannot fit N, even when it never ends.
std::size_t longestLine(std::size_t needed) {
  constexpr std::size_t kPerValue = 256;
  constexpr std::size_t kSlack = 65536;
  const std::size_t most = std::numeric_limits<std::size_t>::max();
  // Checked by division first, since the product could wrap round for a huge count. With N = 1 the
  // limit is 65536 + 2 * 256 = 66048 bytes.
  if (needed > (most - kSlack) / kPerValue) return most;
  return kSlack + kPerValue * needed;
}

}  // namespace

// Widening before the addition keeps the largest 32-bit population from overflowing.
// populationSize must not be negative.
WeightsReader::WeightsReader(std::int32_t populationSize)
    : needed_(static_cast<std::size_t>(populationSize) + 1) {}

bool WeightsReader::fail(std::string problem) {
  failed_ = true;
  problem_ = std::move(problem);
  return false;
}

std::string WeightsReader::expected() const {
  return "N+1 = " + count(needed_) + " prior weights (K = 0.." + count(needed_ - 1) + ")";
}

// Two columns k, weight: a header of two words, or two rows so far that read
// as k = 0, 1 and a weight.
bool WeightsReader::looksLikeTwoColumns() const { return headerFields_ == 2 || rows_ >= 2; }

// If the text began as k, weight rows, the message names the line where that pattern broke rather
// than the surplus value.
bool WeightsReader::tooMany(const Field& field, std::size_t valueNumber) {
  const std::string where = "line " + count(line_) + ", column " + count(field.column);
  if (looksLikeTwoColumns()) {
    if (!columnProblem_.empty()) return fail(columnProblem_);
    return fail("more than N+1 = " + count(needed_) + " rows (K = 0.." + count(needed_ - 1) +
                "): row " + count(rows_ + 1) + " at line " + count(line_) + " is one too many");
  }
  return fail("more than " + expected() + ": value " + count(valueNumber) + " at " + where +
              " is one too many");
}

bool WeightsReader::feed(std::string_view piece) {
  if (failed_) return false;
  while (!piece.empty()) {
    const std::size_t end = piece.find('\n');
    if (end == std::string_view::npos) {
      pending_.append(piece);
      // Bounds the memory an endless line can take. The message uses line_ + 1 because takeLine
      // has not counted this line yet.
      if (pending_.size() > longestLine(needed_)) {
        return fail("line " + count(line_ + 1) + " runs past " + count(longestLine(needed_)) +
                    " bytes without a line end, more than " + expected() + " can take");
      }
      return true;
    }
    bool ok = false;
    // A line that lies wholly within the piece is parsed in place; only one split between pieces
    // is joined in pending_.
    if (pending_.empty()) {
      ok = takeLine(piece.substr(0, end));
    } else {
      pending_.append(piece.substr(0, end));
      ok = takeLine(pending_);
      // Cleared only after takeLine returns, because the line it parses is a view into pending_.
      pending_.clear();
    }
    if (!ok) return false;
    piece.remove_prefix(end + 1);
  }
  return true;
}

bool WeightsReader::takeLine(std::string_view line) {
  ++line_;
  if (!startChecked_) {
    startChecked_ = true;
    if (line.substr(0, 3) == "\xEF\xBB\xBF") {
      line.remove_prefix(3);  // a byte-order mark, as some editors write UTF-8
    } else if (line.substr(0, 2) == "\xFF\xFE" || line.substr(0, 2) == "\xFE\xFF") {
      return fail(
          "the text is UTF-16 (it starts with a UTF-16 byte-order mark); save it as UTF-8 "
          "or plain text");
    }
  }
  // Columns count from 1 in the line as written, the byte-order mark aside.
  const std::size_t comment = line.find('#');
  if (comment != std::string_view::npos) line = line.substr(0, comment);

  // The first line with anything on it tells the separators: a semicolon
  // there makes semicolons separate values and commas decimal marks, as
  // spreadsheets write numbers in countries that write 0,5 for one half.
  if (!separatorsKnown_ && line.find_first_not_of(" \t\r\v\f") != std::string_view::npos) {
    // Decided once, after the comment was cut off, so a semicolon inside a comment does not count.
    separatorsKnown_ = true;
    decimalComma_ = line.find(';') != std::string_view::npos;
  }
  // Values are quoted in messages as written.
  const std::string_view asWritten = line;
  const auto written = [asWritten](const Field& field) {
    return asWritten.substr(field.column - 1, field.text.size());
  };
  // Declared outside the block because the fields below are views into it. Each replacement is one
  // character for one, so columns still match the line as written.
  std::string withPoints;
  if (decimalComma_) {
    withPoints.assign(line);
    // Both swaps happen in one pass, turning 0;0,5 into 0,0.5; two passes in a row would mix up
    // the two marks.
    for (char& ch : withPoints) {
      if (ch == ',') {
        ch = '.';
      } else if (ch == ';') {
        ch = ',';
      }
    }
    line = withPoints;
  }

  std::vector<Field> fields;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const char ch = line[pos];
    if (isBlank(ch)) {
      ++pos;
      continue;
    }
    if (ch == ',') {
      if (!valueSinceComma_) {
        return fail("line " + count(line_) + ", column " + count(pos + 1) +
                    ": empty value before ',' (value " + count(values_.size() + fields.size() + 1) +
                    ")");
      }
      valueSinceComma_ = false;
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < line.size() && line[end] != ',' && !isBlank(line[end])) ++end;
    fields.push_back(Field{line.substr(pos, end - pos), pos + 1});
    valueSinceComma_ = true;
    pos = end;
  }
  // Returns before contentSeen_ is set, so a header may still follow blank lines and comments.
  if (fields.empty()) return true;
  if (!contentSeen_) {
    contentSeen_ = true;
    // R's write.csv puts the row names first, under a header field "".
    const bool rowNames = fields.size() > 1 && fields[0].text == "\"\"";
    bool allWords = true;
    for (std::size_t i = rowNames ? 1 : 0; i < fields.size(); ++i) {
      allWords = allWords && isWord(fields[i].text);
    }
    // Otherwise the line falls through and is read as data, where a field that is no number is
    // reported.
    if (allWords) {
      rowNames_ = rowNames;
      // The row-name field is not counted: "","k","weight" gives 2 and still declares two columns.
      headerFields_ = fields.size() - (rowNames ? 1 : 0);
      return true;
    }
  }
  if (rowNames_) {
    const std::string_view name = fields[0].text;
    if (fields.size() < 2 || name.size() < 2 || name.front() != '"' || name.back() != '"') {
      return fail("line " + count(line_) + ", column " + count(fields[0].column) +
                  ": expected a row name in quotes first, under the header's \"\" (as R's "
                  "write.csv writes them); got " +
                  quotedText(written(fields[0])));
    }
    fields.erase(fields.begin());
  }

  // Converted in full before anything is stored, so a line with a bad value adds to neither
  // reading.
  std::vector<double> numbers;
  numbers.reserve(fields.size());
  for (const Field& field : fields) {
    const NumberResult number = parseNumber(field.text);
    if (!number.ok) {
      bool allWords = true;
      for (const Field& other : fields) allWords = allWords && isWord(other.text);
      return fail("line " + count(line_) + ", column " + count(field.column) + ": value " +
                  count(values_.size() + numbers.size() + 1) + " " + quotedText(written(field)) +
                  " " + number.problem +
                  (allWords ? " (only the first line may be a header of words)" : ""));
    }
    numbers.push_back(number.value);
  }

  // With N = 3, the rows 0 1 and 1 2 under such a header hold four numbers, which would otherwise
  // pass as four plain weights.
  if (rows_ == 0 && values_.empty() && headerFields_ == 2 && fields.size() == 2) {
    columnsDeclared_ = true;  // "k,weight" over rows of two: the free layout is out
  }
  if (twoColumns_) {
    std::string broken;
    if (fields.size() != 2) {
      broken = "has " + count(fields.size()) + " values, not the two of k and its weight";
    } else if (rows_ >= needed_) {
      broken = "is row " + count(rows_ + 1) + ", one more than the N+1 = " + count(needed_) +
               " rows of K = 0.." + count(needed_ - 1);
    } else if (numbers[0] != static_cast<double>(rows_)) {
      broken = "has k = " + shownText(written(fields[0])) + " where " + count(rows_) +
               " comes next (k must run 0, 1, ..., N in order)";
    }
    if (broken.empty()) {
      columnWeights_.push_back(numbers[1]);
      ++rows_;
    } else {
      twoColumns_ = false;
      columnProblem_ = "line " + count(line_) + " " + broken;
      columnWeights_.clear();
      columnWeights_.shrink_to_fit();
      if (freeLayoutTooLong_ || columnsDeclared_) {
        return fail(columnProblem_);
      }
    }
  }

  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // values_ never grows past N+1. With N = 2, the rows 0 1 and 1 1 fill it after three numbers;
    // the fourth rules out the plain list while the column reading goes on to its third row.
    if (values_.size() == needed_) {
      if (!twoColumns_) return tooMany(fields[i], values_.size() + 1);
      freeLayoutTooLong_ = true;  // still two columns; the free layout is out
      break;
    }
    values_.push_back(numbers[i]);
  }
  return true;
}

WeightsResult WeightsReader::finish() {
  WeightsResult result;
  if (!failed_ && !pending_.empty()) {
    // The result can be ignored because a failure is also kept in failed_, tested next.
    takeLine(pending_);
    pending_.clear();
  }
  if (failed_) {
    result.problem = problem_;
    return result;
  }
  if (twoColumns_ && rows_ == needed_) {
    result.ok = true;
    result.values = std::move(columnWeights_);
  } else if (!freeLayoutTooLong_ && !columnsDeclared_ && values_.size() == needed_) {
    result.ok = true;
    result.values = std::move(values_);
  } else if (looksLikeTwoColumns() && !columnProblem_.empty()) {
    result.problem = columnProblem_;
  } else if (looksLikeTwoColumns()) {
    result.problem = "expected N+1 = " + count(needed_) + " rows k, weight (K = 0.." +
                     count(needed_ - 1) + "); found " + count(rows_);
  } else {
    result.problem = "expected " + expected() + "; found " + count(values_.size());
  }
  return result;
}

WeightsResult parseWeights(std::string_view text, std::int32_t populationSize) {
  WeightsReader reader(populationSize);
  // A false return needs no check here: finish reports the stored problem.
  reader.feed(text);
  return reader.finish();
}

}  // namespace ornivel_cli
