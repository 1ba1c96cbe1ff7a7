"""ornivel.attributes_size and attributes_bound: the tool's numbers and bytes,
percentages read as the decimals written, result objects that print, and
refusals that name the argument."""

import decimal
import os
import shlex
import subprocess

import pytest

import ornivel

TOOL = shlex.split(os.environ.get("ORNIVEL_TOOL", "ornivel"))


def tool_json(*args):
    return subprocess.run(TOOL + ["attributes", *args, "-f", "json"], capture_output=True,
                          text=True, check=True).stdout


@pytest.mark.parametrize("call, args", [
    (dict(confidence_percent=95, tolerable_percent=5, expected_percent=1),
     ["--confidence", "95", "--tolerable", "5", "--expected", "1"]),
    (dict(confidence_percent=90, tolerable_percent=5, expected_percent=1.5, population=1200),
     ["--confidence", "90", "--tolerable", "5", "--expected", "1.5", "--population", "1200"]),
    (dict(confidence_percent="99", tolerable_percent=decimal.Decimal("3.5"), method="poisson"),
     ["--confidence", "99", "--tolerable", "3.5", "--method", "poisson"]),
])
def test_size_is_the_tools(call, args):
    plan = ornivel.attributes_size(**call)
    assert plan.json == tool_json("size", *args)
    assert str(plan) + "\n" == subprocess.run(TOOL + ["attributes", "size", *args],
                                              capture_output=True, text=True).stdout


def test_the_published_values():
    assert ornivel.attributes_size(95, 5).sample_size == 59
    plan = ornivel.attributes_size(90, 5, 1.5, population=1200)
    assert (plan.method, plan.sample_size, plan.allowed_deviations, plan.tolerable_count) == \
        ("hypergeometric", 102, 2, 60)
    kept = [ornivel.attributes_bound(90, 102, k, population=1200).upper_bound_k
            for k in range(4)]
    assert kept == [25, 43, 59, 75]
    limit = ornivel.attributes_bound(95, 145, 3)
    assert limit.upper_bound_rate == pytest.approx(0.0526026, abs=5e-8)
    assert limit.supported is None and limit.conclusion is None and limit.upper_bound_k is None


def test_bound_concludes_in_words():
    kept = ornivel.attributes_bound(90, 102, 2, population=1200, tolerable_percent=5)
    assert kept.supported is True
    assert kept.json == tool_json("bound", "--confidence", "90", "--drawn", "102",
                                  "--deviations", "2", "--population", "1200",
                                  "--tolerable", "5")
    assert "the last K not ruled out" in str(kept)
    assert kept.summary()["upper_bound_k"] == 59
    assert "sampling risk 10 %" in kept.conclusion
    beyond = ornivel.attributes_bound(90, 102, 3, population=1200, tolerable_percent=5)
    assert beyond.supported is False and "does not support" in beyond.conclusion


def test_percentages_are_the_decimals_written():
    # 19 % confidence leaves exactly 0.81 = 0.9^2; the text a hair above 19 % does not.
    assert ornivel.attributes_size("19", 10).sample_size == 2
    assert ornivel.attributes_size("19.0000000000000000000000000001", 10).sample_size == 3
    assert ornivel.attributes_size(0.5 + 94.5, 5).confidence_percent == "95"


@pytest.mark.parametrize("call, error, words", [
    (lambda: ornivel.attributes_size(100, 5), ValueError, "confidence_percent: expected a "
                                                          "percentage above 0 and below 100"),
    (lambda: ornivel.attributes_size(95, 5, 5), ValueError, "expected_percent: expected a "
                                                           "percentage from 0 to below"),
    (lambda: ornivel.attributes_size(95, None), TypeError, "tolerable_percent: expected a "
                                                          "percentage"),
    (lambda: ornivel.attributes_size(95, True), TypeError, "tolerable_percent"),
    (lambda: ornivel.attributes_size(95, float("nan")), ValueError, "tolerable_percent"),
    (lambda: ornivel.attributes_size(95, 5, method="exact"), ValueError, "method: expected"),
    (lambda: ornivel.attributes_size(95, 5, method="hypergeometric"), ValueError,
     "population: the hypergeometric method"),
    (lambda: ornivel.attributes_size(95, 5, 4.9), ValueError, "no sample size up to 100000"),
    (lambda: ornivel.attributes_bound(95, 10, 11), ValueError, "deviations: expected"),
    (lambda: ornivel.attributes_bound(95, 10.0, 1), TypeError, "drawn: expected a whole number"),
    (lambda: ornivel.attributes_bound(95, 20, 1, population=10), ValueError,
     "drawn: expected a sample size n of at most the population N = 10"),
])
def test_refusals_name_the_argument(call, error, words):
    with pytest.raises(error, match=words):
        call()
