// The boundary in each output format.
#pragma once

#include <string>

#include "ornivel/rendering/shown_inputs.h"

namespace ornivel_rendering {

// The boundary (inputs.populationSize values, boundary[0] for sample size 1)
// in inputs.format, ending with a newline.
//   steps   what the inputs mean, one line per step of the boundary, and
//           plain words for degenerate inputs (the default, for a person)
//   table   the same header and one row per sample size
//   values  the N marked counts on one line, separated by single spaces
//   csv     header "sample_size,marked_count", then one row per sample size
//   json    one object: the inputs, the split count, the prior and the boundary
//   svg     a step chart
// The human formats (steps, table) mark counts above their sample size as
// not reachable yet.
std::string formatBoundary(const BoundaryInputs& inputs, const double* boundary);

}  // namespace ornivel_rendering
