// The characteristics of a sampling plan in each output format.
#pragma once

#include <string>
#include <vector>

#include "ornivel/plan.h"
#include "ornivel/rendering/shown_inputs.h"

namespace ornivel_rendering {

// The points, in inputs.boundary.format, ending
// with a newline:
//   steps, table  what the inputs mean, then one row per K: its range
//                 (tolerable or excess), the probability that the boundary is
//                 reached and the average number of draws (six digits)
//   csv           header "marked_count,cross_probability,average_draws", then
//                 one row per K, every number to the last bit
//   json          one object: the inputs, the split count, the prior, n and
//                 the points, every number to the last bit
//   svg           both curves against K, with the split count marked
std::string formatPlan(const PlanInputs& inputs, const std::vector<ornivel::PlanPoint>& points);

}  // namespace ornivel_rendering
