/*
 * Finds the one defect worth reporting in a set of prior weights and puts it into words.
 * diagnosePrior classifies each weight with kindOf in a single pass, noting where each bad kind
 * first occurs and which sides of the split carry weight. Only after the pass does it choose, bad
 * values before missing weight. describePriorDefect then needs the same split count, which the
 * diagnosis does not carry.
 */
#include "ornivel/prior_diagnosis.h"

#include <cstdio>
#include <cstring>

namespace ornivel {

namespace {

struct WeightKind {
  bool zero;
  bool notANumber;
  bool infinite;
  bool negative;  // below zero; -0 is zero
};

// With the sign bit cleared, the bits compare as integers: zero is 0, infinity is exactly the
// all-ones exponent, and a NaN is above it because its fraction is not zero.
WeightKind kindOf(double weight) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &weight, sizeof bits);
  const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
  const std::uint64_t exponentAllOnes = std::uint64_t{0x7FF} << 52;
  WeightKind kind;
  kind.zero = magnitude == 0;
  kind.notANumber = magnitude > exponentAllOnes;
  kind.infinite = magnitude == exponentAllOnes;
  // A NaN with its sign bit set is not negative, but minus infinity is both negative and infinite.
  kind.negative = !kind.zero && !kind.notANumber && (bits >> 63) != 0;
  return kind;
}

}  // namespace

PriorDiagnosis diagnosePrior(std::int32_t populationSize, std::int32_t splitCount,
                             const double* weights) {
  PriorDiagnosis diagnosis;
  bool tolerableWeight = false;
  bool excessWeight = false;
  // Listed by rank, and in step with the indexes of first: a NaN at K = 9 is reported ahead of a
  // negative weight at K = 2, and minus infinity as negative.
  const PriorDefect order[] = {PriorDefect::notANumber, PriorDefect::negative,
                               PriorDefect::infinite};
  std::int64_t first[3] = {-1, -1, -1};
  // k is 64 bits wide because for N = 2147483647 the last increment would overflow an int32.
  for (std::int64_t k = 0; k <= populationSize; ++k) {
    const WeightKind kind = kindOf(weights[k]);
    if (kind.notANumber && first[0] < 0) first[0] = k;
    if (kind.negative && first[1] < 0) first[1] = k;
    if (kind.infinite && first[2] < 0) first[2] = k;
    // With splitCount -1 every weight counts as excess. NaN sets a flag too, but the flags are
    // read only when no bad value was found.
    if (!kind.zero) (k <= splitCount ? tolerableWeight : excessWeight) = true;
  }
  for (int which = 0; which < 3; ++which) {
    if (first[which] >= 0) {
      diagnosis.defect = order[which];
      diagnosis.markedCount = first[which];
      return diagnosis;
    }
  }
  // An empty side is no defect: c = -1 leaves no tolerable counts and c = N no excess ones, so the
  // two later branches skip those cases.
  if (!tolerableWeight && !excessWeight) {
    diagnosis.defect = PriorDefect::allZero;
  } else if (!tolerableWeight && splitCount >= 0) {
    diagnosis.defect = PriorDefect::noTolerableWeight;
  } else if (!excessWeight && splitCount < populationSize) {
    diagnosis.defect = PriorDefect::noExcessWeight;
  }
  return diagnosis;
}

void describePriorDefect(const PriorDiagnosis& diagnosis, std::int32_t splitCount, char* text,
                         std::size_t size) {
  const long long k = static_cast<long long>(diagnosis.markedCount);
  const long long c = splitCount;
  // There is no default, so a new PriorDefect needs its own case or text stays unwritten.
  switch (diagnosis.defect) {
    case PriorDefect::none:
      std::snprintf(text, size, "%s", "");
      return;
    case PriorDefect::notANumber:
      std::snprintf(text, size,
                    "the prior weight of K = %lld is not a number: the posterior odds are not "
                    "numbers either, so the boundary comes from the arithmetic alone and says "
                    "nothing about K",
                    k);
      return;
    case PriorDefect::negative:
      std::snprintf(text, size,
                    "the prior weight of K = %lld is negative: weights below zero are no prior, "
                    "so the boundary comes from the arithmetic alone and is not a test of K",
                    k);
      return;
    case PriorDefect::infinite:
      std::snprintf(text, size,
                    "the prior weight of K = %lld is infinite: the posterior is not defined, so "
                    "the boundary comes from the arithmetic alone and says nothing about K",
                    k);
      return;
    case PriorDefect::allZero:
      std::snprintf(text, size, "%s",
                    "the prior weights are all zero: there is no prior, so the posterior odds "
                    "are not numbers and the boundary comes from the arithmetic alone and says "
                    "nothing about K");
      return;
    case PriorDefect::noTolerableWeight:
      std::snprintf(text, size,
                    "the prior gives the tolerable range K <= %lld no weight: it rules that range "
                    "out before any draw, so the boundary reflects the prior, not the evidence "
                    "of the draws",
                    c);
      return;
    case PriorDefect::noExcessWeight:
      std::snprintf(text, size,
                    "the prior gives the excess range K > %lld no weight: its prior odds are 0, "
                    "and so is the threshold, which posterior odds of 0 already reach; the "
                    "boundary accepts a range the prior rules out",
                    c);
      return;
  }
}

}  // namespace ornivel
