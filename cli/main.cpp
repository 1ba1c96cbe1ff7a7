// ornivel: the boundary computation from the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "tool.h"
#include "watching.h"

int main(int argc, char** argv) {
  // First of all: a signal from now on ends the tool with its status and
  // line, also one that comes before the computation starts.
  ornivel_cli::recordStopSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = ornivel_cli::runTool(args, stdin, stdout, stderr);
  return ornivel_cli::statusAfterStopSignals(status, stderr);
}
