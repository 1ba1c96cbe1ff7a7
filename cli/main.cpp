// ornivel: the boundary computation from the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return ornivel_cli::runTool(args, stdin, stdout, stderr);
}
