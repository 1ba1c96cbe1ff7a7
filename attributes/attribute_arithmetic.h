// The arithmetic of attribute plans: rates as exact fractions, the three
// laws' P(X <= x) in Extended with a bound on their error, and the exact
// decision of P(X <= x) <= risk with big integers where that bound leaves it
// open.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ornivel {

// A rate or a risk as an exact fraction, numerator / denominator, with a
// positive denominator.
struct Fraction {
  mpz_class numerator;
  mpz_class denominator = 1;
};

// The decimal text of a percentage ("3.5", "95", "1e-3", "+.5") as the exact
// fraction of its value over 100: 3.5 is 7/200. Digits with at most one
// point and an optional exponent; at most 60 digits and an exponent within
// -60..60. False for anything else (nan, inf, hexadecimal, white space).
bool readPercentFraction(std::string_view text, Fraction* rate);

// rate x 100 as an exact decimal ("3.5", "95", "0.001", "-2"): the
// denominator of a rate read from a decimal holds only the factors 2 and 5.
std::string percentText(const Fraction& rate);

// ceil(count * rate), exact; rate >= 0.
std::int64_t ceilingOfProduct(std::int64_t count, const Fraction& rate);
// 1 - rate.
Fraction complementOf(const Fraction& rate);
// sign of a - b.
int compareFractions(const Fraction& a, const Fraction& b);
// The fraction rounded to Extended (within 3 x 2^-64 relative); 0 < value < 2^60.
long double extendedOf(const Fraction& value);

// The law of the number X of deviations in a sample of n items.
enum class DeviationLaw { hypergeometric, binomial, poisson };

// One distribution of X: Hypergeometric(N, K, n), Binomial(n, p) with p the
// fraction rate, or Poisson(n x rate).
struct DeviationDistribution {
  DeviationLaw law = DeviationLaw::binomial;
  std::int64_t drawn = 0;           // n
  std::int64_t populationSize = 0;  // N (hypergeometric)
  std::int64_t markedCount = 0;     // K (hypergeometric)
  Fraction rate;                    // p (binomial); lambda = n p (poisson)
};

// The sign of P(X <= x) - risk: -1, 0 or +1, equal to exact arithmetic. The
// Extended value decides where its error bound allows; the big integers
// decide the rest.
int compareCumulative(const DeviationDistribution& distribution, std::int64_t x,
                      const Fraction& risk);

// How often compareCumulative has handed a decision to the big integers
// since the program started (for the tests of near-ties).
std::int64_t exactDecisionCount();

// P(X <= x) in Extended, for showing.
long double cumulativeInExtended(const DeviationDistribution& distribution, std::int64_t x);

// P(X <= x) in Extended for the laws at a rate given as a double in (0, 1]
// (binomial p; poisson: the mean lambda), for the upper limits' solves.
long double binomialCumulative(std::int64_t n, std::int64_t x, double p);
long double poissonCumulative(std::int64_t x, double lambda);

}  // namespace ornivel
