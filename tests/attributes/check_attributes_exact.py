#!/usr/bin/python3
"""Checks ornivel attributes size and bound against an exact evaluation
written for this test, on a table of cells, and shows that the table catches
two wrong ways of computing it.

The evaluation is independent of the tool's: sizes by scanning n = 1, 2, ...
with every P(X <= x) <= 1 - confidence decided in integers (binomial and
hypergeometric) or at 60 digits with a margin checked (Poisson: e^-lambda is
irrational, so no fraction equals it); binomial upper limits by halving a
fraction a / 2^64 in integers; Poisson limits by halving at 40 digits;
hypergeometric limits by exact counts.

    check_attributes_exact.py TOOL...

Every integer (n, x, K_t, K and the conclusion) must equal the exact one and
every upper limit lie within 1e-12 relative of it. Then two wrong variants
are computed from the same exact arithmetic and must differ from it on the
table somewhere: the ceilings ceil(n x expected) and ceil(N x tolerable)
taken in floating point, and the first K ruled out reported as the limit.

Cells where floating-point ceilings differ (printed by the run): a double
holds 7 % as 0.07000000000000000666, so for n = 100 it gives 100 x 0.07 =
7.000000000000001 and a ceiling of 8 where the exact one is 7; 200 x 0.07 =
14.000000000000002 rounds up to 15 for an exact 14. Published tables computed
that way carry such cells (one more allowed deviation, or one more K_t); this
table follows the exact definition, and the run lists which of its cells the
floating-point variant changes.
"""

import json
import math
import subprocess
import sys
from fractions import Fraction

import mpmath

RELATIVE = 1e-12


def percent(text):
    return Fraction(text) / 100


# --- exact laws ------------------------------------------------------------

def binomial_at_most(n, x, p, risk):
    """sign of P(X <= x | n, p) - risk, in integers."""
    if x >= n:
        return 1 if 1 > risk else 0
    a, b = p.numerator, p.denominator
    total = sum(math.comb(n, i) * a ** i * (b - a) ** (n - i) for i in range(x + 1))
    left, right = total * risk.denominator, risk.numerator * b ** n
    return (left > right) - (left < right)


def hypergeometric_at_most(N, K, n, x, risk):
    total = sum(math.comb(K, i) * math.comb(N - K, n - i) for i in range(0, min(x, n) + 1))
    left, right = total * risk.denominator, risk.numerator * math.comb(N, n)
    return (left > right) - (left < right)


mpmath.mp.dps = 60


def poisson_cdf(x, lam):
    term = mpmath.exp(-lam)
    total = term
    for i in range(1, x + 1):
        term = term * lam / i
        total += term
    return total


def poisson_at_most(n, x, p, risk):
    lam = mpmath.mpf(p.numerator) * n / p.denominator
    r = mpmath.mpf(risk.numerator) / risk.denominator
    difference = poisson_cdf(x, lam) - r
    if abs(difference) < mpmath.mpf(10) ** -45:
        raise RuntimeError("a Poisson cell too close to decide at 60 digits")
    return 1 if difference > 0 else -1


