#include "output.h"

#ifndef ORNIVEL_VERSION
#error "ORNIVEL_VERSION must be defined by the build"
#endif

namespace ornivel_cli {

ornivel_rendering::BoundaryInputs shownInputs(const Options& options) {
  ornivel_rendering::BoundaryInputs inputs;
  inputs.format = options.format;
  inputs.populationSize = options.populationSize;
  inputs.limitPercent = options.limitPercent;
  inputs.oddsPercent = options.oddsPercent;
  inputs.splitCount = options.splitCount;
  inputs.weighted = options.weighted;
  if (options.weighted) inputs.weightsSource = weightsSourceName(options);
  return inputs;
}

std::string helpText() {
  return R"(Usage: ornivel [OPTIONS] [--] N LIMIT ODDS
       ornivel plan [OPTIONS] [--] N LIMIT ODDS   (see ornivel plan --help)

Sequential acceptance boundary for sampling without replacement.

A population of N items holds an unknown number K of marked items; items are
drawn one at a time and not put back. LIMIT, a percentage, sets the split
count c = floor(N * LIMIT / 100): K <= c is the tolerable range, K > c the
excess range. ODDS, a percentage, sets how much evidence is demanded: the
excess range is accepted once the posterior odds of the excess range over the
tolerable range reach the prior odds divided by ODDS / 100 (ODDS 5 asks for
twenty times the prior odds).

The result has one value per sample size i = 1..N: the number of marked items
among the first i draws at which the excess range is accepted. The last value
is always c + 1. A value above its sample size (2 marked items after one
draw) is marked "not reachable yet": no sample of that size can hold that many
marked items, so the excess range cannot be accepted at that size.

Arguments:
  N      population size: a whole number from 1 up, written in digits
  LIMIT  percentage; the split count floor(N * LIMIT / 100) must lie in -1..N
         (for N = 10: LIMIT from -10 up to below 110)
  ODDS   percentage; any number, also 0, negative, nan or inf
Numbers are decimal, like 2.8, 1e-3, -0, nan, inf or -inf; hexadecimal is not
accepted. Negative numbers are values, not options (ornivel 6 50 -5).

Options:
  -f, --format FORMAT  steps   (default) what the inputs mean, then one line
                               per value of the boundary with the sample sizes
                               where it holds
                       table   the same header, then one row per sample size
                       values  the N values on one line, separated by spaces
                       csv     header sample_size,marked_count, one row per
                               sample size
                       json    one object with the inputs and the boundary
                       svg     a step chart of the boundary, as an SVG picture
  -w, --weights FILE   prior weights w[0], w[1], ..., w[N] of K = 0..N, w[0]
                       first; they need not sum to 1. Either N+1 decimal
                       numbers separated by white space, commas or newlines,
                       or two columns k,weight with k running 0..N in order.
                       '#' starts a comment; blank lines, one header line of
                       words (k,weight) and a UTF-8 byte-order mark are
                       skipped. FILE - reads standard input. Without
                       --weights every K weighs the same.
  -o, --output FILE    write the result to FILE instead of standard output;
                       FILE is replaced only by a whole result, and stays as
                       it was when a run fails or is interrupted
  -h, --help           show this help
  -V, --version        show the version and the build (x86-64 or IA-32)
  --                   end of options
Long options may be abbreviated (--form csv) and written --format=csv.

Time: the computation's time grows about as N^1.5 (as N squared when a
weight is negative or not finite). The whole run on two cores of a busy
virtual machine (LIMIT, ODDS):
                   x86-64 (5, 5)  (50, 100)    IA-32 (5, 5)  (50, 100)
  N = 10,000       0.06 s         0.12 s       0.04 s        0.10 s
  N = 100,000      1.5 s          1.9 s        1.3 s         1.6 s
  N = 1,000,000    23 s           50 s         21 s          63 s
so N = 10,000,000 takes about 12 to 35 minutes.
Once started, the computation runs to its end: it cannot be interrupted for a
partial result (Ctrl-C ends the program, and nothing is written).

Exit status: 0 done, 2 bad input (message on standard error), 3 out of memory,
1 the result could not be written.
)";
}

std::string versionText() {
#if defined(__x86_64__)
  const char* build = "x86-64";
#else
  const char* build = "IA-32";
#endif
  return std::string("ornivel ") + ORNIVEL_VERSION + " (" + build + ")\n";
}

}  // namespace ornivel_cli
