/*
 * Makes a walk's start and its table together, either from prior weights through the library's own
 * setup or by summing a table the caller supplies.
 */
#include "walk_start.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "prior_and_threshold.h"

namespace ornivel_reference {

using ornivel::Extended;

WalkInput priorWalkInput(int n, double limitPercent, double oddsPercent,
                         const std::vector<double>& weights) {
  // Floor rather than a bare cast: a product of -0.5 must give the split -1, not 0.
  const auto c = static_cast<std::int32_t>(std::floor(ornivel::splitProduct(n, limitPercent)));
  std::vector<Extended> table(static_cast<std::size_t>(n) + 1);
  ornivel::BoundaryParams params;
  params.populationSize = n;
  params.limitPercent = limitPercent;
  params.oddsPercent = oddsPercent;
  // A null pointer, not an empty vector's data(), stands for the uniform prior.
  params.priorWeights = weights.empty() ? nullptr : weights.data();
  const ornivel::WalkStart start = ornivel::setUpPrior(params, c, table.data());
  return {start, std::move(table)};
}

WalkInput tableWalkInput(int splitCount, Extended threshold, std::vector<Extended> table) {
  const std::int64_t n = static_cast<std::int64_t>(table.size()) - 1;
  Extended lower = 0.0L;
  Extended upper = 0.0L;
  const Extended* q = table.data();
  for (std::int64_t k = 0; k <= n; ++k) {
    // A split of -1 sends every entry to the upper sum.
    if (k <= splitCount) {
      lower += q[k];
    } else {
      upper += q[k];
    }
  }
  return {{static_cast<std::int32_t>(n), splitCount, threshold, lower, upper}, std::move(table)};
}

}  // namespace ornivel_reference
