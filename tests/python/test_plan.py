"""ornivel.plan: the command-line tool's numbers bit for bit, the values of
K asked for, the refusals, threads, the caller's floating-point state."""

import os
import subprocess

import numpy as np
import pytest

import ornivel
from lock_release import other_thread_ran_during
from model_vectors import bits
from test_boundary import FloatingPointState, _run_limited

FIELDS = ["marked_count", "cross_probability", "average_draws"]
WEIGHTS_60 = np.random.default_rng(14).choice([0.0, 0.5, 1.0, 3.0, 1e-200], 61).tolist()

# n, limit, odds, weights, the keywords of ornivel.plan, the tool's options
AGREEMENT_CASES = {
    "uniform, every K": (10, 20, 5, None, {}, ["--k", "0:10"]),
    "weighted, every K": (10, 30, 5, [0, 3, 1, 0, 2, 1, 0, 4, 1, 2, 1], {}, ["--k", "0:10"]),
    "n < N, a list of K": (250, 2.8, 5, None, {"sample_size": 100, "k": [0, 4, 7, 8, 12, 16, 25, 50]},
                           ["--sample-size", "100", "--k", "0,4,7,8,12,16,25,50"]),
    "a grid": (1000, 3.3, 5, None, {"k_grid": 11}, ["--k-grid", "11"]),
    "weighted, n < N, a grid": (60, 10, 20, WEIGHTS_60, {"sample_size": 30, "k_grid": 7},
                                ["--sample-size", "30", "--k-grid", "7"]),
    "NaN odds, K unsorted and repeated": (40, 25, float("nan"), None, {"k": [40, 0, 11, 11]},
                                          ["--k", "40,0,11,11"]),
}


def _tool_plan(tool, n, limit, odds, weights, options):
    command = [tool, "plan", "--format", "csv", *options]
    if weights is not None:
        command += ["--weights", "-"]
    command += ["--", str(n), repr(float(limit)), repr(float(odds))]
    stdin = " ".join(repr(float(w)) for w in weights) if weights is not None else ""
    run = subprocess.run(command, input=stdin, capture_output=True, text=True, check=True)
    lines = run.stdout.splitlines()
    assert lines[0] == ",".join(FIELDS)
    rows = [line.split(",") for line in lines[1:]]
    return [int(row[0]) for row in rows], [[float(value) for value in row[1:]] for row in rows]


@pytest.mark.parametrize("n, limit, odds, weights, keywords, options", AGREEMENT_CASES.values(),
                         ids=AGREEMENT_CASES.keys())
def test_same_bits_as_the_command_line_tool(n, limit, odds, weights, keywords, options):
    tool = os.environ.get("ORNIVEL_TOOL")
    if not tool:
        pytest.skip("ORNIVEL_TOOL (the command-line tool) not given")
    result = ornivel.plan(n, limit, odds, weights, **keywords).table
    assert isinstance(result, np.ndarray) and result.ndim == 1
    assert list(result.dtype.names) == FIELDS
    assert result.dtype["marked_count"] == np.int64
    counts, values = _tool_plan(tool, n, limit, odds, weights, options)
    assert result["marked_count"].tolist() == counts
    assert bits(result["cross_probability"]) == bits([v[0] for v in values])
    assert bits(result["average_draws"]) == bits([v[1] for v in values])


def test_k_takes_any_integer_sequence():
    every = ornivel.plan(12, 25, 5).table
    assert every["marked_count"].tolist() == list(range(13))
    picked = every[[3, 0, 12]]
    for k in [[3, 0, 12], (3, 0, 12), np.array([3, 0, 12], dtype=np.uint8),
              np.array([3, 0, 12], dtype=">i8"), [np.int16(3), 0, np.uint64(12)]]:
        assert bits(ornivel.plan(12, 25, 5, k=k).table.view(np.uint64)) == \
            bits(picked.view(np.uint64))
    assert ornivel.plan(12, 25, 5, k=range(3, 6))["marked_count"].tolist() == [3, 4, 5]
    # A grid of more points than there are K is every K.
    assert bits(ornivel.plan(12, 25, 5, k_grid=50).table.view(np.uint64)) == \
        bits(every.view(np.uint64))


@pytest.mark.parametrize("n, limit, sample_size", [(12, 25, None), (100, 5, None),
                                                   (101, 5, 50), (12000, 3, 300)])
