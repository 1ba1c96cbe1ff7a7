// The default output for a person: what the inputs mean, one line per step
// of the boundary, and what degenerate inputs make of it.
#pragma once

#include <string>

#include "ornivel/rendering/shown_inputs.h"

namespace ornivel_rendering {

// The whole summary, ending with a newline.
std::string stepSummary(const BoundaryInputs& inputs, const double* boundary);

}  // namespace ornivel_rendering
