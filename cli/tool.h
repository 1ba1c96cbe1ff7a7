// The whole of ornivel as one function, so that it can be driven from tests
// and fuzzers as well as from main.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ornivel_cli {

enum ExitStatus : int {
  kExitDone = 0,
  kExitWriteFailed = 1,
  kExitBadInput = 2,
  kExitOutOfMemory = 3,
};

// args are the arguments after the program name. Reads prior weights from in
// for "--weights -". On bad input writes one message to err and nothing to
// out.
int runTool(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err);


}  // namespace ornivel_cli
