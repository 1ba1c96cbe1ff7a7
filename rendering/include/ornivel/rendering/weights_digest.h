// The SHA-256 of prior weights, as a worksheet records it: of the weights
// written in the fewest decimal digits that read back to the same double,
// one a line ("1\n0.5\n...\n"), so that anyone can form it again from the
// weights (`ornivel prior -f csv` gives the same texts after the comma).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ornivel_rendering {

// 64 lowercase hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

std::string priorWeightsSha256(const std::vector<double>& weights);

}  // namespace ornivel_rendering
