"""ornivel.prior: priors over K from what is known, and the prior= argument."""

import dataclasses
from typing import Any, Optional, Tuple

import numpy as np

from . import _arguments
from . import _core

_PARAMETER_COUNTS = {
    "uniform": (0, 0),
    "beta-binomial": (2, 2),
    "sample": (2, 3),
    "impartial": (0, 0),
    "excess": (1, 1),
    "expected": (2, 2),
}


@dataclasses.dataclass(frozen=True)
class Prior:
    """A prior over K = 0..n from what is known (see ornivel.prior).

    weights is a read-only float64 array of the n+1 prior weights (all ones
    for the uniform prior); the other fields describe the prior as a person
    reads it. str(prior) is the prior in words.
    """

    n: int
    limit_percent: float
    method: str
    parameters: Tuple[float, ...]
    weights: Any
    split_count: int
    alpha: float
    beta: float
    solved: Optional[Tuple[str, float]]
    tolerable_probability: float
    prior_odds: float
    mean: float
    mode: int
    upper_bound: int
    earlier_sample: Optional[Tuple[float, float]]
    family: str
    words: str

    @property
    def statement(self):
        """The prior as the command line's --prior writes it ("sample:2,120")."""
        if not self.parameters:
            return self.method
        return self.method + ":" + ",".join(
            str(int(p)) if p.is_integer() and abs(p) < 2.0**53 else repr(p)
            for p in self.parameters)

    def __str__(self):
        return self.words


def _method_name(method):
    if not isinstance(method, str):
        raise TypeError("method: expected the name of a prior as a str ('uniform', "
                        "'beta-binomial', 'sample', 'impartial', 'excess' or 'expected'); "
                        f"got {type(method).__name__} {method!r}")
    return method


def _parameter(value, method, index):
    try:
        return _arguments.percentage(value, "parameter")
    except TypeError:
        raise TypeError(f"{method}: parameter {index + 1}: expected a real number; got "
                        f"{type(value).__name__} {value!r}") from None
    except ValueError:
        raise ValueError(f"{method}: parameter {index + 1}: expected a real number that a "
                         f"double holds exactly; got {value!r}") from None


def _make(n, limit_percent, method, parameters):
    n = _arguments.population_size(n)
    limit_percent = _arguments.percentage(limit_percent, "limit_percent")
    method = _method_name(method)
    values = tuple(_parameter(p, method, i) for i, p in enumerate(parameters))
    counts = _PARAMETER_COUNTS.get(method)
    if counts is not None and not counts[0] <= len(values) <= counts[1]:
        wanted = (f"{counts[0]}" if counts[0] == counts[1] else f"{counts[0]} or {counts[1]}")
        raise ValueError(f"{method}: expected {wanted} parameter{'' if counts[1] == 1 else 's'}; "
                         f"got {len(values)}")
    with _core.StandardFpEnvironment():
        weights, summary = _core.prior(n, limit_percent, method, list(values))
    if weights is None:
        weights = np.ones(n + 1)
    weights.flags.writeable = False
    return Prior(n=n, limit_percent=limit_percent, method=method, parameters=values,
                 weights=weights, **summary)


def prior(n, limit_percent, method, *parameters):
    """A prior over the number K of marked items from what is known.

    p = prior(n, limit_percent, method, *parameters)

    Translates a statement of what is known into a beta-binomial prior over
    K = 0..n, the conjugate family of sampling without replacement, and its
    weights; c = floor(n * limit_percent / 100) as for ornivel.boundary.

      prior(n, l, "sample:2,120")               a statement as every front end
                                                writes it (--prior, prior=)
      prior(n, l, "uniform")                   every K weighs the same
      prior(n, l, "beta-binomial", a, b)        alpha = a > 0, beta = b > 0;
                                                as if a-1 marked in a+b-2
                                                items had been seen
      prior(n, l, "sample", k, m[, f])          an earlier sample of m items
                                                with k marked, weighed by
                                                0 < f <= 1: beta-binomial(1+f k,
                                                1+f (m-k)), as if f k marked in
                                                f m items had been seen
      prior(n, l, "impartial")                  beta-binomial(1, beta) with
                                                P(K <= c) = 1/2, as if 0
                                                marked in beta-1 items
      prior(n, l, "excess", p)                  beta-binomial(1, beta) with
                                                P(K > c) = p, 0 < p < 1
      prior(n, l, "expected", rate, confidence) beta-binomial(1+rate m,
                                                1+(1-rate) m) with m found so
                                                that P(K <= c) = confidence,
                                                as if rate m marked in m items

    Returns a Prior: weights (n+1 float64 values, the largest 1; all ones for
    the uniform prior), split_count, alpha, beta, solved (("beta", value) or
    ("m", value) for the priors solved for, else None),
    tolerable_probability P(K <= c), prior_odds P(K > c) / P(K <= c), mean,
    mode, upper_bound (the smallest K with P(K <= upper_bound) >= 95 %),
    earlier_sample ((marked, items) or None) and words. Pass it, or the
    same statement as a str ("sample:2,120"), as prior= to boundary,
    boundaries and plan; the weights are bit for bit those of every other
    front end (ornivel prior -f csv, OrnivelPrior, R's prior()).

    Raises TypeError for arguments of the wrong type and ValueError for a
    parameter out of its range, NaN or infinite, a method that is not known,
    the wrong number of parameters, or a statement no prior of the family
    meets; the message names the parameter and what was expected.

      >>> import ornivel
      >>> p = ornivel.prior(250, 2.8, "sample", 2, 120)
      >>> str(p)
      'beta-binomial(3, 119), as if 2 marked in 120 items had been seen; P(tolerable) = 0.687'
    """
    if isinstance(method, str) and ":" in method and not parameters:
        # The statement as every front end writes it: prior(2400, 3, "sample:2,120").
        method, parameters = _parsed_spec(method)
    return _make(n, limit_percent, method, parameters)


def _parsed_spec(statement):
    name, _, rest = statement.partition(":")
    texts = rest.split(",") if rest else []
    values = []
    for text in texts:
        try:
            values.append(float(text))
        except ValueError:
            raise ValueError(f"prior: expected a statement like 'sample:2,120'; "
                             f"{text!r} in {statement!r} is not a number") from None
    return name, values


def prior_weights(prior_argument, weights, n, limit_percent):
    """The weights a call's prior= gives: None for the uniform prior or no prior."""
    if prior_argument is None:
        return weights
    if weights is not None:
        raise ValueError("prior and weights: give one or the other")
    if isinstance(prior_argument, Prior):
        found = prior_argument
        if (found.n, found.limit_percent) != (_arguments.population_size(n),
                                              _arguments.percentage(limit_percent,
                                                                    "limit_percent")):
            raise ValueError(f"prior: made for n = {found.n}, limit_percent = "
                             f"{found.limit_percent!r}; the call has n = {n!r}, "
                             f"limit_percent = {limit_percent!r}")
    elif isinstance(prior_argument, str):
        name, values = _parsed_spec(prior_argument)
        found = _make(n, limit_percent, name, values)
    else:
        raise TypeError("prior: expected an ornivel.Prior or a statement like 'sample:2,120'; "
                        f"got {type(prior_argument).__name__} {prior_argument!r}")
    return None if found.method == "uniform" else found.weights
