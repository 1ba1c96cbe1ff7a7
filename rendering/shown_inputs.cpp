#include "ornivel/rendering/shown_inputs.h"

namespace ornivel_rendering {

std::string priorName(const BoundaryInputs& inputs) {
  if (!inputs.priorWords.empty()) return "prior: " + inputs.priorWords;
  return inputs.weighted ? "prior weights from " + inputs.weightsSource
                         : std::string("uniform prior");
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
