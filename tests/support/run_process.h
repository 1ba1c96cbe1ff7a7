// Runs a program to completion and captures what it printed.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

namespace ornivel_test {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal number when killed
  std::string out;
  std::string err;
};

// Runs argv[0] (a path) with input as its standard input and, when
// addressSpace is not 0, that limit on its address space. Output goes through
// files, so no pipe can fill up.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input = "",
                         rlim_t addressSpace = 0);

// The lines of text, without their line ends.
std::vector<std::string> splitLines(const std::string& text);

// The fields of a line separated by runs of blanks.
std::vector<std::string> splitFields(const std::string& line);

}  // namespace ornivel_test
