"""ornivel.prior and prior= on boundary, boundaries and plan: the table every
front end is held to, the summary, and the refusals."""

import os
import subprocess

import numpy as np
import pytest

import ornivel


def table_line(name):
    with open(os.environ["ORNIVEL_PRIOR_TABLE"], encoding="utf-8") as table:
        for line in table:
            if line.startswith(name + " "):
                return np.array([float(x) for x in line.split()[1:]])
    raise AssertionError(f"no line {name} in the table")


def test_sample_two_in_one_hundred_twenty_gives_the_tables_bits():
    prior = ornivel.prior(250, 2.8, "sample", 2, 120)
    weights = table_line("weights")
    assert prior.weights.dtype == np.float64
    assert prior.weights.tobytes() == weights.tobytes()
    boundary = table_line("boundary")
    for found in (ornivel.boundary(250, 2.8, 5, prior=prior),
                  ornivel.boundary(250, 2.8, 5, prior="sample:2,120"),
                  ornivel.boundary(250, 2.8, 5, weights),
                  ornivel.boundaries([(250, 2.8, 5), (250, 2.8, 5)], prior=prior)[1]):
        assert found.tobytes() == boundary.tobytes()
    plan = ornivel.plan(250, 2.8, 5, prior=prior, k=range(0, 30))
    tool = subprocess.run([os.environ["ORNIVEL_TOOL"], "plan", "-f", "csv", "-k", "0:29",
                           "--prior", "sample:2,120", "250", "2.8", "5"],
                          check=True, capture_output=True, text=True).stdout.splitlines()[1:]
    assert [float(row.split(",")[1]) for row in tool] == plan["cross_probability"].tolist()


def test_the_summary():
    prior = ornivel.prior(100, 5, "beta-binomial", 1, 19)
    assert str(prior).startswith("beta-binomial(1, 19), as if 0 marked in 18 items had been seen")
    assert (prior.split_count, prior.alpha, prior.beta, prior.mode) == (5, 1.0, 19.0, 0)
    assert prior.earlier_sample == (0.0, 18.0)
    assert prior.mean == 5.0
    excess = np.prod([(100 - i) / (119 - i) for i in range(6)])
    assert prior.tolerable_probability == pytest.approx(1 - excess, rel=1e-14)
    assert prior.prior_odds == pytest.approx(excess / (1 - excess), rel=1e-13)
    assert prior.statement == "beta-binomial:1,19"
    assert not prior.weights.flags.writeable
    impartial = ornivel.prior(1000, 5, "impartial")
    assert impartial.solved == ("beta", 13.338781924965588)
    assert impartial.tolerable_probability == pytest.approx(0.5, abs=1e-15)
    expected = ornivel.prior(1000, 5, "expected", 0.01, 0.95)
    assert expected.solved[0] == "m"
    assert expected.earlier_sample[1] == pytest.approx(expected.solved[1], rel=1e-15)
    uniform = ornivel.prior(10, 20, "uniform")
    assert uniform.weights.tolist() == [1.0] * 11
    assert (ornivel.boundary(10, 20, 5, prior="uniform") == ornivel.boundary(10, 20, 5)).all()


@pytest.mark.parametrize("call, error, words", [
    (lambda: ornivel.prior(250, 2.8, "sample", 5, 3), ValueError, "sample: k: expected"),
    (lambda: ornivel.prior(250, 2.8, "sample", 1, 2.5), ValueError, "sample: n: expected"),
    (lambda: ornivel.prior(250, 2.8, "excess", 1), ValueError, "excess: p: expected"),
    (lambda: ornivel.prior(250, 2.8, "excess", float("nan")), ValueError, "got nan"),
    (lambda: ornivel.prior(250, 2.8, "beta-binomial", 1), ValueError, "expected 2 parameters"),
    (lambda: ornivel.prior(250, 2.8, "impartial", 1), ValueError, "expected 0 parameters"),
    (lambda: ornivel.prior(250, 2.8, "nope"), ValueError, "method: expected 'uniform'"),
    (lambda: ornivel.prior(250, 2.8, 3), TypeError, "method: expected the name"),
    (lambda: ornivel.prior(250, 2.8, "sample", "2", 120), TypeError, "parameter 1"),
    (lambda: ornivel.prior(250.0, 2.8, "impartial"), TypeError, "n: expected"),
    (lambda: ornivel.prior(250, 100, "impartial"), ValueError, "limit_percent: expected a limit"),
    (lambda: ornivel.prior(100, 5, "expected", 0.04, 0.99), ValueError, "confidence:"),
    (lambda: ornivel.boundary(250, 2.8, 5, [1] * 251, prior="impartial"), ValueError,
     "give one or the other"),
    (lambda: ornivel.boundary(100, 2.8, 5, prior=ornivel.prior(250, 2.8, "impartial")),
     ValueError, "made for n = 250"),
    (lambda: ornivel.boundary(250, 2.8, 5, prior="sample:2,x"), ValueError, "not a number"),
    (lambda: ornivel.boundary(250, 2.8, 5, prior=3), TypeError, "prior: expected"),
    (lambda: ornivel.plan(250, 2.8, 5, prior="excess:1"), ValueError, "excess: p:"),
])
def test_refusals(call, error, words):
    with pytest.raises(error, match=None) as raised:
        call()
    assert words in str(raised.value)
