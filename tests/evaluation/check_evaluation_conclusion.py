#!/usr/bin/python3
"""ornivel evaluate's conclusion against exact fractions: under the uniform
prior the posterior of K after n draws with k marked is proportional to
C(K, k) C(N - K, n - k); the upper credible bound is the smallest K whose
posterior cumulative reaches the level; the sample supports the tolerable
range K <= c when that bound is at most c, and otherwise the sample size to
extend to is the least n' > n at which the same k gives a bound at most c.

    check_evaluation_conclusion.py TOOL...
"""

import json
import math
import subprocess
import sys
from fractions import Fraction


def upper_bound(N, n, k, level):
    weights = [math.comb(K, k) * math.comb(N - K, n - k) for K in range(N + 1)]
    total = sum(weights)
    running = 0
    for K, weight in enumerate(weights):
        running += weight
        if Fraction(running, total) >= level:
            return K
    return N


def main():
    tool = sys.argv[1:]
    failures = []
    cases = 0
    # Without a crossing and with k > c no n' supports the range, but the
    # boundary (at most c + 1) is crossed there first: "never" stays rare.
    kinds = {"crossed": 0, "supported": 0, "extend": 0, "never": 0}
    for N, limit, odds in ((50, 10, 5), (250, 2.8, 5), (120, 5, 20)):
        c = math.floor(Fraction(str(limit)) * N / 100)
        for confidence in ("90", "95"):
            level = Fraction(confidence) / 100
            for n, k in ((5, 0), (20, 0), (20, 1), (40, 1), (48, 2), (10, 8), (N // 2, 0),
                         (N - 1, c)):
                done = subprocess.run(tool + ["evaluate", str(N), str(limit), str(odds), "--drawn",
                                              str(n), "--marked", str(k), "--confidence",
                                              confidence, "-f", "json"],
                                      capture_output=True, text=True, check=False)
                if done.returncode != 0:
                    failures.append(f"N = {N}, n = {n}, k = {k}: {done.stderr}")
                    continue
                got = json.loads(done.stdout)
                cases += 1
                if got["crossed"]:
                    expected = (False, None)
                else:
                    supported = upper_bound(N, n, k, level) <= c
                    extend = None
                    if not supported:
                        extend = next((m for m in range(n + 1, N + 1)
                                       if upper_bound(N, m, k, level) <= c), None)
                    expected = (supported, extend)
                kinds["crossed" if got["crossed"] else "supported" if expected[0] else
                      "extend" if expected[1] else "never"] += 1
                if (got["supported"], got["extendTo"]) != expected:
                    failures.append(f"N = {N}, limit {limit}, n = {n}, k = {k}, {confidence} %: "
                                    f"supported, extendTo = {got['supported']}, "
                                    f"{got['extendTo']}; exact {expected}")
                if got["level"] != float(level):
                    failures.append(f"--confidence {confidence} gives level {got['level']}")
    both = subprocess.run(tool + ["evaluate", "50", "10", "5", "--drawn", "5", "--marked", "0",
                                  "--confidence", "95", "--level", "0.95"],
                          capture_output=True, text=True, check=False)
    if both.returncode != 2 or "give one or the other" not in both.stderr:
        failures.append("--confidence with --level: " + both.stderr)
    for line in failures:
        print("FAIL " + line)
    print(f"{cases} conclusions checked: {kinds}")
    seen = all(kinds[kind] > 0 for kind in ("crossed", "supported", "extend"))
    return 1 if failures or cases < 30 or not seen else 0


if __name__ == "__main__":
    sys.exit(main())
