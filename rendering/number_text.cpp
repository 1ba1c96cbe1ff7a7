/*
 * Turns doubles into text through std::to_chars, which ignores the process locale; the count and
 * JSON forms fall back on that shortest text outside their special cases.
 */
#include "ornivel/rendering/number_text.h"

#include <charconv>
#include <cmath>

namespace ornivel_rendering {

std::string shortestText(double value) {
  char buffer[64];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

std::string countText(double value) {
  // Below 9.0e15 a whole value fits long long exactly; -0.0 comes out as "0".
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.0e15) {
    return std::to_string(static_cast<long long>(value));
  }
  return shortestText(value);
}

std::string jsonNumber(double value) {
  if (value == 0.0 && std::signbit(value)) return "-0.0";
  const std::string text = shortestText(value);
  return std::isfinite(value) ? text : "\"" + text + "\"";
}

}  // namespace ornivel_rendering
