"""ornivel.plan and the Plan it returns."""

import numpy as np

from . import _arguments
from . import _boundary
from . import _core
from . import _progress


class Plan:
    """The characteristics of a sampling plan, with what they were computed for.

    Attributes
      n, limit_percent, odds_percent
                     the boundary's arguments (floats as given)
      split_count    c = floor(n * limit_percent / 100): K <= c is tolerable,
                     K > c the excess range
      sample_size    the largest number of draws
      weights        None for the uniform prior, else the prior weights as a
                     float64 array (a copy)
      table          a numpy structured array, one row per K in the order
                     asked for, with the fields marked_count (int64),
                     cross_probability and average_draws (float64)

    plan["cross_probability"], len(plan), iteration and numpy.asarray(plan)
    read the table. print(plan) shows it as `ornivel plan` does;
    plan.summary() says what the plan risks and costs; plan.plot() draws both
    curves against K with matplotlib; plan.to_pandas() gives a DataFrame.
    """

    __slots__ = ("n", "limit_percent", "odds_percent", "split_count", "sample_size", "weights",
                 "table")

    def __init__(self, n, limit_percent, odds_percent, split_count, sample_size, weights, table):
        self.n = n
        self.limit_percent = limit_percent
        self.odds_percent = odds_percent
        self.split_count = split_count
        self.sample_size = sample_size
        self.weights = weights
        self.table = table

    def __getitem__(self, key):
        return self.table[key]

    def __len__(self):
        return len(self.table)

    def __iter__(self):
        return iter(self.table)

    def __array__(self, dtype=None, copy=None):
        return self.table if dtype is None else self.table.astype(dtype)

    @property
    def prior(self):
        """'uniform', or 'weighted' when prior weights were given."""
        return "uniform" if self.weights is None else "weighted"

    def __repr__(self):
        return (f"Plan(n={self.n}, limit_percent={self.limit_percent!r}, "
                f"odds_percent={self.odds_percent!r}, sample_size={self.sample_size}, "
                f"prior={self.prior!r}, {len(self.table)} values of K)")

    def _header(self):
        c = self.split_count
        return (f"Population N = {self.n}, limit {self.limit_percent:g} %: split count c = {c} "
                f"(tolerable K <= {c}, excess K > {c})\n"
                f"Odds {self.odds_percent:g} %, {self.prior} prior; sampling stops at the "
                f"boundary or after n = {self.sample_size} draws\n")

    def __str__(self):
        lines = [self._header() + "  K  range      P(reached)    average draws"]
        width = max(3, len(str(self.n)))
        for row in self.table:
            k = int(row["marked_count"])
            kind = "tolerable" if k <= self.split_count else "excess"
            lines.append(f"{k:>{width}}  {kind:<9}  {row['cross_probability']:<12.6g}  "
                         f"{row['average_draws']:.6g}")
        return "\n".join(lines)

    def summary(self):
        """What the plan risks and what it costs, in a few lines of text."""
        counts = self.table["marked_count"]
        probability = self.table["cross_probability"]
        draws = self.table["average_draws"]
        tolerable = counts <= self.split_count
        lines = [self._header().rstrip("\n"), f"{len(self.table)} values of K, "
                 f"from {counts.min()} to {counts.max()}"]
        if tolerable.any():
            worst = int(np.argmax(np.where(tolerable, probability, -1.0)))
            lines.append(f"Tolerable K: the boundary is reached with probability at most "
                         f"{probability[worst]:.6g} (K = {counts[worst]})")
        if (~tolerable).any():
            worst = int(np.argmin(np.where(~tolerable, probability, 2.0)))
            lines.append(f"Excess K: the boundary is reached with probability at least "
                         f"{probability[worst]:.6g} (K = {counts[worst]})")
        most = int(np.argmax(draws))
        lines.append(f"Average draws: at most {draws[most]:.6g} (K = {counts[most]}), "
                     f"of n = {self.sample_size}")
        return "\n".join(lines)

    def to_pandas(self):
        """The table as a pandas DataFrame (pandas must be installed)."""
        import pandas
        return pandas.DataFrame(self.table)

    def plot(self, ax=None):
        """Both curves against K on ax (a new figure's axes by default), c marked.

        The probability of reaching the boundary is drawn on the left axis,
        the average number of draws on a second axis on the right. Needs
        matplotlib; returns the two axes.
        """
        try:
            import matplotlib.pyplot as plt
        except ImportError:
            raise ImportError("Plan.plot needs matplotlib, which is not installed "
                              "(Debian: apt-get install python3-matplotlib)") from None
        if ax is None:
            ax = plt.figure().add_subplot()
        counts = self.table["marked_count"]
        order = np.argsort(counts, kind="stable")
        ax.plot(counts[order], self.table["cross_probability"][order], marker=".",
                color="tab:blue", label="P(boundary reached)")
        ax.set_xlabel("marked items in the population, K")
        ax.set_ylabel("probability that the boundary is reached")
        ax.set_ylim(-0.02, 1.02)
        ax.axvline(self.split_count, color="grey", linestyle="--", linewidth=1)
        ax.annotate(f"c = {self.split_count}", (self.split_count, 0.5), xytext=(4, 0),
                    textcoords="offset points", color="grey")
        draws_ax = ax.twinx()
        draws_ax.plot(counts[order], self.table["average_draws"][order], marker=".",
                      color="tab:orange", label="average draws")
        draws_ax.set_ylabel("average number of items drawn")
        draws_ax.set_ylim(0, self.sample_size * 1.02)
        ax.set_title(f"N = {self.n}, limit {self.limit_percent:g} %, odds "
                     f"{self.odds_percent:g} %, n = {self.sample_size}")
        return ax, draws_ax


