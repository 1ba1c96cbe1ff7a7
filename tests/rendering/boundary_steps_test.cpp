// The runs of a boundary that the step summary and the step chart draw.
#include "ornivel/rendering/boundary_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs written as "first-last:value" for a flat run, "first-last:from^" for
// a rising one, with "!" after a run that is not reachable everywhere and
// the first reachable size: "1-2:2!2".
std::string described(const std::vector<double>& boundary) {
  std::string text;
  for (const ornivel_rendering::BoundaryStep& step : ornivel_rendering::boundarySteps(
           boundary.data(), static_cast<std::int32_t>(boundary.size()))) {
    if (!text.empty()) text += ' ';
    text += std::to_string(step.firstSize) + "-" + std::to_string(step.lastSize) + ":" +
            std::to_string(static_cast<int>(step.firstValue)) + (step.flat ? "" : "^");
    if (step.reachableFrom != step.firstSize) text += "!" + std::to_string(step.reachableFrom);
  }
  return text;
}

TEST(BoundarySteps, RunsAndWhereTheyAreReachable) {
  const struct {
    std::vector<double> boundary;
    const char* steps;
  } cases[] = {
      {{1}, "1-1:1"},
      {{2}, "1-1:2!2"},  // N = 1 with c = 1: not reachable at all
      {{2, 2, 3, 3, 3, 3, 3, 3, 3, 3}, "1-2:2!2 3-10:3"},
      {{1, 1, 2, 2, 2, 3, 3, 3, 3, 3}, "1-2:1 3-5:2 6-10:3"},
      // One more per draw: a rising run, not reachable anywhere.
      {{2, 3, 4, 5, 6, 7, 8, 9, 10, 4}, "1-9:2^!10 10-10:4"},
      // Two rising values are two runs; a flat run of two or more stays whole.
      {{2, 3, 4, 4, 4, 4, 4, 4, 4, 4}, "1-1:2!2 2-2:3!3 3-10:4!4"},
      {{1, 2, 3, 4, 4}, "1-3:1^ 4-5:4"},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 11}, "1-9:1 10-10:11!11"},
      {{1, 1, 1, 0}, "1-3:1 4-4:0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(described(c.boundary), c.steps) << ::testing::PrintToString(c.boundary);
  }
}

}  // namespace
