// ornivel prior: a prior from what is known, in words, as weights or as a
// picture.
//
//   ornivel prior [OPTIONS] [--] N LIMIT SPEC
//
// SPEC as for --prior (prior_option.h). Options:
//   -f, --format FORMAT   steps (default: the prior in words), csv or json
//                         (the weights, which --weights reads back to the
//                         same bits), svg (a plot with c marked)
//   -o, --output FILE     write the result to FILE
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ornivel/prior.h"

namespace ornivel_cli {

enum class PriorFormat { steps, csv, json, svg };

// The prior's output in format, ending with a newline; weights empty for
// the uniform prior.
std::string formatPrior(PriorFormat format, double limitPercent, const std::string& spec,
                        const ornivel::PriorDescription& prior, const std::vector<double>& weights);

// args are the arguments after "prior"; the same exit statuses as runTool.
int runPriorCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

std::string priorCommandHelpText();

}  // namespace ornivel_cli
