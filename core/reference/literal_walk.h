// The posterior walk exactly as the model states it, step by step: clear,
// scale and sum, then normalise the whole table. The shipped walk must give
// the same bits; the tests and the benchmark compare the two.
#pragma once

#include "ornivel/boundary.h"
#include "posterior_walk.h"

namespace ornivel_reference {

// Same contract as ornivel::walkPosterior.
void literalWalk(const ornivel::WalkStart& start, ornivel::Extended* table, double* boundary);

}  // namespace ornivel_reference
