// ornivel serve: the page and the JSON API on this machine (server/).
//
//   ornivel serve [--port P] [--host ADDRESS] [--open] [--max-population N]
//                 [--workers W] [--queue Q]
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ornivel_cli {

// args are the arguments after "serve"; the same streams and exit statuses
// as runTool. Returns only when the server stops or cannot start.
int runServeCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

std::string serveHelpText();

}  // namespace ornivel_cli
