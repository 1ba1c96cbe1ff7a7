// Numbers as every output writes them.
#pragma once

#include <string>

namespace ornivel_rendering {

// The shortest decimal text that reads back as value ("0.1", "nan", "inf",
// "-0" ...), in the C locale's notation whatever the process locale is.
std::string shortestText(double value);

// A boundary value or a count as a whole number ("3"); a value that is not
// whole is shown as it is rather than hidden.
std::string countText(double value);

// value as a JSON value. JSON has no literal for NaN or the infinities; those
// become strings. A negative zero is written -0.0: common readers take -0 for
// 0, and the record would no longer reproduce the run.
std::string jsonNumber(double value);

}  // namespace ornivel_rendering
