// The package's native entry points, which the R functions call through
// .Call; entry_points.cpp registers them with R.
#pragma once

#include <Rinternals.h>

extern "C" {

// boundary(n, limitPercent, oddsPercent, weights); report is NULL or the
// function the computation's watch calls with the fraction done.
SEXP ornivel_boundary_call(SEXP n, SEXP limitPercent, SEXP oddsPercent, SEXP weights, SEXP report);

// plan(n, limitPercent, oddsPercent, weights, sampleSize, k, kGrid); a
// missing sampleSize comes as NULL.
SEXP ornivel_plan_call(SEXP n, SEXP limitPercent, SEXP oddsPercent, SEXP weights, SEXP sampleSize,
                       SEXP markedCounts, SEXP gridCount, SEXP report);
}
