"""ornivel.boundary and ornivel.boundaries."""

import concurrent.futures
import operator
import os

from . import _arguments
from . import _core
from . import _prior


def boundary(n, limit_percent, odds_percent, weights=None, *, prior=None):
    """Sequential acceptance boundary for sampling without replacement.

    b = boundary(n, limit_percent, odds_percent)
    b = boundary(n, limit_percent, odds_percent, weights)

    A population of n items holds an unknown number K of marked items, and
    items are drawn one at a time without putting them back. The split count
    c = floor(n * limit_percent / 100) divides the possible values of K into a
    tolerable range (K <= c) and an excess range (K > c). boundary returns,
    for every sample size i = 1..n, the number of marked items among the
    first i draws at which the excess range is accepted: the point where the
    posterior odds of the excess range reach its prior odds divided by
    odds_percent / 100. The posterior is carried in 80-bit extended precision
    and the result is the same, bit for bit, on every run and in every front
    end of Ornivel on x86-64.

    Without weights every K from 0 to n has the same prior weight. With
    weights the prior weight of K = k is weights[k], k = 0..n. prior= takes
    a prior from what is known instead: an ornivel.Prior from ornivel.prior,
    or its statement as a str ("sample:2,120", "impartial", "excess:0.3");
    "uniform" is the uniform prior without weights.

    Arguments
      n              population size, in items: an int from 1 to 2147483647
                     (numpy integers too; floats are refused, 10.0 included).
      limit_percent  the limit, in percent of n (2.8 means 2.8 %). It fixes c,
                     which must lie in -1..n: for n = 10, limit_percent from
                     -10 up to but not including 110. At 0, c = 0; at 100,
                     c = n and the excess range is empty.
      odds_percent   the evidence demanded, in percent: 5 means the posterior
                     odds of the excess range must reach twenty times its
                     prior odds; 100 means they must reach the prior odds. Any
                     real number: 0, negative, infinite and NaN odds give what
                     the arithmetic gives.
      weights        None for the uniform prior, or the prior weights of
                     K = 0, 1, ..., n: exactly n+1 real numbers in a list, a
                     tuple or a one-dimensional numpy array of any real dtype
                     (bool, integer or floating). They need not sum to 1 and
                     are used as given, converted exactly to float64.

    Every real argument must be exactly representable as a double; a value
    that would have to be rounded (an int64 above 2**53, a long double with
    more digits, a Fraction like 1/3) is refused.

    Returns
      A new one-dimensional numpy.float64 array of length n. b[i-1] belongs to
      sample size i: after i draws, accept the excess range (K > c) when
      b[i-1] or more of them are marked. b[i-1] > i means it cannot be
      accepted yet. b[0..n-2] never decrease and rise by at most 1 from one
      sample size to the next. The last element b[n-1] is always c + 1: once
      all n items are drawn, K is known.

    Raises
      TypeError    an argument of the wrong type: n not an int, a percentage
                   or a weight that is not a real number (a str, a complex,
                   None), weights that are not a sequence.
      ValueError   n below 1 or above 2147483647; a split count outside -1..n
                   or a NaN limit_percent; weights not one-dimensional or not
                   exactly n+1 values; a value a double cannot hold exactly.
      MemoryError  the boundary or the posterior table for n cannot be
                   allocated (about 24 bytes per item).

    The computation runs without the interpreter lock, so calls from several
    threads run in parallel; see also ornivel.boundaries. The caller's
    floating-point state (rounding, exception flags) is left as it was.

    Example: 10 items, limit 20 % (c = 2), odds 5 %
      >>> import ornivel
      >>> ornivel.boundary(10, 20, 5)
      array([2., 2., 3., 3., 3., 3., 3., 3., 3., 3.])

    After one draw the excess range cannot be accepted yet (b[0] = 2 > 1);
    after two draws it is accepted when both are marked; from three draws on
    it takes three marked items, c + 1.
    """
    with _core.StandardFpEnvironment():
        return _core.boundary(*_converted(n, limit_percent, odds_percent, weights, prior))


def _converted(n, limit_percent, odds_percent, weights=None, prior=None):
    weights = _prior.prior_weights(prior, weights, n, limit_percent)
    return (_arguments.population_size(n),
            _arguments.percentage(limit_percent, "limit_percent"),
            _arguments.percentage(odds_percent, "odds_percent"),
            _arguments.prior_weights(weights))


def _worker_count(workers):
    if workers is None:
        try:
            return max(1, len(os.sched_getaffinity(0)))
        except AttributeError:
            return max(1, os.cpu_count() or 1)
    if isinstance(workers, bool):
        raise TypeError(f"workers: expected an int or None; got bool {workers!r}")
    try:
        count = operator.index(workers)
    except TypeError:
        raise TypeError(f"workers: expected an int or None; got {type(workers).__name__} "
                        f"{workers!r}") from None
    if count < 1:
        raise ValueError(f"workers: expected at least 1 thread; got {count}")
    return count


def boundaries(params, workers=None, *, prior=None):
    """Boundaries for many parameter sets, computed on several threads.

    bs = boundaries(params)
    bs = boundaries(params, workers)

    params is an iterable of tuples (n, limit_percent, odds_percent) or
    (n, limit_percent, odds_percent, weights), each taken as by
    ornivel.boundary; prior= gives every tuple without weights that prior
    (an ornivel.Prior made for the tuple's n and limit, or a statement like
    "sample:2,120" made for each tuple). The result is a list of the boundaries, in the order
    of params, each the same array, bit for bit, that ornivel.boundary gives
    for the tuple.

    workers is the number of threads, by default one for each processor this
    process may run on. Each computation runs without the interpreter lock,
    so the threads run in parallel.

    Every tuple is checked before any computation starts; a bad one raises
    the TypeError or ValueError ornivel.boundary would raise, its message
    starting with params[i], the tuple at fault. A MemoryError, its message
    starting the same way, stops the batch once the calls under way end.

    Example
      >>> import ornivel
      >>> [len(b) for b in ornivel.boundaries([(10, 20, 5), (250, 2.8, 5, [1] * 251)])]
      [10, 250]
    """
    with _core.StandardFpEnvironment():
        return _boundaries(params, _worker_count(workers), prior)


def _boundaries(params, count, prior=None):
    calls = []
    for index, item in enumerate(params):
        try:
            if not isinstance(item, (tuple, list)) or len(item) not in (3, 4):
                raise TypeError("expected a tuple (n, limit_percent, odds_percent) or "
                                "(n, limit_percent, odds_percent, weights); got "
                                f"{type(item).__name__} {item!r}")
            arguments = _converted(*item, prior=prior) if prior is not None else _converted(*item)
            _core.check_boundary_inputs(*arguments)
        except (TypeError, ValueError) as error:
            kind = TypeError if isinstance(error, TypeError) else ValueError
            raise kind(f"params[{index}]: {error}") from None
        calls.append((index, arguments))
    if count == 1 or len(calls) < 2:
        return [_computed(call) for call in calls]
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=min(count, len(calls)))
    try:
        return list(pool.map(_computed, calls))
    finally:
        # After a failure, the calls not yet started are dropped.
        pool.shutdown(wait=True, cancel_futures=True)


def _computed(call):
    index, arguments = call
    try:
        return _core.boundary(*arguments)
    except MemoryError as error:
        raise MemoryError(f"params[{index}]: {error}") from None
