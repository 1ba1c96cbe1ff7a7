"""ornivel.attributes_size and ornivel.attributes_bound: fixed-size attribute
plans for a test of controls, in the auditor's terms.

Percentages are read as the decimals written: a str or a decimal.Decimal as
it stands ("3.5" is exactly 7/200), an int as its digits and a float as the
shortest decimal that reads back as it (repr), as the command line reads
what is typed.
"""

import dataclasses
import decimal
import math
import numbers
from typing import Optional

from . import _core

_METHODS = ("hypergeometric", "binomial", "poisson")


def _percent_text(value, name):
    if isinstance(value, bool) or not isinstance(value, (numbers.Real, str, decimal.Decimal)):
        raise TypeError(f"{name}: expected a percentage (a number, or its decimal as a str, "
                        f"like '3.5'); got {type(value).__name__} {value!r}")
    if isinstance(value, str):
        return value
    if isinstance(value, decimal.Decimal):
        if not value.is_finite():
            raise ValueError(f"{name}: expected a finite percentage; got {value!r}")
        return str(value)
    if isinstance(value, numbers.Integral):
        return str(int(value))
    number = float(value)
    if not math.isfinite(number) or number != value:
        raise ValueError(f"{name}: expected a finite percentage that a double holds exactly; "
                         f"got {value!r}")
    return repr(number)


def _count(value, name, required=True):
    if value is None and not required:
        return 0
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name}: expected a whole number (an int); got "
                        f"{type(value).__name__} {value!r}")
    value = int(value)
    if not -2**62 < value < 2**62:
        raise ValueError(f"{name}: {value} is out of range")
    return value


def _method(method):
    if method is None:
        return ""
    if not isinstance(method, str):
        raise TypeError("method: expected 'hypergeometric', 'binomial' or 'poisson'; got "
                        f"{type(method).__name__} {method!r}")
    return method


@dataclasses.dataclass(frozen=True)
class AttributesSize:
    """A fixed-size attribute plan (see ornivel.attributes_size).

    str(plan) and print(plan) show it as `ornivel attributes size` does;
    plan.json is the tool's JSON document, byte for byte.
    """

    method: str
    confidence_percent: str
    tolerable_percent: str
    expected_percent: str
    population: Optional[int]
    risk_percent: str
    sample_size: int
    allowed_deviations: int
    tolerable_count: Optional[int]
    risk_at_tolerable: float
    conclusion: str
    text: str = dataclasses.field(repr=False)
    json: str = dataclasses.field(repr=False)

    def summary(self):
        """The plan's numbers as a dict."""
        return {f.name: getattr(self, f.name) for f in dataclasses.fields(self)
                if f.name not in ("text", "json")}

    def __str__(self):
        return self.text.rstrip("\n")


@dataclasses.dataclass(frozen=True)
class AttributesBound:
    """The upper deviation limit of a sample (see ornivel.attributes_bound).

    str(bound) shows it as `ornivel attributes bound` does; bound.json is the
    tool's JSON document.
    """

    method: str
    confidence_percent: str
    drawn: int
    deviations: int
    population: Optional[int]
    risk_percent: str
    upper_bound_rate: float
    upper_bound_k: Optional[int]
    tolerable_percent: Optional[str]
    supported: Optional[bool]
    conclusion: Optional[str]
    text: str = dataclasses.field(repr=False)
    json: str = dataclasses.field(repr=False)

    def summary(self):
        """The limit's numbers as a dict."""
        return {f.name: getattr(self, f.name) for f in dataclasses.fields(self)
                if f.name not in ("text", "json")}

    def __str__(self):
        return self.text.rstrip("\n")


def attributes_size(confidence_percent, tolerable_percent, expected_percent=0, *,
                    population=None, method=None):
    """The fixed-size attribute plan: the sample size n and the deviations x it allows.

    x = ceil(n * expected), exactly; n is the least n with x < n at which
    P(X <= x) <= 1 - confidence, X being Hypergeometric(N, ceil(N * tolerable), n)
    (the default with a population), Binomial(n, tolerable) (the default
    without) or Poisson(n * tolerable). A sample of n items with at most x
    deviations supports the tolerable rate at the stated confidence.
    """
    population = _count(population, "population", required=False)
    found = _core.attributes_size(_percent_text(confidence_percent, "confidence_percent"),
                                  _percent_text(tolerable_percent, "tolerable_percent"),
                                  _percent_text(expected_percent, "expected_percent"),
                                  population, _method(method))
    return AttributesSize(population=population or None, **found)


def attributes_bound(confidence_percent, drawn, deviations, *, population=None, method=None,
                     tolerable_percent=None):
    """The upper deviation limit of n items drawn with k deviations, and the conclusion.

    Binomial: the p with P(X <= k | n, p) = 1 - confidence (one-sided
    Clopper-Pearson); Poisson: lambda / n with P(X <= k | lambda) = 1 -
    confidence; hypergeometric: the largest K with P(X <= k | N, K, n) >
    1 - confidence, the last K the sample does not rule out, and K / N. With
    tolerable_percent, supported says whether the upper limit is at most it.
    """
    population = _count(population, "population", required=False)
    tolerable = "" if tolerable_percent is None else _percent_text(tolerable_percent,
                                                                    "tolerable_percent")
    if tolerable == "":
        if tolerable_percent is not None:
            raise ValueError("tolerable_percent: expected a percentage; got ''")
    found = _core.attributes_bound(_percent_text(confidence_percent, "confidence_percent"),
                                   _count(drawn, "drawn"), _count(deviations, "deviations"),
                                   population, _method(method), tolerable)
    return AttributesBound(drawn=int(drawn), deviations=int(deviations),
                           population=population or None, **found)
