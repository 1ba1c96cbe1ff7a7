// The package's native entry points, which the R functions call through
// .Call; entry_points.cpp registers them with R.
#pragma once

#include <Rinternals.h>

extern "C" {

// boundary(n, limitPercent, oddsPercent, weights)
SEXP ornivel_boundary_call(SEXP n, SEXP limitPercent, SEXP oddsPercent, SEXP weights);

// plan(n, limitPercent, oddsPercent, weights, sampleSize, k, kGrid); a
// missing sampleSize comes as NULL.
SEXP ornivel_plan_call(SEXP n, SEXP limitPercent, SEXP oddsPercent, SEXP weights, SEXP sampleSize,
                       SEXP markedCounts, SEXP gridCount);

// prior(n, limitPercent, method, ...) with the parameters as one vector.
SEXP ornivel_prior_call(SEXP n, SEXP limitPercent, SEXP method, SEXP parameters);
}
