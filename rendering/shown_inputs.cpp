#include "ornivel/rendering/shown_inputs.h"

namespace ornivel_rendering {

std::string priorName(const BoundaryInputs& inputs) {
  return inputs.weighted ? "prior weights from " + inputs.weightsSource
                         : std::string("uniform prior");
}

}  // namespace ornivel_rendering
