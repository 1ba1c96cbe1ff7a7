// A prior over K in the forms a person or a program reads: in words (its
// family and parameters, the earlier sample it is equivalent to, P(K <= c),
// the prior odds, the mean, the mode and a 95 % upper bound for K), its
// weights as csv or json (read back to the same bits), and a plot with c
// marked.
#pragma once

#include <string>
#include <vector>

#include "ornivel/prior.h"

namespace ornivel_rendering {

enum class PriorFormat { steps, csv, json, svg };

// The prior's output in format, ending with a newline. statement is the
// statement as given ("sample:2,120"); weights are w[0..N], or empty for the
// uniform prior (shown as ones).
std::string formatPrior(PriorFormat format, double limitPercent, const std::string& statement,
                        const ornivel::PriorDescription& prior, const std::vector<double>& weights);

}  // namespace ornivel_rendering
