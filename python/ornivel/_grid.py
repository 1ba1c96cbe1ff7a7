"""ornivel.grid: tables of boundaries and plan characteristics, on this
machine's threads or as tasks on a Dask cluster."""

import concurrent.futures
import dataclasses
import math
import numbers
import uuid

import numpy as np

from . import _arguments
from . import _boundary
from . import _core
from . import _prior

# The error identifiers of a row that could not be computed; the same names
# as the R package's condition classes.
_INEXACT = "ornivel_inexact_value"
_IDENTIFIERS_BY_ARGUMENT = {
    "n": "ornivel_invalid_population_size",
    "limit_percent": "ornivel_split_count_out_of_range",
    "weights": "ornivel_too_few_weights",
    "prior": "ornivel_invalid_prior",
    "sample_size": "ornivel_sample_size_out_of_range",
    "k_grid": "ornivel_grid_count_out_of_range",
}


@dataclasses.dataclass(frozen=True)
class Combination:
    """One row of a grid as given: n, the percentages, the prior (None for
    the uniform prior, a sequence of n+1 weights, or a prior statement string) and
    the largest sample size of the plan (None for n)."""
    n: object
    limit_percent: object
    odds_percent: object
    prior: object = None
    sample_size: object = None


def error_identifier(error):
    """The identifier of the fault a TypeError, ValueError or MemoryError of
    ornivel's reports, from the argument its message starts with."""
    if isinstance(error, MemoryError):
        return "ornivel_out_of_memory"
    if isinstance(error, _PriorError):
        return "ornivel_invalid_prior"
    if isinstance(error, TypeError):
        return "ornivel_invalid_input_type"
    message = str(error)
    if "a double holds exactly" in message:
        return _INEXACT
    argument = message.split(":", 1)[0]
    if argument == "weights" and "expected n+1" not in message:
        return "ornivel_invalid_input_length"
    return _IDENTIFIERS_BY_ARGUMENT.get(argument, "ornivel_invalid_input")


class _PriorError(ValueError):
    """A prior of a row that cannot be made for its n and limit."""


def _row_weights(prior, n, limit_percent):
    """The weights of a row's prior: None for the uniform prior, the weights
    as given, or those of a prior statement (an ornivel.Prior or a str like
    "sample:2,120") made for the row's n and limit."""
    if prior is None or not isinstance(prior, (str, _prior.Prior)):
        return _arguments.prior_weights(prior)
    try:
        weights = _prior.prior_weights(prior, None, n, limit_percent)
    except (TypeError, ValueError) as error:
        raise _PriorError(str(error)) from None
    return _arguments.prior_weights(weights)


def steps(values):
    """The sample sizes (from 1) where each value of a boundary starts, and
    the values: b[i-1] = values[j] for starts[j] <= i < starts[j+1]. Values
    are compared by their bits, so NaN runs and -0 count as values too."""
    values = np.ascontiguousarray(values, dtype=np.float64)
    if values.size == 0:
        return np.zeros(0, dtype=np.int64), values.copy()
    patterns = values.view(np.uint64)
    starts = np.concatenate(([0], np.flatnonzero(patterns[1:] != patterns[:-1]) + 1))
    return (starts + 1).astype(np.int64), values[starts]


def computed_row(combination, k_grid, full_boundary, plan_threads):
    """The result fields of one combination: a dict, with the error's
    identifier and message in place of the results when its inputs are bad.
    Runs on the thread or the Dask worker it is given to."""
    try:
        with _core.StandardFpEnvironment():
            n, limit_percent, odds_percent, _ = _boundary._converted(
                combination.n, combination.limit_percent, combination.odds_percent)
            # n and the split count first, so that a prior is made only for
            # a row that can have one.
            _core.check_boundary_inputs(n, limit_percent, odds_percent, None)
            weights = _row_weights(combination.prior, n, limit_percent)
            if k_grid is None:
                boundary = _core.boundary(n, limit_percent, odds_percent, weights)
                plan = None
            else:
                boundary, plan = _core.plan_with_boundary(
                    n, limit_percent, odds_percent, weights,
                    _arguments.sample_size(combination.sample_size), None,
                    _arguments.grid_count(k_grid), plan_threads)
            starts, values = steps(boundary)
    except (TypeError, ValueError, MemoryError) as error:
        return {"error": error_identifier(error), "message": str(error)}
    row = {"split_count": int(boundary[-1]) - 1 if math.isfinite(boundary[-1]) else None,
           "step_starts": starts, "step_values": values}
    if full_boundary:
        row["boundary"] = boundary
    if plan is not None:
        row["marked_count"] = plan["marked_count"].copy()
        row["cross_probability"] = plan["cross_probability"].copy()
        row["average_draws"] = plan["average_draws"].copy()
    row["error"] = None
    row["message"] = None
    return row