def ceiling(count, rate):
    return -((-count * rate.numerator) // rate.denominator)


def float_ceiling(count, rate_text):
    return math.ceil(count * (float(rate_text) / 100))


def exact_size(method, conf, tol, exp, N, ceil_of=None, largest=100000):
    """(n, x, K_t) by the definition, scanning n upward."""
    risk = 1 - percent(conf)
    t, e = percent(tol), percent(exp)
    if ceil_of is None:
        ceil_of = lambda count, text: ceiling(count, percent(text))
    marked = ceil_of(N, tol) if method == "hypergeometric" else None
    top = min(largest, N) if method == "hypergeometric" else largest
    for n in range(1, top + 1):
        x = ceil_of(n, exp)
        if x >= n:
            continue
        if method == "binomial":
            sign = binomial_at_most(n, x, t, risk)
        elif method == "poisson":
            sign = poisson_at_most(n, x, t, risk)
        else:
            sign = hypergeometric_at_most(N, marked, n, x, risk)
        if sign <= 0:
            return n, x, marked
    return None, None, marked


def binomial_limit(n, k, risk):
    """The p with P(X <= k | n, p) = risk, to 2^-64, by halving a / 2^64."""
    if k >= n:
        return Fraction(1)
    bits = 64
    low, high = 0, 1 << bits
    while high - low > 1:
        mid = (low + high) // 2
        if binomial_at_most(n, k, Fraction(mid, 1 << bits), risk) <= 0:
            high = mid
        else:
            low = mid
    return Fraction(high, 1 << bits)


def poisson_limit(k, risk):
    mpmath.mp.dps = 40
    r = mpmath.mpf(risk.numerator) / risk.denominator
    low, high = mpmath.mpf(0), mpmath.mpf(k + 1)
    while poisson_cdf(k, high) > r:
        high *= 2
    for _ in range(150):
        mid = (low + high) / 2
        if poisson_cdf(k, mid) <= r:
            high = mid
        else:
            low = mid
    mpmath.mp.dps = 60
    return high


def hypergeometric_limit(N, n, k, risk):
    """The largest K with P(X <= k | N, K, n) > risk (monotone in K)."""
    low, high = k, N - (n - k)
    if hypergeometric_at_most(N, high, n, k, risk) > 0:
        return high
    while high - low > 1:
        mid = (low + high) // 2
        if hypergeometric_at_most(N, mid, n, k, risk) > 0:
            low = mid
        else:
            high = mid
    return low


# --- the table -------------------------------------------------------------

def size_cells():
    cells = []
    for conf in ("90", "95", "99"):
        for tol in ("3", "5", "7", "10", "14"):
            for exp in ("0", "0.5", "1", "2", "7"):
                if Fraction(exp) * 2 < Fraction(tol):
                    cells.append(("binomial", conf, tol, exp, None))
    for conf in ("90", "95"):
        for tol in ("5", "7", "10"):
            for exp in ("0", "1", "2.5"):
                cells.append(("poisson", conf, tol, exp, None))
    for N in (100, 500, 1200, 5000):
        for conf in ("90", "95", "99"):
            for tol in ("5", "7", "8", "14"):
                for exp in ("0", "1", "2"):
                    cells.append(("hypergeometric", conf, tol, exp, N))
    # Near the float ceiling's faults: 7 % of 100, 200 and 300.
    cells += [("hypergeometric", "90", "7", "0", 100), ("hypergeometric", "95", "7", "0", 300),
              ("binomial", "90", "20", "7", None), ("binomial", "95", "20", "7", None),
              ("binomial", "99", "21", "7", None), ("hypergeometric", "95", "20", "7", 1000),
              # Plans of a thousand items and more.
              ("binomial", "95", "5", "4", None), ("hypergeometric", "95", "5", "4", 100000),
              ("poisson", "90", "2", "1.5", None)]
    return cells


def bound_cells():
    cells = []
    for conf in ("90", "95", "99"):
        for n in (20, 59, 93, 145, 300):
            for k in (0, 1, 2, 3, 5):
                cells.append(("binomial", conf, n, k, None, "5"))
        for n in (50, 200):
            for k in (0, 1, 3):
                cells.append(("poisson", conf, n, k, None, "5"))
    for conf in ("90", "95"):
        for N, n in ((1200, 45), (1200, 75), (1200, 102), (100, 30), (5000, 223)):
            for k in (0, 1, 2, 3):
                cells.append(("hypergeometric", conf, n, k, N, "5"))
    cells += [("binomial", "95", 2000, 80, None, "5"), ("poisson", "99", 3000, 150, None, "5"),
              ("hypergeometric", "95", 1348, 54, 100000, "5")]
    cells.append(("binomial", "95", 10, 10, None, "5"))
    cells.append(("hypergeometric", "90", 30, 30, 100, "5"))
    return cells


def run_tool(tool, args):
    answer = subprocess.run(tool + args + ["-f", "json"], capture_output=True, text=True,
                            check=False)
    if answer.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(args), answer.stderr))
    return json.loads(answer.stdout)


