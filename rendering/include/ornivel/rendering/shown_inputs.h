// What the outputs show of the inputs a boundary or a plan was computed from.
// A front end fills this record in from its own reading of the inputs; the
// formats know nothing of how they were given.
#pragma once

#include <cstdint>
#include <string>

namespace ornivel_rendering {

enum class OutputFormat { steps, table, values, csv, json, svg };

struct BoundaryInputs {
  OutputFormat format = OutputFormat::steps;
  std::int32_t populationSize = 0;  // N
  double limitPercent = 0.0;
  double oddsPercent = 0.0;
  std::int32_t splitCount = 0;  // floor(N * limitPercent / 100), in -1..N
  bool weighted = false;        // prior weights were given; else every K weighs the same
  // Where the prior weights came from, as a person reads it: "standard
  // input" or the file's name in quotes, unprintable bytes escaped. Shown
  // only when weighted.
  std::string weightsSource;
};

struct PlanInputs {
  BoundaryInputs boundary;      // the boundary the plan follows, and the format
  std::int32_t sampleSize = 0;  // n: sampling ends after n draws at the latest
};

// "uniform prior" or "prior weights from SOURCE".
std::string priorName(const BoundaryInputs& inputs);

}  // namespace ornivel_rendering
