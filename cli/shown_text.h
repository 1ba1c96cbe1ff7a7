// User text (arguments, file names, the contents of a weights file) as a
// message or a heading shows it: bytes that a terminal would act on or could
// not print come out as \xNN escapes.
#pragma once

#include <string>
#include <string_view>

namespace ornivel_cli {

// text with control characters (C0, DEL, the C1 range) and every byte that is
// not part of well-formed UTF-8 written as \xNN; printable UTF-8 is kept.
std::string shownText(std::string_view text);

// shownText in single quotes, cut after about 40 bytes ("...").
std::string quotedText(std::string_view text);

}  // namespace ornivel_cli
