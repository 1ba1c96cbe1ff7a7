// Decimal numbers as the command line and weights files write them.
//
// Every double round-trips: the shortest decimal form of a double reads back
// as exactly that double. nan, inf, infinity (any case, optionally signed)
// and -0 are accepted, as a host can pass them; hexadecimal floating-point
// is not. Parsing uses the C locale whatever the process locale is.
#pragma once

#include <string>
#include <string_view>

#include "ornivel/rendering/number_text.h"

namespace ornivel_cli {

struct NumberResult {
  bool ok = false;
  double value = 0.0;
  std::string problem;  // when not ok: what is wrong with the text, e.g. "is not a number"
};

// The whole of text must be one number: no surrounding white space, nothing
// after it. A magnitude beyond the largest double is rejected rather than
// read as infinity (write inf for that); one below the smallest subnormal
// rounds to zero as usual.
NumberResult parseNumber(std::string_view text);

// The shortest decimal text that reads back as value ("nan", "inf", "-0" ...):
// the text every output writes a number as, and parseNumber reads back.
using ornivel_rendering::shortestText;

}  // namespace ornivel_cli
