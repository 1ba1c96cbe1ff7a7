#include "shown_text.h"

#include <cstdint>
#include <cstdio>

namespace ornivel_cli {

namespace {

// Length of the well-formed UTF-8 sequence of two to four bytes that starts
// at text[at], or 0 when there is none (overlong forms, surrogates and values
// beyond U+10FFFF are not well formed).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint32_t lowest = 0;
  std::uint32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    lowest = 0x80;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    lowest = 0x800;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    lowest = 0x10000;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  if (value <= 0x9F) return 0;  // the C1 controls
  return length;
}

void appendEscape(std::string* out, std::uint8_t byte) {
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02x", byte);
  *out += escape;
}

}  // namespace

std::string shownText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++at;
      continue;
    }
    const std::size_t length = byte >= 0x80 ? utf8SequenceLength(text, at) : 0;
    if (length > 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      appendEscape(&out, byte);
      ++at;
    }
  }
  return out;
}

std::string quotedText(std::string_view text) {
  constexpr std::size_t kShown = 40;
  if (text.size() <= kShown) return "'" + shownText(text) + "'";
  // Cut before a UTF-8 continuation byte rather than inside a character.
  std::size_t cut = kShown;
  while (cut > kShown - 3 && (static_cast<std::uint8_t>(text[cut]) & 0xC0u) == 0x80u) --cut;
  return "'" + shownText(text.substr(0, cut)) + "...'";
}

}  // namespace ornivel_cli