def test_default_k_is_the_command_line_tools(n, limit, sample_size):
    tool = os.environ.get("ORNIVEL_TOOL")
    if not tool:
        pytest.skip("ORNIVEL_TOOL (the command-line tool) not given")
    options = [] if sample_size is None else ["--sample-size", str(sample_size)]
    counts, _ = _tool_plan(tool, n, limit, 5, None, options)
    plan = ornivel.plan(n, limit, 5, sample_size=sample_size)
    assert plan["marked_count"].tolist() == counts
    if n > 100:
        c = plan.split_count
        assert len(counts) <= 104 and c in counts and c + 1 in counts
        # Dense where the curve turns: a good share of the values lie in 0..2c+1.
        assert sum(k <= 2 * c + 1 for k in counts) >= min(25, 2 * c + 2)


def test_plan_carries_its_arguments_and_shows_itself():
    weights = [0, 3, 1, 0, 2, 1, 0, 4, 1, 2, 1]
    plan = ornivel.plan(10, 30, 5, weights, sample_size=6, k=[0, 3, 4, 10])
    assert isinstance(plan, ornivel.Plan)
    assert (plan.n, plan.limit_percent, plan.odds_percent, plan.split_count,
            plan.sample_size, plan.prior) == (10, 30.0, 5.0, 3, 6, "weighted")
    assert plan.weights.tolist() == [float(w) for w in weights]
    assert len(plan) == 4 and np.asarray(plan) is plan.table
    assert ornivel.plan(10, 30, 5).prior == "uniform" and ornivel.plan(10, 30, 5).weights is None
    assert repr(plan) == ("Plan(n=10, limit_percent=30.0, odds_percent=5.0, sample_size=6, "
                          "prior='weighted', 4 values of K)")
    lines = str(plan).splitlines()
    assert lines[0].startswith("Population N = 10, limit 30 %: split count c = 3")
    assert lines[3].split()[:2] == ["0", "tolerable"] and lines[5].split()[:2] == ["4", "excess"]
    summary = plan.summary()
    assert "Tolerable K: the boundary is reached with probability at most" in summary
    assert "Excess K: the boundary is reached with probability at least" in summary
    assert "of n = 6" in summary


def test_plot_draws_both_curves_or_says_what_it_needs():
    plan = ornivel.plan(250, 2.8, 5, sample_size=100, k_grid=26)
    try:
        import matplotlib
    except ImportError:
        with pytest.raises(ImportError, match="Plan.plot needs matplotlib"):
            plan.plot()
        return
    matplotlib.use("Agg")
    probability_ax, draws_ax = plan.plot()
    (curve,) = [line for line in probability_ax.get_lines() if line.get_marker() == "."]
    assert curve.get_xdata().tolist() == plan["marked_count"].tolist()
    assert curve.get_ydata().tolist() == plan["cross_probability"].tolist()
    assert draws_ax.get_lines()[0].get_ydata().tolist() == plan["average_draws"].tolist()


def test_the_number_of_threads_does_not_change_a_bit():
    arguments = (400, 5, 5, [1.0] * 200 + [2.0] * 201)
    serial = ornivel.plan(*arguments, sample_size=300, k_grid=41, workers=1).table
    for workers in [2, 5, 64, None]:
        result = ornivel.plan(*arguments, sample_size=300, k_grid=41, workers=workers).table
        assert bits(result.view(np.uint64)) == bits(serial.view(np.uint64)), workers


N_IS = "from 1 to n = 10; got"
REFUSALS = [
    # keywords, exception, words the message must hold
    ({"sample_size": 0}, ValueError,
     "sample_size: expected the largest number of draws, a whole number from 1 to n = 10; got 0"),
    ({"sample_size": 11}, ValueError, f"{N_IS} 11"),
    ({"sample_size": 2**80}, ValueError, f"{N_IS} {2**80}"),
    ({"sample_size": 5.0}, TypeError,
     "sample_size: expected the largest number of draws as an int or None; got float 5.0"),
    ({"sample_size": True}, TypeError, "sample_size: expected"),
    ({"k": [0, 11]}, ValueError,
     "k: expected whole numbers of marked items from 0 to n = 10; k[1] is 11"),
    ({"k": np.array([-1], dtype=np.int8)}, ValueError, "k[0] is -1"),
    ({"k": np.array([3, 2**64 - 1], dtype=np.uint64)}, ValueError,
     "k[1] is 18446744073709551615"),
    ({"k": [1, 2**70]}, ValueError, f"k[1] is {2**70}"),
    ({"k": []}, ValueError, "k: expected at least one value of K; got none"),
    ({"k": [[1, 2]]}, ValueError, "k: expected a one-dimensional sequence of ints"),
    ({"k": [1.0]}, TypeError, "k: expected ints; k[0] is float 1.0"),
    ({"k": np.array([1.0])}, TypeError, "k: expected ints; got an array of dtype float64"),
    ({"k": [1, True]}, TypeError, "k: expected ints; k[1] is bool True"),
    ({"k": [1, None]}, TypeError, "k: expected ints; k[1] is NoneType"),
    ({"k": 3}, TypeError, "k: expected a sequence of ints; got a single int"),
    ({"k": "1,2"}, TypeError, "k: expected a sequence of ints; got str"),
    ({"k_grid": 1}, ValueError,
     "k_grid: expected the number of values of K, a whole number of at least 2"),
    ({"k_grid": 2**31}, ValueError, "got 2147483648"),
    ({"k_grid": 11.0}, TypeError, "k_grid: expected the number of values of K as an int"),
    ({"k": [1], "k_grid": 3}, ValueError, "k and k_grid: give one or the other"),
    ({"workers": 0}, ValueError, "workers: expected at least 1 thread; got 0"),
    ({"workers": 2.0}, TypeError, "workers: expected an int or None"),
    ({"k": np.ma.masked_array([0, 3, 5], mask=[0, 1, 0])}, ValueError,
     "k: expected values without a mask; this masked array hides 1 element(s) (at 1)"),
]


