/*
 * Turns numbers and text into pieces of an SVG drawing: font attributes that fit a title to a
 * width, escaped text, and the labels and spacing of an axis.
 */
#include "ornivel/rendering/svg_writing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ornivel/rendering/number_text.h"

namespace ornivel_rendering {

std::string oneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string titleFontSize(const std::string& title, int fontSize, double width) {
  std::size_t characters = 0;
  for (const char ch : title) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++characters;  // not a UTF-8 continuation
  }
  // Takes a character as 0.62 of the font size wide. Fifty characters at size 20 want 620; in a
  // width of 500 the size becomes 20 * 500 / 620 = 16.1. textLength still holds the line to the
  // width when the floor of 8 applies.
  const double wanted = 0.62 * fontSize * static_cast<double>(characters);
  if (wanted <= width) return " font-size=\"" + std::to_string(fontSize) + "\"";
  const double size = std::max(8.0, fontSize * width / wanted);
  return " font-size=\"" + oneDecimal(size) + "\" textLength=\"" + oneDecimal(width) +
         "\" lengthAdjust=\"spacingAndGlyphs\"";
}

std::string xmlText(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

std::string tickLabel(double value) {
  std::string digits = countText(value);
  const std::size_t sign = !digits.empty() && digits[0] == '-' ? 1 : 0;
  if (digits.size() - sign < 4) return digits;
  // Goes from the right, so an insertion never shifts a position still to come: 1234567, 1234,567,
  // 1,234,567.
  for (std::size_t at = digits.size(); at > sign + 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

double tickStep(double range) {
  // The floor of 1 keeps the logarithm defined for a zero range. A range of 100 gives raw 16.7 and
  // power 10; 10 is too small, so the step is 20.
  const double raw = std::max(range / 6.0, 1.0);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double multiple : {1.0, 2.0, 5.0}) {
    if (multiple * power >= raw) return multiple * power;
  }
  return 10.0 * power;
}

}  // namespace ornivel_rendering
