#include "ornivel/rendering/boundary_steps.h"

namespace ornivel_rendering {

namespace {

std::int32_t firstReachable(const BoundaryStep& step) {
  if (step.flat) {
    if (step.firstValue <= step.firstSize) return step.firstSize;
    if (step.firstValue <= step.lastSize) return static_cast<std::int32_t>(step.firstValue);
    return step.lastSize + 1;
  }
  // value - size is the same over a rising run.
  return step.firstValue <= step.firstSize ? step.firstSize : step.lastSize + 1;
}

}  // namespace

std::vector<BoundaryStep> boundarySteps(const double* boundary, std::int32_t n) {
  std::vector<BoundaryStep> steps;
  std::int32_t i = 0;
  while (i < n) {
    std::int32_t end = i;  // last index of the run
    while (end + 1 < n && boundary[end + 1] == boundary[i]) ++end;
    BoundaryStep step;
    step.firstSize = i + 1;
    step.firstValue = boundary[i];
    if (end == i) {
      // A count rising by one per draw, each for a single sample size.
      std::int32_t rise = i;
      while (rise + 1 < n && boundary[rise + 1] == boundary[rise] + 1.0 &&
             (rise + 2 == n || boundary[rise + 2] != boundary[rise + 1])) {
        ++rise;
      }
      if (rise - i >= 2) {
        step.flat = false;
        end = rise;
      }
    }
    step.lastSize = end + 1;
    step.reachableFrom = firstReachable(step);
    steps.push_back(step);
    i = end + 1;
  }
  return steps;
}

}  // namespace ornivel_rendering
