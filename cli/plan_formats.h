// What ornivel plan prints: the characteristics of the plan in each output
// format.
#pragma once

#include <string>
#include <vector>

#include "ornivel/plan.h"
#include "plan_command.h"

namespace ornivel_cli {

// The points of options.markedCounts, in options.boundary.format, ending
// with a newline:
//   steps, table  what the inputs mean, then one row per K: its range
//                 (tolerable or excess), the probability that the boundary is
//                 reached and the average number of draws (six digits)
//   csv           header "marked_count,cross_probability,average_draws", then
//                 one row per K, every number to the last bit
//   json          one object: the inputs, the split count, the prior, n and
//                 the points, every number to the last bit
//   svg           both curves against K, with the split count marked
std::string formatPlan(const PlanOptions& options, const std::vector<ornivel::PlanPoint>& points);

}  // namespace ornivel_cli
