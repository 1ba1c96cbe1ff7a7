// ornivel prior: a prior from what is known, in words, as weights or as a
// picture.
//
//   ornivel prior [OPTIONS] [--] N LIMIT STATEMENT
//
// STATEMENT as for --prior (prior_option.h). Options:
//   -f, --format FORMAT   steps (default: the prior in words), csv or json
//                         (the weights, which --weights reads back to the
//                         same bits), svg (a plot with c marked)
//   -o, --output FILE     write the result to FILE
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ornivel_cli {

// args are the arguments after "prior"; the same exit statuses as runTool.
int runPriorCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

std::string priorCommandHelpText();

}  // namespace ornivel_cli
