"""ornivel.plan."""

from . import _arguments
from . import _boundary
from . import _core


def plan(n, limit_percent, odds_percent, weights=None, *, prior=None, sample_size=None, k=None,
         k_grid=None, workers=None):
    """Characteristics of the sampling plan a boundary makes.

    p = plan(n, limit_percent, odds_percent)
    p = plan(n, limit_percent, odds_percent, weights, sample_size=m, k=[...], workers=w)

    The boundary of n, limit_percent, odds_percent and weights (see
    ornivel.boundary) is a sampling plan: items are drawn one at a time,
    without putting them back, until the marked count among the draws
    reaches the boundary, or until sample_size items are drawn. For a
    population that truly holds K marked items, plan gives
      the probability that the boundary is reached within sample_size draws
      (the operating characteristic), and
      the average number of items drawn: the draw that reaches the boundary,
      or sample_size when none does (the average sample number).
    Both are exact up to double rounding (relative error near 1e-15),
    computed by a forward recursion over the draws and marked counts not
    yet at the boundary; the results are the same bits as those of
    `ornivel plan` on the command line.

    Arguments
      n, limit_percent, odds_percent, weights, prior
                     as for ornivel.boundary.
      sample_size    sampling ends after this many draws at the latest: an
                     int from 1 to n; None (the default) for n.
      k              the values of K, in the order wanted: a sequence of ints
                     from 0 to n (a list, a range, a numpy integer array).
      k_grid         instead of k, this many values of K spread evenly from 0
                     to n, rounded to whole numbers, halves up (every K when
                     k_grid > n): an int of at least 2.
                     Without k or k_grid: every K from 0 to n. The cost grows
                     with the number of K; for a large n a grid of 101 draws
                     the curves well.
      workers        the number of threads the values of K are shared among,
                     by default one for each processor this process may run
                     on. The results do not depend on it.

    Returns
      A new one-dimensional numpy structured array with one row for each K,
      in the order asked for, and the fields
        marked_count       K (int64)
        cross_probability  the probability that the boundary is reached, in
                           [0, 1] (float64)
        average_draws      the expected number of items drawn, in
                           [1, sample_size] (float64)

    Raises
      TypeError    as ornivel.boundary; sample_size, k_grid or workers not an
                   int; k not a sequence of ints.
      ValueError   as ornivel.boundary; sample_size outside 1..n, a K outside
                   0..n, no K at all, k_grid below 2, both k and k_grid,
                   workers below 1.
      MemoryError  the boundary, its posterior table or the result cannot be
                   allocated.

    The boundary and the plan are computed without the interpreter lock, so
    other Python threads run meanwhile. The caller's floating-point state is
    left as it was.

    Example: 10 items, limit 20 % (c = 2), odds 5 %, at most 6 draws
      >>> import ornivel
      >>> p = ornivel.plan(10, 20, 5, sample_size=6, k=[0, 2, 3, 10])
      >>> p["marked_count"].tolist()
      [0, 2, 3, 10]
      >>> [round(x, 6) for x in p["cross_probability"]]
      [0.0, 0.022222, 0.2, 1.0]
      >>> p["average_draws"][-1]
      2.0
    """
    with _core.StandardFpEnvironment():
        n, limit_percent, odds_percent, weights = _boundary._converted(
            n, limit_percent, odds_percent, weights, prior)
        return _core.plan(n, limit_percent, odds_percent, weights,
                          _arguments.sample_size(sample_size), _arguments.marked_counts(k, n),
                          _arguments.grid_count(k_grid), _boundary._worker_count(workers))
