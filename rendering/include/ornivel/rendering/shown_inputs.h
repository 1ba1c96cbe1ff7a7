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
  // When the weights are no proper prior (all zero, not numbers, negative,
  // none on one side of c): what that makes of the result, in words; shown
  // by the step summary and the plan's table. Empty otherwise.
  std::string priorWarning;
  // A prior stated by what is known rather than by weights (weighted is
  // false only for the uniform one): its statement as given ("sample:2,120")
  // and the prior in words ("beta-binomial(3, 119), as if 2 marked in 120
  // items had been seen; P(tolerable) = 0.687"). Empty for weights or no
  // prior.
  std::string priorSpec;
  std::string priorWords;
};

struct PlanInputs {
  BoundaryInputs boundary;      // the boundary the plan follows, and the format
  std::int32_t sampleSize = 0;  // n: sampling ends after n draws at the latest
};

// "uniform prior", "prior weights from SOURCE" or "prior: WORDS".
std::string priorName(const BoundaryInputs& inputs);

// A note when the prior gives the tolerable range K <= c less than a tenth
// of its weight before any draw (the uniform prior does whenever c < N / 10),
// so that a few marked items, even one, accept the excess range: a line
// ending in a newline, or empty. tolerableProbability is the prior's
// P(K <= c); NaN asks for the uniform prior's (c + 1) / (N + 1).
std::string lowTolerableNote(const BoundaryInputs& inputs, double tolerableProbability);

// The prior's members of a JSON object, without a leading comma:
// "prior":"weighted" or "uniform", then "priorSpec" and "priorWords" for a
// stated prior.
std::string priorJsonMembers(const BoundaryInputs& inputs);

}  // namespace ornivel_rendering
