"""The evaluation of findings against exact and high-precision sums.

For populations of up to 60 items every result of `ornivel evaluate` is
compared with the same posterior in exact rational arithmetic (fractions):
the probabilities, the odds, the Bayes factor and the posterior means within
a relative 1e-12, the most likely K and the credible bounds exactly. At
N = 10^4 and 10^5 it is compared with an independent sum at 40 significant
digits (mpmath), whose likelihoods come from log-gamma functions rather than
from the tool's ratios of neighbours. The comparison must also catch a
credible bound taken at another level and an evaluation made one draw off.

Usage: check_evaluation_exact.py ORNIVEL
"""

import json
import math
import os
import subprocess
import sys
import tempfile
from fractions import Fraction

import mpmath

ORNIVEL = sys.argv[1]
TOLERANCE = 1e-12
PROBABILITIES = ["posteriorTolerable", "posteriorExcess", "posteriorOdds", "priorOdds",
                 "bayesFactor", "posteriorMeanK", "posteriorMeanRemaining"]
COUNTS = ["mostLikelyK", "upperBoundK", "mostLikelyRemaining", "upperBoundRemaining"]


def run(*args):
    done = subprocess.run([ORNIVEL, *map(str, args)], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"ornivel {' '.join(map(str, args))} failed: {done.stderr}")
    return done.stdout


def evaluate(n, limit, odds, drawn, marked, level, weights_file=None):
    args = ["evaluate", n, limit, odds, "--drawn", drawn, "--marked", marked, "--level", level,
            "-f", "json"]
    if weights_file:
        args += ["-w", weights_file]
    return json.loads(run(*args))


def split_count(n, limit):
    # The boundary's own split count, from its JSON document.
    return json.loads(run("-f", "json", n, limit, 5))["splitCount"]


def exact(n, c, drawn, marked, level, weights):
    """The posterior's figures in rational arithmetic."""
    w = weights or [1] * (n + 1)
    terms = {j: Fraction(w[j]) * math.comb(j, marked) * math.comb(n - j, drawn - marked)
             for j in range(marked, n - (drawn - marked) + 1)}
    total = sum(terms.values())
    lower = sum(t for j, t in terms.items() if j <= c)
    upper = total - lower
    prior_lower = sum(Fraction(w[j]) for j in range(0, c + 1))
    prior_upper = sum(Fraction(w[j]) for j in range(c + 1, n + 1))
    running, bound = Fraction(0), None
    for j in sorted(terms):
        running += terms[j]
        if running >= Fraction(level) * total:
            bound = j
            break
    largest = max(terms.values())
    most_likely = min(j for j, t in terms.items() if t == largest)
    mean = sum(j * t for j, t in terms.items()) / total
    return {
        "posteriorTolerable": lower / total,
        "posteriorExcess": upper / total,
        "posteriorOdds": upper / lower if lower else None,
        "priorOdds": prior_upper / prior_lower if prior_lower else None,
        "bayesFactor": (upper * prior_lower) / (lower * prior_upper) if lower and prior_upper else None,
        "posteriorMeanK": mean,
        "posteriorMeanRemaining": mean - marked,
        "mostLikelyK": most_likely,
        "upperBoundK": bound,
        "mostLikelyRemaining": most_likely - marked,
        "upperBoundRemaining": bound - marked,
    }


def differences(got, expected):
    """The largest relative error of the numbers and the counts that differ."""
    worst, wrong = 0.0, []
    for name in PROBABILITIES:
        if expected[name] is None:
            continue
        value = Fraction(got[name])
        if expected[name] == 0:
            error = 0.0 if value == 0 else math.inf
        else:
            error = float(abs(value - expected[name]) / expected[name])
        worst = max(worst, error)
    for name in COUNTS:
        if got[name] != expected[name]:
            wrong.append(f"{name} {got[name]} instead of {expected[name]}")
    return worst, wrong