def _is_real(value):
    return isinstance(value, numbers.Real) and not isinstance(value, (bool, np.bool_))


def _listed(values, name):
    if isinstance(values, (str, bytes)) or not hasattr(values, "__iter__"):
        return [values]
    listed = list(values)
    if not listed:
        raise ValueError(f"{name}: expected at least one value; got none")
    return listed


def _prior_list(priors):
    if priors is None:
        return [None]
    if isinstance(priors, str):
        return [priors]
    if isinstance(priors, np.ndarray) and priors.ndim == 1 and priors.dtype.kind != "O":
        raise TypeError("priors: expected a list of priors; to use one set of weights for "
                        "every row, give priors=[weights]")
    listed = list(priors)
    if not listed:
        raise ValueError("priors: expected at least one prior; got none (None is the uniform one)")
    if all(_is_real(item) for item in listed):
        raise TypeError("priors: expected a list of priors (None, a prior statement string, or "
                        "n+1 weights each); got a list of numbers: to use one set of weights "
                        "for every row, give priors=[weights]")
    return listed


def _table_rows(table):
    """The rows of an explicit table: a pandas DataFrame with the columns n,
    limit_percent, odds_percent and optionally prior and sample_size, or an
    iterable of tuples (n, limit_percent, odds_percent[, prior[, sample_size]])."""
    if hasattr(table, "columns") and hasattr(table, "itertuples"):
        missing = [c for c in ("n", "limit_percent", "odds_percent") if c not in table.columns]
        if missing:
            raise ValueError(f"populations: a table of rows needs the columns n, limit_percent, "
                             f"odds_percent (and may have prior, sample_size); missing "
                             f"{', '.join(missing)}")
        extra = [c for c in table.columns
                 if c not in ("n", "limit_percent", "odds_percent", "prior", "sample_size")]
        if extra:
            raise ValueError(f"populations: unknown columns {', '.join(map(str, extra))} "
                             "(expected n, limit_percent, odds_percent, prior, sample_size)")
        records = table.to_dict("records")
        if "sample_size" in table.columns and table["sample_size"].dtype.kind == "f":
            # pandas holds a column of whole numbers with gaps as floats.
            for record in records:
                size = record["sample_size"]
                if math.isfinite(size) and float(size).is_integer():
                    record["sample_size"] = int(size)
        return [Combination(r["n"], r["limit_percent"], r["odds_percent"],
                            _missing_as_none(r.get("prior")), _missing_as_none(r.get("sample_size")))
                for r in records]
    rows = []
    for index, item in enumerate(table):
        if isinstance(item, Combination):
            rows.append(item)
        elif isinstance(item, (tuple, list)) and 3 <= len(item) <= 5:
            rows.append(Combination(*item))
        else:
            raise TypeError(f"populations[{index}]: expected a tuple (n, limit_percent, "
                            "odds_percent[, prior[, sample_size]]) in a table of rows; got "
                            f"{type(item).__name__} {item!r}")
    return rows


def _missing_as_none(value):
    # pandas fills the gaps of a column with NaN or NA.
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return None
    try:
        import pandas
        if value is pandas.NA:
            return None
    except ImportError:
        pass
    return value


def combinations(populations, limit_percents=None, odds_percents=None, priors=None,
                 sample_size=None):
    """The rows of a grid in input order: the product of the lists (n
    slowest, then limit, odds and prior), or the rows of an explicit table
    when only populations is given."""
    if limit_percents is None and odds_percents is None:
        if priors is not None or sample_size is not None:
            raise TypeError("priors and sample_size: with a table of rows, give them as its "
                            "columns (prior, sample_size)")
        return _table_rows(populations)
    if limit_percents is None or odds_percents is None:
        raise TypeError("limit_percents and odds_percents: give both, or neither for a table "
                        "of rows in populations")
    return [Combination(n, limit, odds, prior, sample_size)
            for n in _listed(populations, "populations")
            for limit in _listed(limit_percents, "limit_percents")
            for odds in _listed(odds_percents, "odds_percents")
            for prior in _prior_list(priors)]


def _checked_options(k_grid, rows):
    if k_grid is not None:
        # The same count for every row: refused here rather than in each row.
        if _arguments.grid_count(k_grid) < 2:
            raise ValueError("k_grid: expected the number of values of K, a whole number of at "
                             f"least 2; got {k_grid!r}")
    elif any(row.sample_size is not None for row in rows):
        raise ValueError("sample_size: a plan's largest sample size needs k_grid, the number "
                         "of values of K to compute the plan's characteristics at")


