#include "number_parsing.h"

#include <locale.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ornivel_cli {

namespace {

// The C locale, created once: the decimal point is '.' whatever the user's
// environment says.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

bool isSeparatorSpace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string shown(text.substr(0, kShown));
  if (text.size() > kShown) shown += "...";
  return "'" + shown + "'";
}

}  // namespace

NumberResult parseNumber(std::string_view text) {
  NumberResult result;
  if (text.empty()) {
    result.problem = "is empty";
    return result;
  }
  if (isSeparatorSpace(text.front()) || isSeparatorSpace(text.back())) {
    result.problem = "has white space around it";
    return result;
  }
  const std::size_t signLength = (text.front() == '+' || text.front() == '-') ? 1 : 0;
  if (text.size() > signLength + 1 && text[signLength] == '0' &&
      (text[signLength + 1] == 'x' || text[signLength + 1] == 'X')) {
    result.problem = "is hexadecimal; write the number in decimal";
    return result;
  }
  // strtod needs a terminated string; an embedded NUL ends the number early
  // and so shows up as unconsumed text below.
  const std::string terminated(text);
  const char* begin = terminated.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = strtod_l(begin, &end, cLocale());
  if (end == begin || static_cast<std::size_t>(end - begin) != terminated.size()) {
    result.problem = "is not a number";
    return result;
  }
  // ERANGE also marks subnormal results, which are correctly rounded and
  // kept; only an overflow to infinity is refused.
  if (errno == ERANGE && std::isinf(value)) {
    result.problem = "is beyond the range of double (write inf for infinity)";
    return result;
  }
  result.ok = true;
  result.value = value;
  return result;
}

WeightsResult parseWeights(std::string_view text) {
  WeightsResult result;
  std::size_t line = 1;
  std::size_t lineStart = 0;
  bool valueSinceComma = false;
  std::size_t pos = 0;
  auto where = [&](std::size_t at) {
    return "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1);
  };
  while (pos < text.size()) {
    const char ch = text[pos];
    if (ch == '\n') {
      ++pos;
      ++line;
      lineStart = pos;
      continue;
    }
    if (isSeparatorSpace(ch)) {
      ++pos;
      continue;
    }
    if (ch == ',') {
      if (!valueSinceComma) {
        result.problem = where(pos) + ": empty value before ',' (value " +
                         std::to_string(result.values.size() + 1) + ")";
        return result;
      }
      valueSinceComma = false;
      ++pos;
      continue;
    }
    std::size_t tokenEnd = pos;
    while (tokenEnd < text.size() && text[tokenEnd] != ',' && !isSeparatorSpace(text[tokenEnd])) {
      ++tokenEnd;
    }
    const std::string_view token = text.substr(pos, tokenEnd - pos);
    const NumberResult number = parseNumber(token);
    if (!number.ok) {
      result.problem = where(pos) + ": value " + std::to_string(result.values.size() + 1) + " " +
                       quoted(token) + " " + number.problem;
      return result;
    }
    result.values.push_back(number.value);
    valueSinceComma = true;
    pos = tokenEnd;
  }
  result.ok = true;
  return result;
}

std::string shortestText(double value) {
  char buffer[64];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

}  // namespace ornivel_cli