def plan(n, limit_percent, odds_percent, weights=None, *, prior=None, sample_size=None, k=None,
         k_grid=None, workers=None, progress=None):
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
                     Without k or k_grid: every K for n up to 100, else
                     about 100 values dense around the split count c, where
                     the curves turn (61 from 0 to 4(c+1), at least 40; 41
                     from there to n; c and c+1), as `ornivel plan` does.
      workers        the number of threads the values of K are shared among,
                     by default one for each processor this process may run
                     on. The results do not depend on it.
      progress       as for ornivel.boundary: None, True (a tqdm bar) or a
                     function of the fraction done (the boundary's walk, then
                     the K), called from the calling thread.

    Returns
      A Plan: n, limit_percent, odds_percent, split_count, sample_size and
      weights as used, and its table, a new one-dimensional numpy structured
      array with one row for each K, in the order asked for, and the fields
        marked_count       K (int64)
        cross_probability  the probability that the boundary is reached, in
                           [0, 1] (float64)
        average_draws      the expected number of items drawn, in
                           [1, sample_size] (float64)
      p["cross_probability"] reads a field of the table; print(p) shows it,
      p.summary() sums it up, p.plot() draws it (with matplotlib).

    Raises
      TypeError    as ornivel.boundary; sample_size, k_grid or workers not an
                   int; k not a sequence of ints.
      ValueError   as ornivel.boundary; sample_size outside 1..n, a K outside
                   0..n, no K at all, k_grid below 2, both k and k_grid,
                   workers below 1.
      MemoryError  the boundary, its posterior table or the result cannot be
                   allocated.
      KeyboardInterrupt  Ctrl-C (SIGINT) during the call, which ends within
                   a fraction of a second.
      ImportError  progress=True without tqdm installed.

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
        draws = _arguments.sample_size(sample_size)
        arguments = (n, limit_percent, odds_percent, weights, draws,
                     _arguments.marked_counts(k, n), _arguments.grid_count(k_grid),
                     _boundary._worker_count(workers))
        with _progress.reporter(progress) as report:
            table = _core.plan(*arguments, report)
        # The arguments passed the extension's checks: the split count is
        # the floor of the product it forms.
        split_count = _core.split_count(n, limit_percent)
        _boundary.warn_about_prior((n, limit_percent, odds_percent, weights))
    return Plan(n, limit_percent, odds_percent, split_count, n if draws is None else draws,
                weights, table)