def _dask_client(client):
    """(client, whether we made it) for a Client, or a scheduler address."""
    if isinstance(client, str):
        try:
            import distributed
        except ImportError:
            raise ImportError("client: running a grid on a Dask cluster needs the package "
                              "distributed (Debian python3-distributed)") from None
        try:
            return distributed.Client(client), True
        except (OSError, TimeoutError) as error:
            raise ConnectionError(f"client: cannot reach a Dask scheduler at {client}: "
                                  f"{error}") from None
    if hasattr(client, "submit") and hasattr(client, "scheduler"):
        return client, False
    raise TypeError("client: expected None (this machine's threads), a dask.distributed.Client "
                    f"or a scheduler address such as 'tcp://10.0.0.5:8786'; got "
                    f"{type(client).__name__} {client!r}")


def run(rows, indices, k_grid, full_boundary, client, workers):
    """Computes rows[i] for every i of indices and yields (i, result fields)
    as each finishes, in whatever order they finish."""
    indices = list(indices)
    if not indices:
        return
    if client is None:
        yield from _run_on_threads(rows, indices, k_grid, full_boundary, workers)
        return
    dask_client, owned = _dask_client(client)
    try:
        yield from _run_on_dask(dask_client, rows, indices, k_grid, full_boundary)
    finally:
        if owned:
            dask_client.close()


def _run_on_threads(rows, indices, k_grid, full_boundary, workers):
    count = min(_boundary._worker_count(workers), len(indices))
    # The plan's values of K go to threads of their own when there are fewer
    # rows than processors; the numbers do not depend on it.
    plan_threads = max(1, _boundary._worker_count(workers) // count)
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=count)
    try:
        futures = {pool.submit(computed_row, rows[i], k_grid, full_boundary, plan_threads): i
                   for i in indices}
        for future in concurrent.futures.as_completed(futures):
            yield futures[future], future.result()
    finally:
        pool.shutdown(wait=True, cancel_futures=True)


# The engine's own cost is about a millisecond or more per task, so rows
# that take less go to the cluster a few together: consecutive rows up to
# about this many seconds of computation, while there are still several
# tasks for each of the cluster's threads.
_TASK_SECONDS = 0.1
_TASKS_PER_THREAD = 8


def _estimated_seconds(row, k_grid):
    """A rough time for one row on one core: the boundary's walk grows as
    n^1.5, the plan's recursion as the number of K times n."""
    n = row.n if isinstance(row.n, numbers.Integral) and row.n > 0 else 1
    seconds = 5e-8 * float(n) ** 1.5
    if k_grid is not None and isinstance(k_grid, numbers.Integral):
        seconds += 4e-8 * min(k_grid, n + 1) * float(n)
    return seconds


