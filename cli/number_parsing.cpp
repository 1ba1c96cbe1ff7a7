#include "number_parsing.h"

#include <locale.h>

#include <cerrno>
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

}  // namespace ornivel_cli
