// What ornivel plan --find-sample-size prints.
#pragma once

#include <cstdint>
#include <string>

#include "ornivel/rendering/shown_inputs.h"
#include "ornivel/sample_size.h"

namespace ornivel_rendering {

// What was asked: the plan (with the format), the K and the power.
struct SampleSizeQuestion {
  BoundaryInputs boundary;
  std::int32_t markedCount = 0;
  bool atRateGiven = false;  // K came from a rate in percent
  double atRate = 0.0;
  double power = 0.0;
};

// steps or table: the inputs and the answer in words; csv: a header and one
// row; json: one object whose sampleSize is null when no n reaches the power.
std::string formatSampleSize(const SampleSizeQuestion& question,
                             const ornivel::SampleSizeResult& result);

}  // namespace ornivel_rendering