def relative_error(computed, exact):
    exact = mpmath.mpf(exact.numerator) / exact.denominator if isinstance(exact, Fraction) \
        else exact
    return float(abs(mpmath.mpf(computed) - exact) / exact)


def main():
    tool = sys.argv[1:]
    failures = []
    cells = 0
    worst = 0.0
    float_ceiling_differs = []
    first_k_differs = 0

    for method, conf, tol, exp, N in size_cells():
        args = ["attributes", "size", "--confidence", conf, "--tolerable", tol, "--expected", exp,
                "--method", method]
        if N is not None:
            args += ["--population", str(N)]
        got = run_tool(tool, args)
        n, x, marked = exact_size(method, conf, tol, exp, N or 0)
        cells += 1
        if (got["sampleSize"], got["allowedDeviations"]) != (n, x) or \
                (marked is not None and got["tolerableCount"] != marked):
            failures.append("%s: tool n = %s, x = %s; exact n = %s, x = %s, K_t = %s"
                            % (" ".join(args), got["sampleSize"], got["allowedDeviations"], n, x,
                               marked))
        wrong = exact_size(method, conf, tol, exp, N or 0, ceil_of=float_ceiling)
        if wrong != (n, x, marked):
            float_ceiling_differs.append("%s %s%% tolerable %s%% expected %s%%%s: exact n = %d, "
                                         "x = %d%s; floating-point ceilings n = %d, x = %d%s"
                                         % (method, conf, tol, exp,
                                            "" if N is None else " N = %d" % N, n, x,
                                            "" if marked is None else ", K_t = %d" % marked,
                                            wrong[0], wrong[1],
                                            "" if wrong[2] is None else ", K_t = %d" % wrong[2]))

    for method, conf, n, k, N, tol in bound_cells():
        args = ["attributes", "bound", "--confidence", conf, "--drawn", str(n), "--deviations",
                str(k), "--method", method, "--tolerable", tol]
        if N is not None:
            args += ["--population", str(N)]
        got = run_tool(tool, args)
        risk = 1 - percent(conf)
        t = percent(tol)
        cells += 1
        if method == "hypergeometric":
            K = hypergeometric_limit(N, n, k, risk)
            limit = Fraction(K, N)
            supported = K * t.denominator <= N * t.numerator
            if got["upperBoundK"] != K:
                failures.append("%s: tool K = %d; exact K = %d" % (" ".join(args),
                                                                   got["upperBoundK"], K))
            if got["upperBoundK"] + 1 != K:
                first_k_differs += 1  # the first K ruled out is never the last one kept
        elif method == "binomial":
            limit = binomial_limit(n, k, risk)
            supported = binomial_at_most(n, k, t, risk) <= 0
        else:
            limit = poisson_limit(k, risk) / n
            supported = poisson_at_most(n, k, t, risk) <= 0
        error = relative_error(got["upperBoundRate"], limit)
        worst = max(worst, error)
        if error > RELATIVE:
            failures.append("%s: upper limit %r is %.3g relative from the exact one"
                            % (" ".join(args), got["upperBoundRate"], error))
        if got["supported"] != supported:
            failures.append("%s: tool supported = %s; exact %s" % (" ".join(args),
                                                                   got["supported"], supported))

    print("%d cells; largest relative error of an upper limit %.3g" % (cells, worst))
    print("floating-point ceilings change %d size cells:" % len(float_ceiling_differs))
    for line in float_ceiling_differs:
        print("  " + line)
    hypergeometric_bounds = sum(1 for c in bound_cells() if c[0] == "hypergeometric")
    print("reporting the first K ruled out changes %d of %d hypergeometric limits"
          % (first_k_differs, hypergeometric_bounds))
    if cells < 200:
        failures.append("only %d cells; the table needs at least 200" % cells)
    if not float_ceiling_differs:
        failures.append("the table does not catch floating-point ceilings")
    if first_k_differs != hypergeometric_bounds:
        failures.append("the table does not catch the first K ruled out on every limit")
    for line in failures:
        print("FAIL " + line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
