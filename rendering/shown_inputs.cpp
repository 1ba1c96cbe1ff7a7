#include "ornivel/rendering/shown_inputs.h"

#include <cmath>
#include <cstdio>

namespace ornivel_rendering {

std::string priorName(const BoundaryInputs& inputs) {
  if (!inputs.priorWords.empty()) return "prior: " + inputs.priorWords;
  return inputs.weighted ? "prior weights from " + inputs.weightsSource
                         : std::string("uniform prior");
}

std::string lowTolerableNote(const BoundaryInputs& inputs, double tolerableProbability) {
  const std::int64_t n = inputs.populationSize;
  const std::int64_t c = inputs.splitCount;
  double p = tolerableProbability;
  if (std::isnan(p)) {
    if (inputs.weighted || !inputs.priorWords.empty()) return std::string();
    p = static_cast<double>(c + 1) / static_cast<double>(n + 1);
  }
  if (!(p < 0.1) || c < 0 || c >= n) return std::string();
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.3g", p);
  return std::string("Note: ") + (inputs.weighted ? "the prior" : "the uniform prior") +
         " gives the tolerable range K <= " + std::to_string(c) + " a probability of only " +
         shown +
         " before any draw, so a few marked items (even one) accept the excess range; state "
         "what is known with --prior (impartial gives each range 1/2).\n";
}

std::string priorJsonMembers(const BoundaryInputs& inputs) {
  std::string members =
      std::string("\"prior\":\"") + (inputs.weighted ? "weighted" : "uniform") + "\"";
  if (!inputs.priorSpec.empty()) {
    // A statement that was read holds only a name, digits, signs, points,
    // colons and commas, and the words only such characters and spaces:
    // nothing JSON would need escaped.
    members +=
        ",\"priorSpec\":\"" + inputs.priorSpec + "\",\"priorWords\":\"" + inputs.priorWords + "\"";
  }
  return members;
}

}  // namespace ornivel_rendering
