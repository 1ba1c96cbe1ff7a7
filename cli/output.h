// What ornivel prints besides the result: the help and the version; and the
// inputs as the result's formats (rendering/) show them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arguments.h"
#include "ornivel/rendering/shown_inputs.h"

namespace ornivel_cli {

// What the formats show of options: N, LIMIT, ODDS, c, the prior and the
// format.
ornivel_rendering::BoundaryInputs shownInputs(const Options& options);

// What weights that are no proper prior make of the result
// (ornivel/prior_diagnosis.h), or an empty string.
std::string priorWarning(std::int32_t populationSize, std::int32_t splitCount,
                         const std::vector<double>& weights);

std::string helpText();

// "ornivel <version> (<deliverable>)".
std::string versionText();

}  // namespace ornivel_cli
