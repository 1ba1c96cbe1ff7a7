// What ornivel plan --find-sample-size prints.
#pragma once

#include <string>

#include "ornivel/sample_size.h"
#include "plan_command.h"

namespace ornivel_cli {

// steps or table: the inputs and the answer in words; csv: a header and one
// row; json: one object whose sampleSize is null when no n reaches the power.
std::string formatSampleSize(const PlanOptions& options, const ornivel::SampleSizeResult& result);

}  // namespace ornivel_cli