@pytest.mark.parametrize("keywords, error, words", REFUSALS)
def test_each_bad_argument_is_refused_by_name(keywords, error, words):
    with pytest.raises(error) as raised:
        ornivel.plan(10, 20, 5, **keywords)
    assert words in str(raised.value)


@pytest.mark.parametrize("arguments, error, words", [
    ((0, 20, 5), ValueError, "n: expected a population size of at least 1 item"),
    ((10, 110, 5), ValueError, "limit_percent: expected a percentage whose split count"),
    ((10, 20, "5"), TypeError, "odds_percent: expected a real number"),
    ((10, 20, 5, [1.0] * 10), ValueError, "weights: expected n+1 = 11 prior weights"),
    ((10, 20, 5, None, 6), TypeError, "positional argument"),
])
def test_the_boundary_arguments_are_refused_as_by_boundary(arguments, error, words):
    with pytest.raises(error) as raised:
        ornivel.plan(*arguments)
    assert words in str(raised.value)


def test_messages_match_the_command_line_tool():
    tool = os.environ.get("ORNIVEL_TOOL")
    if not tool:
        pytest.skip("ORNIVEL_TOOL (the command-line tool) not given")
    cases = [(["--sample-size", "11"], {"sample_size": 11}),
             (["--k-grid", "1"], {"k_grid": 1}),
             (["--k", "0,11"], {"k": [0, 11]})]
    for options, keywords in cases:
        run = subprocess.run([tool, "plan", *options, "10", "20", "5"], capture_output=True,
                             text=True)
        tool_message = run.stderr.splitlines()[0].removeprefix("ornivel: plan: ")
        with pytest.raises(ValueError) as raised:
            ornivel.plan(10, 20, 5, **keywords)
        # The same sentence, in Python's names.
        translated = (tool_message.replace("--sample-size:", "sample_size:")
                      .replace("--k-grid:", "k_grid:").replace("--k:", "k:")
                      .replace("N =", "n ="))
        head = translated.split("; got")[0].split(", separated")[0]
        assert str(raised.value).startswith(head), (str(raised.value), tool_message)


def test_caller_floating_point_state_neither_changes_the_bits_nor_is_changed():
    state = FloatingPointState()
    expected = ornivel.plan(300, 4, 5, sample_size=150, k_grid=13).table
    state.set_rounding(state.UPWARD)
    state.clear_flags()
    state.raise_flags(state.UNDERFLOW)
    try:
        for _ in range(12):
            result = ornivel.plan(300, 4, 5, sample_size=150, k_grid=13).table
        after = (state.rounding(), state.flags())
    finally:
        state.set_rounding(state.TONEAREST)
        state.clear_flags()
    assert after == (state.UPWARD, state.UNDERFLOW)
    assert bits(result.view(np.uint64)) == bits(expected.view(np.uint64))


def test_plan_runs_without_the_interpreter_lock():
    # As for boundary: while a large plan is computed, another thread keeps
    # running Python code.
    assert other_thread_ran_during(
        lambda progress: ornivel.plan(1_000_000, 5, 5, k_grid=5, workers=1, progress=progress))


@pytest.mark.parametrize("call", ["ornivel.plan(100_000_000, 5, 5, k=[0])",
                                  "ornivel.plan(100_000_000, 5, 5)"])
def test_impossible_n_raises_memory_error_and_the_process_goes_on(call):
    run = _run_limited(f"""
        try:
            {call}
        except MemoryError as error:
            print("MemoryError:", error)
        print(ornivel.plan(10, 20, 5, k=[3])["cross_probability"].tolist())
        """, 1536 * 1024 * 1024)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == [
        "MemoryError: out of memory: n = 100000000 needs about 2288.8 MiB for the boundary and "
        "the posterior table", "[1.0]"]
