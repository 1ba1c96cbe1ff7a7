/*
 * Decides whether N, the limit and the weight count may reach the computation, answering with one
 * InputFault. checkPopulation has to succeed first, because the other functions take the integer
 * it stores.
 */
#include "ornivel/input_checks.h"

#include <cmath>

#include "ornivel/boundary.h"

namespace ornivel {

InputFault checkPopulation(double value, PopulationRounding rounding,
                           std::int32_t* populationSize) {
  if (!std::isfinite(value)) return InputFault::populationNotFinite;
  const double whole = std::trunc(value);
  if (rounding == PopulationRounding::requireWhole && whole != value) {
    return InputFault::populationNotWhole;
  }
  // Tested after truncation, so in truncate mode 0.9 becomes 0 and is refused here.
  if (whole < 1.0) return InputFault::populationBelowOne;
  // Compared as a double, because casting a larger value to int32 is undefined.
  if (whole > 2147483647.0) return InputFault::populationTooLarge;
  *populationSize = static_cast<std::int32_t>(whole);
  return InputFault::none;
}

InputFault checkSplitCount(std::int32_t populationSize, double limitPercent) {
  // floor(product) lies in -1..N exactly when -1 <= product < N + 1; NaN
  // fails both comparisons.
  const double product = splitProduct(populationSize, limitPercent);
  const bool inRange = product >= -1.0 && product < static_cast<double>(populationSize) + 1.0;
  return inRange ? InputFault::none : InputFault::splitCountOutOfRange;
}

InputFault checkWeightCount(std::int32_t populationSize, std::size_t weightCount) {
  // Widened before the 1 is added, since 2147483647 + 1 overflows an int32.
  const auto needed = static_cast<std::uint64_t>(populationSize) + 1;
  return static_cast<std::uint64_t>(weightCount) < needed ? InputFault::tooFewWeights
                                                          : InputFault::none;
}

std::int32_t splitCountOf(std::int32_t populationSize, double limitPercent) {
  // The cast alone would turn -0.5 into 0 instead of -1.
  return static_cast<std::int32_t>(std::floor(splitProduct(populationSize, limitPercent)));
}

}  // namespace ornivel
