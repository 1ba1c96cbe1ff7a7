"""Holds the priors' weights and solved parameters to exact values.

The weights of write_prior_cases (the shipped recursion) must lie within the
stated bound of the exact beta-binomial probabilities, scaled so that the
weight at the recursion's start is 1: relative error at most
2^-53 + 8 s 2^-64 at s steps from the start (the extended steps' rounding and
the last rounding to double), and every weight below 2^-1022 zero. Up to
N = 60 the exact values are rationals (fractions); above, mpmath's log-gamma
at 40 digits. The solved beta (impartial, excess) and m (expected) must lie
within 1e-11 relative of the root found by mpmath. The variants that are wrong
on purpose must each fail these checks.

    python3 check_prior_exact.py WRITER small|large
"""

import json
import subprocess
import sys
from fractions import Fraction

import mpmath

mpmath.mp.dps = 40

SMALLEST_NORMAL = Fraction(2) ** -1022
ULP_UNIT = 2.0 ** -52  # relative errors are reported in units of 2^-52
SOLVE_TOLERANCE = 1e-11


def recursion_start(n, alpha, beta):
    """The start as prior.h defines it, in exact arithmetic."""
    def rises(k):
        return (alpha - 1) * (n - k) - (beta - 1) * (k + 1) >= 0
    if alpha + beta - 2 <= 0:
        return n if rises(0) else 0
    k = 0
    while k < n and rises(k):
        k += 1
    return k


def is_u_shaped(n, alpha, beta):
    def rise(k):
        return (alpha - 1) * (n - k) - (beta - 1) * (k + 1)
    return alpha + beta - 2 <= 0 and n > 0 and rise(0) < 0 and rise(n - 1) >= 0


def exact_weights(n, alpha, beta, start):
    """w[K] / w[start] for every K, as fractions."""
    w = [None] * (n + 1)
    w[start] = Fraction(1)
    for k in range(start, n):
        w[k + 1] = w[k] * ((n - k) * (k + alpha)) / ((k + 1) * (n - k - 1 + beta))
    for k in range(start - 1, -1, -1):
        w[k] = w[k + 1] * ((k + 1) * (n - k - 1 + beta)) / ((n - k) * (k + alpha))
    return w


def log_weight(n, alpha, beta, k):
    """log w[K] up to a constant, from the closed form."""
    lg = mpmath.loggamma
    return -lg(k + 1) - lg(n - k + 1) + lg(k + alpha) + lg(n - k + beta)


def checked_indices(n, start, weights):
    """Every K up to 10^4; above, a spread of K, the start's neighbourhood and
    the edge where the weights reach zero."""
    if n <= 10000:
        return range(n + 1)
    picked = set(range(0, n + 1, 499))
    picked.update(k for k in range(start - 50, start + 51) if 0 <= k <= n)
    for k in range(1, n + 1):
        if (weights[k] == 0) != (weights[k - 1] == 0):
            picked.update(j for j in range(k - 30, k + 30) if 0 <= j <= n)
    return sorted(picked)


def weight_errors(case):
    """The largest relative error (units of 2^-52) and the faults found."""
    n = case["N"]
    alpha = Fraction(case["alpha"])
    beta = Fraction(case["beta"])
    weights = case["weights"]
    start = recursion_start(n, alpha, beta)
    faults = []
    if len(weights) != n + 1:
        return 0.0, [f"{len(weights)} weights for N = {n}"]
    if weights[start] != 1.0:
        faults.append(f"w[{start}] = {weights[start]!r}, expected 1 at the start")
    exact = exact_weights(n, alpha, beta, start) if n <= 60 else None
    if exact is None:
        a, b = mpmath.mpf(case["alpha"]), mpmath.mpf(case["beta"])
        at_start = log_weight(n, a, b, start)
    largest = 0.0
    for k in checked_indices(n, start, weights):
        if exact is not None:
            value = exact[k]
        else:
            value = mpmath.exp(log_weight(n, a, b, k) - at_start)
        tiny = value < SMALLEST_NORMAL if exact is not None else value < mpmath.mpf(2) ** -1022
        steps = abs(k - start)
        bound = 2.0 ** -53 + 8 * steps * 2.0 ** -64
        got = weights[k]
        if tiny:
            # The flush may go either way within the bound of 2^-1022.
            near = abs(float(value) / 2.0 ** -1022 - 1) <= 2 * bound if value > 0 else False
            if got != 0.0 and not near:
                faults.append(f"w[{k}] = {got!r}, expected 0 below 2^-1022")
            continue
        if got == 0.0:
            near = abs(float(value / SMALLEST_NORMAL if exact is not None
                             else value / mpmath.mpf(2) ** -1022) - 1) <= 2 * bound
            if not near:
                faults.append(f"w[{k}] = 0, expected {float(value)!r}")
            continue
        if exact is not None:
            relative = float(abs(Fraction(got) - value) / value)
        else:
            relative = float(abs(mpmath.mpf(got) - value) / value)
        largest = max(largest, relative / ULP_UNIT)
        if relative > bound:
            faults.append(f"w[{k}] = {got!r}, relative error {relative:.3g} above {bound:.3g}")
    return largest, faults


