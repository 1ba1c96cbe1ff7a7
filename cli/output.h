// What ornivel prints besides the result: the help and the version; and the
// inputs as the result's formats (rendering/) show them.
#pragma once

#include <string>

#include "arguments.h"
#include "ornivel/rendering/shown_inputs.h"

namespace ornivel_cli {

// What the formats show of options: N, LIMIT, ODDS, c, the prior and the
// format.
ornivel_rendering::BoundaryInputs shownInputs(const Options& options);

std::string helpText();

// "ornivel <version> (<deliverable>)".
std::string versionText();

}  // namespace ornivel_cli