def small_cases():
    plans = [(10, 20, 5), (25, 2.8, 5), (40, 10, 50), (60, 5, 10), (60, 50, 100), (33, 30, 1)]
    for n, limit, odds in plans:
        for drawn in sorted({1, 2, n // 5, n // 2, n - 1, n}):
            for marked in sorted({0, 1, drawn // 4, drawn // 2, drawn}):
                if marked <= drawn:
                    yield n, limit, odds, drawn, marked


def check_small(weights_files):
    worst, count = 0.0, 0
    for n, limit, odds, drawn, marked in small_cases():
        c = split_count(n, limit)
        for level in (0.95, 0.5, 0.8):
            for weights in (None, weights_files.get(n)):
                got = evaluate(n, limit, odds, drawn, marked, level,
                               weights[0] if weights else None)
                try:
                    expected = exact(n, c, drawn, marked, level, weights[1] if weights else None)
                except ZeroDivisionError:
                    continue
                error, wrong = differences(got, expected)
                if error > TOLERANCE or wrong:
                    sys.exit(f"N={n} {limit} {odds} n={drawn} k={marked} level={level} "
                             f"weights={bool(weights)}: relative error {error:.3g}; {wrong}")
                worst = max(worst, error)
                count += 1
    return worst, count


def catches_wrong_variants():
    """A bound at another level and an evaluation one draw off must not pass."""
    n, limit, odds = 60, 5, 10
    c = split_count(n, limit)
    wrong_level = wrong_draw = 0
    for drawn, marked in ((20, 2), (30, 3), (45, 4)):
        at_other_level = evaluate(n, limit, odds, drawn, marked, 0.9)
        _, wrong = differences(at_other_level, exact(n, c, drawn, marked, 0.95, None))
        wrong_level += bool(wrong)
        one_draw_off = evaluate(n, limit, odds, drawn + 1, marked, 0.95)
        error, wrong = differences(one_draw_off, exact(n, c, drawn, marked, 0.95, None))
        wrong_draw += error > TOLERANCE or bool(wrong)
    if wrong_level != 3 or wrong_draw != 3:
        sys.exit(f"the comparison missed a wrong level ({3 - wrong_level}) or draw ({3 - wrong_draw})")


def high_precision(n, c, drawn, marked, level):
    """The posterior at 40 digits, its likelihood from log-gamma functions."""
    mpmath.mp.dps = 40
    lo, hi = marked, n - (drawn - marked)

    def log_likelihood(j):
        return (mpmath.loggamma(j + 1) - mpmath.loggamma(j - marked + 1) - mpmath.loggamma(marked + 1)
                + mpmath.loggamma(n - j + 1) - mpmath.loggamma(n - j - drawn + marked + 1)
                - mpmath.loggamma(drawn - marked + 1))

    # The likelihood is log-concave: from its mode out to where the terms
    # fall below e^-230 of the mode's, beyond which nothing counts at 40 digits.
    mode = min(max(marked * (n + 1) // drawn if drawn else lo, lo), hi)
    top = log_likelihood(mode)
    terms = {mode: mpmath.mpf(1)}
    for step in (1, -1):
        j = mode + step
        while lo <= j <= hi:
            value = mpmath.exp(log_likelihood(j) - top)
            terms[j] = value
            if value < mpmath.mpf("1e-100"):
                break
            j += step
    keys = sorted(terms)
    total = mpmath.fsum(terms[j] for j in keys)
    lower = mpmath.fsum(terms[j] for j in keys if j <= c)
    upper = mpmath.fsum(terms[j] for j in keys if j > c)
    running, bound = mpmath.mpf(0), None
    for j in keys:
        running += terms[j]
        if running >= mpmath.mpf(Fraction(level).numerator) / Fraction(level).denominator * total:
            bound = j
            break
    mean = mpmath.fsum(j * terms[j] for j in keys) / total
    prior_odds = mpmath.mpf(n - c) / (c + 1)
    return {
        "posteriorTolerable": lower / total, "posteriorExcess": upper / total,
        "posteriorOdds": upper / lower, "priorOdds": prior_odds,
        "bayesFactor": upper / lower / prior_odds, "posteriorMeanK": mean,
        "posteriorMeanRemaining": mean - marked, "upperBoundK": bound,
    }


def check_large():
    cases = [(10000, 5, 5, 400, 14), (10000, 2.8, 5, 2000, 60), (10000, 50, 100, 5000, 2510),
             (100000, 2, 5, 3000, 55), (100000, 5, 10, 20000, 1010)]
    if os.environ.get("ORNIVEL_TEST_EMULATED") == "1":
        # Under an emulator the walk at N = 10^5 takes minutes; the sums at
        # N = 10^4 already hold thousands of terms.
        cases = [case for case in cases if case[0] <= 10000]
    worst = 0.0
    for n, limit, odds, drawn, marked in cases:
        c = split_count(n, limit)
        got = evaluate(n, limit, odds, drawn, marked, 0.95)
        expected = high_precision(n, c, drawn, marked, 0.95)
        for name in PROBABILITIES:
            error = abs((mpmath.mpf(got[name]) - expected[name]) / expected[name])
            if error > TOLERANCE:
                sys.exit(f"N={n} n={drawn} k={marked}: {name} {got[name]} against "
                         f"{mpmath.nstr(expected[name], 20)}, relative error {float(error):.3g}")
            worst = max(worst, float(error))
        if got["upperBoundK"] != expected["upperBoundK"]:
            sys.exit(f"N={n} n={drawn} k={marked}: bound {got['upperBoundK']} instead of "
                     f"{expected['upperBoundK']}")
    return worst


def main():
    with tempfile.TemporaryDirectory() as folder:
        weights_files = {}
        for n in (10, 25, 40, 60, 33):
            # Weights that fall with K, a zero among them, and values that
            # are not short decimals.
            weights = [0.0 if j == 3 else 1.0 / (1 + j) ** 0.5 for j in range(n + 1)]
            path = f"{folder}/weights-{n}.txt"
            with open(path, "w", encoding="utf-8") as out:
                out.write("\n".join(repr(w) for w in weights) + "\n")
            weights_files[n] = (path, weights)
        worst_small, count = check_small(weights_files)
    catches_wrong_variants()
    worst_large = check_large()
    print(f"{count} evaluations up to N = 60: largest relative error {worst_small:.2g} "
          f"against exact rationals; N = 10^4 and 10^5: {worst_large:.2g} against 40 digits")


main()
