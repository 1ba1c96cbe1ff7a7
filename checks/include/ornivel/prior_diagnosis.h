// What prior weights that are no proper prior make of a boundary.
//
// Weights all zero or not numbers, a negative or infinite weight, or no
// weight at all on one side of the split count give a vector that looks
// like any other; every front end that can warn says what happened, in the
// same words. Judged from the bits of the weights alone: no floating-point
// operation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ornivel {

enum class PriorDefect {
  none,
  notANumber,         // some weight is NaN (first at markedCount)
  negative,           // some weight is below zero (first at markedCount)
  infinite,           // some weight is infinite (first at markedCount)
  allZero,            // every weight is zero
  noTolerableWeight,  // w[0..c] are all zero (c >= 0), some excess weight is not
  noExcessWeight,     // w[c+1..N] are all zero (c < N), some tolerable weight is not
};

struct PriorDiagnosis {
  PriorDefect defect = PriorDefect::none;
  std::int64_t markedCount = 0;  // the first K of a notANumber, negative or infinite weight
};

// weights holds w[0..N]; splitCount is c, in -1..N.
PriorDiagnosis diagnosePrior(std::int32_t populationSize, std::int32_t splitCount,
                             const double* weights);

// The warning in words ("the prior weights are all zero: ..."), into text,
// always NUL-ended within size; empty for PriorDefect::none.
void describePriorDefect(const PriorDiagnosis& diagnosis, std::int32_t splitCount, char* text,
                         std::size_t size);

}  // namespace ornivel
