// The boundary's arguments as every entry of the package reads them: n, the
// limit and the prior weights, checked with the checks every front end
// shares, each fault worded for R users with its condition class.
#pragma once

// Rcpp first: R's own headers define macros that break the standard ones.
#include <Rcpp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "r_arguments.h"

namespace ornivel_r {

// n, truncated toward zero, from 1 to 2147483647.
Fault readPopulation(SEXP value, std::int32_t* n);

// The split count floor(n * limitPercent / 100) from -1 to n.
Fault checkLimit(std::int32_t n, double limitPercent);

// Points *weights at w[0..n]: R's own doubles, or a converted copy of
// integer and logical values.
Fault readWeights(SEXP value, std::int32_t n, std::vector<double>* converted,
                  const double** weights);

// The words of the out_of_memory condition for a boundary of n items.
std::string outOfMemoryMessage(std::int32_t n);

// list(condition, message), which the R side raises as a classed condition.
SEXP faultRecord(const Fault& fault);

}  // namespace ornivel_r
