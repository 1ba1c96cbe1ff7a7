// The default output for a person: what the inputs mean, one line per step
// of the boundary, and what degenerate inputs make of it.
#pragma once

#include <string>

#include "arguments.h"

namespace ornivel_cli {

// The whole summary, ending with a newline.
std::string stepSummary(const Options& options, const double* boundary);

// "uniform prior" or "prior weights from 'FILE'" (unprintable bytes escaped).
std::string priorName(const Options& options);

// A boundary value as a whole number ("3").
std::string countText(double value);

}  // namespace ornivel_cli
