"""ornivel.boundaries and calls from several threads: the same bits as
serial calls, in input order; the computation runs without the interpreter
lock."""

import threading

import numpy as np
import pytest

import ornivel
from lock_release import other_thread_ran_during
from model_vectors import VECTORS, bits


def _mixed_params():
    params = [tuple(p.values[:3]) if p.values[3] is None else tuple(p.values[:4])
              for p in VECTORS]
    rng = np.random.default_rng(20261224)
    for index in range(24):
        n = int(rng.integers(1, 1500))
        limit = float(rng.uniform(-100.0 / n, 100.0))
        odds = float(rng.choice([5.0, 50.0, 100.0, 0.0, -1.0, np.nan, rng.uniform(0, 200)]))
        if index % 3 == 0:
            weights = rng.integers(0, 5, n + 1).astype(np.int16)
            params.append((n, limit, odds, weights))
        else:
            params.append((n, limit, odds))
    return params


PARAMS = _mixed_params()


@pytest.fixture(scope="module")
def serial():
    return [bits(ornivel.boundary(*p)) for p in PARAMS]


@pytest.mark.parametrize("workers", [None, 1, 3, 64])
def test_batch_equals_serial_calls_in_input_order(serial, workers):
    results = ornivel.boundaries(PARAMS, workers=workers)
    assert isinstance(results, list) and len(results) == len(PARAMS)
    assert all(r.dtype == np.float64 and r.shape == (p[0],) for r, p in zip(results, PARAMS))
    assert [bits(r) for r in results] == serial


def test_batch_takes_any_iterable_and_lists():
    params = [(10, 20, 5), [10, 20, 50], (10, 30, 5, [1] * 11)]
    expected = [bits(ornivel.boundary(*p)) for p in params]
    assert [bits(r) for r in ornivel.boundaries(iter(params), workers=2)] == expected
    assert ornivel.boundaries([]) == []


def test_threads_calling_boundary_get_serial_results(serial):
    results = [None] * len(PARAMS)

    def work(first):
        for index in range(first, len(PARAMS), 4):
            results[index] = bits(ornivel.boundary(*PARAMS[index]))

    threads = [threading.Thread(target=work, args=(first,)) for first in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == serial


@pytest.mark.parametrize("params, error, words", [
    ([(10, 20, 5), (10, 200, 5)], ValueError, "params[1]: limit_percent: expected a percentage"),
    ([(10, 20, 5), (10, 20, 5), (0, 20, 5)], ValueError, "params[2]: n: expected a population"),
    ([(10.5, 20, 5)], TypeError, "params[0]: n: expected the population size as an int"),
    ([(10, 20, 5, [1] * 3)], ValueError, "params[0]: weights: expected n+1 = 11"),
    ([(10, 20)], TypeError, "params[0]: expected a tuple (n, limit_percent, odds_percent)"),
    ([(10, 20, 5, None, 1)], TypeError, "params[0]: expected a tuple"),
    ([10], TypeError, "params[0]: expected a tuple"),
])
def test_batch_names_the_tuple_at_fault(params, error, words):
    with pytest.raises(error) as raised:
        ornivel.boundaries(params)
    assert str(raised.value).startswith(words)


@pytest.mark.parametrize("workers, error", [(0, ValueError), (-2, ValueError),
                                            ("4", TypeError), (2.0, TypeError),
                                            (True, TypeError)])
def test_batch_refuses_bad_worker_counts(workers, error):
    with pytest.raises(error) as raised:
        ornivel.boundaries([(10, 20, 5)], workers=workers)
    assert str(raised.value).startswith("workers: expected")


def test_walk_runs_without_the_interpreter_lock():
    # While a large boundary is walked, another thread keeps running Python
    # code.
    assert other_thread_ran_during(lambda progress: ornivel.boundary(1_000_000, 5, 5,
                                                                     progress=progress))
