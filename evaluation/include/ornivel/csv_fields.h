// The fields of one line of a CSV file: separated by commas; a field in
// double quotes may hold commas and doubled quotes ("").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ornivel {

// false with the problem for an unclosed quote or text after a closing one.
bool splitCsvFields(std::string_view line, std::vector<std::string>* fields, std::string* problem);

// The field as written in a CSV file: in quotes when it holds a comma, a
// quote or leading or trailing spaces.
std::string csvField(std::string_view text);

}  // namespace ornivel