def excess_probability(n, c, beta):
    """P(K > c) of beta-binomial(1, beta), from the closed form."""
    lg = mpmath.loggamma
    return mpmath.exp(lg(n + 1) - lg(n - c) + lg(n - c + beta) - lg(n + 1 + beta))


def tolerable_probability(n, c, alpha, beta):
    lg = mpmath.loggamma
    total = mpmath.mpf(0)
    log_beta_function = lg(alpha) + lg(beta) - lg(alpha + beta)
    for k in range(c + 1):
        total += mpmath.exp(lg(n + 1) - lg(k + 1) - lg(n - k + 1) + lg(k + alpha)
                            + lg(n - k + beta) - lg(n + alpha + beta) - log_beta_function)
    return total


def solve_error(case):
    """The relative distance of the solved parameter from mpmath's root."""
    n, c, method = case["N"], case["c"], case["method"]
    if method in ("impartial", "excess"):
        p = mpmath.mpf(0.5) if method == "impartial" else mpmath.mpf(case["parameters"][0])
        ours = case.get("solved", case["beta"])
        root = mpmath.findroot(lambda b: excess_probability(n, c, b) - p, mpmath.mpf(ours))
    elif method == "expected":
        rate, confidence = (mpmath.mpf(x) for x in case["parameters"])
        ours = case.get("solved")
        if ours is None:
            ours = (case["alpha"] - 1) + (case["beta"] - 1)  # m = (alpha - 1) + (beta - 1)
        root = mpmath.findroot(
            lambda m: tolerable_probability(n, c, 1 + rate * m, 1 + (1 - rate) * m) - confidence,
            mpmath.mpf(ours))
    else:
        return None
    return float(abs(mpmath.mpf(ours) - root) / root)


def main():
    writer, size = sys.argv[1], sys.argv[2]
    output = subprocess.run([writer, size], check=True, capture_output=True, text=True).stdout
    cases = [json.loads(line) for line in output.splitlines()]
    failures = []
    largest_weight_error = 0.0
    largest_solve_error = 0.0
    caught = {"wrong-recursion": 0, "coarse-solve": 0}
    offered = {"wrong-recursion": 0, "coarse-solve": 0}
    for case in cases:
        label = f"{case['name']} [{case['kind']}]"
        if case["kind"] == "coarse-solve":
            offered["coarse-solve"] += 1
            error = solve_error(case)
            if error > SOLVE_TOLERANCE:
                caught["coarse-solve"] += 1
            else:
                failures.append(f"{label}: the coarse solve was not caught ({error:.3g})")
            continue
        errors, faults = weight_errors(case)
        if case["kind"] == "wrong-recursion":
            offered["wrong-recursion"] += 1
            if faults:
                caught["wrong-recursion"] += 1
            else:
                failures.append(f"{label}: the wrong recursion was not caught")
            continue
        largest_weight_error = max(largest_weight_error, errors)
        failures.extend(f"{label}: {fault}" for fault in faults[:5])
        error = solve_error(case)
        note = ""
        if error is not None:
            largest_solve_error = max(largest_solve_error, error)
            note = f", solved parameter within {error:.2g}"
            if error > SOLVE_TOLERANCE:
                failures.append(f"{label}: solved parameter off by {error:.3g} relative")
        print(f"{label}: N = {case['N']}, alpha = {case['alpha']!r}, beta = {case['beta']!r}, "
              f"largest relative error {errors:.3g} x 2^-52{note}")
    print(f"largest relative error of a weight: {largest_weight_error:.3g} x 2^-52; "
          f"of a solved parameter: {largest_solve_error:.3g}")
    print(f"wrong on purpose: {caught['wrong-recursion']} of {offered['wrong-recursion']} wrong "
          f"recursions and {caught['coarse-solve']} of {offered['coarse-solve']} coarse solves caught")
    if failures:
        print("\n".join(failures), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
