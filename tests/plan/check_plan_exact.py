#!/usr/bin/python3
"""Checks the plan characteristics that write_plan_cases prints against an
exact evaluation in rational arithmetic.

The evaluation here counts draw sequences instead of following step
probabilities: it counts the marked/unmarked sequences of each length that
stay below the boundary (a property of the boundary alone), and weighs a
sequence of i draws with x marked by C(N - i, K - x) / C(N, K), the share of
the orderings of the population that begin with it.

    check_plan_exact.py WRITE_PLAN_CASES [TOLERANCE]

Prints the largest relative error of each quantity and fails when one is
above TOLERANCE (default 1e-13) or an exact zero is not computed as 0.
"""

import math
import subprocess
import sys
from fractions import Fraction


def parse_cases(text):
    cases = []
    for line in text.splitlines():
        word, _, rest = line.partition(" ")
        if word == "case":
            cases.append({"name": rest, "points": []})
        elif word == "plan":
            n_items, sample_size = rest.split()
            cases[-1]["N"] = int(n_items)
            cases[-1]["n"] = int(sample_size)
        elif word == "boundary":
            cases[-1]["boundary"] = [float(v) for v in rest.split()]
        elif word == "point":
            fields = rest.split()
            cases[-1]["points"].append(
                (int(fields[0]), float(fields[1]), float(fields[2]),
                 [float(v) for v in fields[3:]]))
        else:
            raise ValueError("unexpected line: " + line)
    return cases


def sequence_counts(boundary, sample_size):
    """For each draw i, how many sequences first cross at i with y marked,
    and how many sequences of n draws never cross, by marked count."""
    live = {0: 1}
    first_crossings = []
    for i in range(1, sample_size + 1):
        grown = {}
        for x, count in live.items():
            grown[x] = grown.get(x, 0) + count          # unmarked draw
            grown[x + 1] = grown.get(x + 1, 0) + count  # marked draw
        threshold = boundary[i - 1]
        # A float comparison on purpose: NaN is never reached, -inf always.
        first_crossings.append({y: c for y, c in grown.items() if y >= threshold})
        live = {x: c for x, c in grown.items() if not x >= threshold}
    return first_crossings, live


def exact_point(n_items, sample_size, marked, first_crossings, live):
    orderings = math.comb(n_items, marked)

    def share(draws, counts):
        total = 0
        for x, count in counts.items():
            if 0 <= marked - x <= n_items - draws:
                total += count * math.comb(n_items - draws, marked - x)
        return Fraction(total, orderings)

    crossing = [share(i, counts) for i, counts in enumerate(first_crossings, start=1)]
    never = share(sample_size, live)
    cross_probability = sum(crossing, Fraction(0))
    average_draws = sum((i * f for i, f in enumerate(crossing, start=1)), Fraction(0)) \
        + sample_size * never
    return cross_probability, average_draws, crossing


def relative_error(computed, exact):
    if exact == 0:
        return 0.0 if computed == 0 else math.inf
    return float(abs(Fraction(computed) - exact) / exact)


def main():
    tolerance = float(sys.argv[2]) if len(sys.argv) > 2 else 1e-13
    output = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    cases = parse_cases(output)
    worst = {"crossProbability": (0.0, ""), "averageDraws": (0.0, ""), "crossing draw": (0.0, "")}

    def note(quantity, error, where):
        if error > worst[quantity][0]:
            worst[quantity] = (error, where)

    points = 0
    for case in cases:
        first_crossings, live = sequence_counts(case["boundary"], case["n"])
        for marked, probability, draws, crossing in case["points"]:
            exact_p, exact_draws, exact_crossing = exact_point(
                case["N"], case["n"], marked, first_crossings, live)
            where = "%s, K = %d" % (case["name"], marked)
            note("crossProbability", relative_error(probability, exact_p), where)
            note("averageDraws", relative_error(draws, exact_draws), where)
            if len(crossing) != case["n"]:
                print("FAIL %s: %d crossing-draw values for n = %d"
                      % (where, len(crossing), case["n"]))
                return 1
            for i, (f, exact_f) in enumerate(zip(crossing, exact_crossing), start=1):
                note("crossing draw", relative_error(f, exact_f), "%s, draw %d" % (where, i))
            points += 1

    print("%d cases, %d values of K" % (len(cases), points))
    failed = False
    for quantity, (error, where) in worst.items():
        print("largest relative error of %s: %.3g (%s)" % (quantity, error, where or "-"))
        failed = failed or error > tolerance
    if failed:
        print("FAIL: above the tolerance %g" % tolerance)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
