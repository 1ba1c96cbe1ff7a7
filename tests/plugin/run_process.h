// Runs a program to completion and captures what it printed.
#pragma once

#include <string>
#include <vector>

namespace ornivel_test {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal number when killed
  std::string out;
  std::string err;
};

ProcessResult runProcess(const std::vector<std::string>& argv);

// The lines of text, without their line ends.
std::vector<std::string> splitLines(const std::string& text);

// The fields of a line separated by runs of blanks.
std::vector<std::string> splitFields(const std::string& line);

}  // namespace ornivel_test