def batches(rows, indices, k_grid, threads):
    """indices in order, cut into runs that make tasks of about
    _TASK_SECONDS each, at most len(indices) / (threads * _TASKS_PER_THREAD)
    rows long so that every thread gets work."""
    longest = max(1, -(-len(indices) // (max(threads, 1) * _TASKS_PER_THREAD)))
    batch, seconds = [], 0.0
    for index in indices:
        batch.append(index)
        seconds += _estimated_seconds(rows[index], k_grid)
        if seconds >= _TASK_SECONDS or len(batch) >= longest:
            yield batch
            batch, seconds = [], 0.0
    if batch:
        yield batch


def computed_rows(batch, k_grid, full_boundary, plan_threads):
    """[(index, result fields)] for a batch [(index, combination)]: one task."""
    return [(index, computed_row(combination, k_grid, full_boundary, plan_threads))
            for index, combination in batch]


def _run_on_dask(client, rows, indices, k_grid, full_boundary):
    import distributed

    run_id = uuid.uuid4().hex[:12]
    threads = sum(worker.get("nthreads", 1)
                  for worker in client.scheduler_info().get("workers", {}).values())
    # One thread for each task's plan: the cluster's workers already keep
    # every core busy with tasks.
    futures = [client.submit(computed_rows, [(i, rows[i]) for i in batch], k_grid,
                             full_boundary, 1, key=f"ornivel-grid-{run_id}-{batch[0]}",
                             pure=False)
               for batch in batches(rows, indices, k_grid, threads)]
    try:
        # The results of the tasks finished so far, fetched in one call
        # (as_completed's own with_results fetches each by itself, and can
        # hang doing so).
        for finished in distributed.as_completed(futures).batches():
            for rows_done in client.gather(finished):
                yield from rows_done
    finally:
        client.cancel(futures)


def _column(results, field):
    return [result.get(field) for result in results]


def _prior_label(prior):
    if prior is None:
        return "uniform"
    return prior.statement if isinstance(prior, _prior.Prior) else prior


def grid(populations, limit_percents=None, odds_percents=None, priors=None, *, sample_size=None,
         k_grid=None, full_boundary=False, client=None, workers=None):
    """A table of boundaries, and of their plans' characteristics, computed
    once for every combination of the inputs, on this machine's cores or on
    a Dask cluster.

    t = grid(populations, limit_percents, odds_percents)
    t = grid(populations, limit_percents, odds_percents, priors, sample_size=m, k_grid=101)
    t = grid(rows)                                       # an explicit table of rows
    t = grid(..., client="tcp://scheduler:8786")         # on a Dask cluster

    Arguments
      populations, limit_percents, odds_percents
                     lists of the values of n, limit_percent and odds_percent
                     (see ornivel.boundary); a single value counts as a list
                     of one. The grid is their product, with priors.
      priors         None for the uniform prior only, or a list of priors,
                     each None (uniform), n+1 prior weights (as the weights
                     of ornivel.boundary), a prior statement such as
                     "sample:2,120" (as prior= takes it, made for each row's
                     n and limit), or an ornivel.Prior (for its own n and
                     limit).
      rows           given alone in place of populations: a pandas DataFrame
                     with the columns n, limit_percent, odds_percent and
                     optionally prior and sample_size, or a list of tuples
                     (n, limit_percent, odds_percent[, prior[, sample_size]]).
      sample_size    the plan's largest sample size (as for ornivel.plan),
                     None for n; needs k_grid.
      k_grid         compute each boundary's plan characteristics at this many
                     values of K spread evenly from 0 to n (as for
                     ornivel.plan); None for the boundaries only.
      full_boundary  also give every boundary as its full vector of n values.
      client         None: threads of this process, each running the GIL-free
                     computation; a dask.distributed.Client, or the address
                     of a Dask scheduler: one task per row on that cluster,
                     whose workers have ornivel installed. The numbers are
                     the same, bit for bit, either way.
      workers        with client=None, the number of threads (default: one
                     for each processor this process may run on).

    Returns
      A pandas DataFrame with one row per combination, in input order (the
      product with n varying slowest, then limit, odds and prior), whatever
      order the tasks finish in. Columns: n, limit_percent, odds_percent,
      prior ("uniform", the statement, or the weights as given), sample_size and k_grid (with
      k_grid), split_count (c), step_starts and step_values (the boundary as
      its steps: b[i-1] = step_values[j] for step_starts[j] <= i <
      step_starts[j+1], numpy arrays whose length is the number of steps, at
      any n), boundary (with full_boundary), marked_count, cross_probability
      and average_draws (with k_grid: arrays, one element for each K, as the
      fields of ornivel.plan), and error and message: for a row whose inputs
      are refused, the fault's identifier (such as
      "ornivel_split_count_out_of_range") and the message ornivel.boundary or
      ornivel.plan would raise, with the results empty; None otherwise.

    Raises
      TypeError, ValueError  the lists or the options themselves are unusable
                             (a bad row gives an error row instead).
      whatever the cluster raises when it cannot run the tasks; a worker
      that dies has its tasks run again on another.
    """
    import pandas

    rows = combinations(populations, limit_percents, odds_percents, priors, sample_size)
    _checked_options(k_grid, rows)
    if isinstance(full_boundary, (bool, np.bool_)) is False:
        raise TypeError(f"full_boundary: expected True or False; got {full_boundary!r}")
    if client is None:
        _boundary._worker_count(workers)
    elif workers is not None:
        raise ValueError("workers: counts the threads of this machine; with a client, the "
                         "cluster's workers run the tasks")
    results = [None] * len(rows)
    for index, fields in run(rows, range(len(rows)), k_grid, bool(full_boundary), client,
                             workers):
        results[index] = fields

    columns = {
        "n": [row.n for row in rows],
        "limit_percent": [row.limit_percent for row in rows],
        "odds_percent": [row.odds_percent for row in rows],
        "prior": [_prior_label(row.prior) for row in rows],
    }
    if k_grid is not None:
        columns["sample_size"] = [row.sample_size if row.sample_size is not None else row.n
                                  for row in rows]
        columns["k_grid"] = [k_grid] * len(rows)
    columns["split_count"] = pandas.array(_column(results, "split_count"), dtype="Int64")
    fields = ["step_starts", "step_values"]
    if full_boundary:
        fields.append("boundary")
    if k_grid is not None:
        fields += ["marked_count", "cross_probability", "average_draws"]
    for field in fields + ["error", "message"]:
        columns[field] = _column(results, field)
    return pandas.DataFrame(columns)

