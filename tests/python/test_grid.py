"""ornivel.grid and python3 -m ornivel grid: the same bits as serial calls,
in input order, on this machine's threads and on a Dask cluster of three
worker processes on loopback; a worker killed mid-run; rows with bad inputs;
a file cut short and resumed."""

import json
import math
import os
import pathlib
import signal
import subprocess
import sys
import threading
import time

import distributed
import numpy as np
import pandas
import pytest

import ornivel
from model_vectors import bits

WEIGHTS_40 = np.random.default_rng(24).choice([0.0, 0.5, 1.0, 3.0, 1e-200], 41)

# A product grid whose first rows are the slowest, so that they finish last;
# odds NaN and n = 1 at the ends of what the arithmetic defines.
PRODUCT = dict(populations=[6000, 1, 10, 250], limit_percents=[2.8, 20],
               odds_percents=[5, 100, float("nan")])
# An explicit table: weights, a largest sample size per row.
TABLE = [(40, 10, 20, WEIGHTS_40, 25), (40, 10, 20, None, 40), (12, 50, 5, [1] * 13, None),
         (3000, 5, 5, None, 700)]


def _serial(rows, k_grid):
    """(boundary, plan) for each row, from ornivel.boundary and ornivel.plan."""
    return [(ornivel.boundary(n, limit, odds, prior),
             ornivel.plan(n, limit, odds, prior, sample_size=size, k_grid=k_grid))
            for n, limit, odds, prior, size in rows]


def _product_rows():
    return [(n, limit, odds, None, None) for n in PRODUCT["populations"]
            for limit in PRODUCT["limit_percents"] for odds in PRODUCT["odds_percents"]]


def _cell_bits(value):
    if isinstance(value, np.ndarray):
        return (str(value.dtype), bits(value) if value.dtype.kind == "f" else value.tolist())
    if isinstance(value, float):
        return ("float", bits([value]))
    return value


def table_bits(frame):
    """Every cell of a grid's table, floats as their bit patterns."""
    return [list(frame.columns)] + [[_cell_bits(v) for v in row]
                                    for row in frame.itertuples(index=False)]


def _expanded(starts, values, n):
    return np.repeat(values, np.diff(np.append(starts, n + 1)))


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    # Three single-threaded worker processes, every socket on loopback, their
    # scratch space in the test's own folder.
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                  worker_dashboard_address="127.0.0.1:0",
                                  local_directory=tmp_path_factory.mktemp("dask")) as local_cluster:
        with distributed.Client(local_cluster) as client:
            yield local_cluster, client


@pytest.fixture(scope="module")
def expected():
    return {"product": _serial(_product_rows(), 7), "table": _serial(TABLE, 5)}


def _client(cluster, kind):
    return {"threads": None, "client": cluster[1], "address": cluster[0].scheduler_address}[kind]


@pytest.mark.parametrize("kind", ["threads", "client", "address"])
def test_grid_equals_serial_calls_bit_for_bit_in_input_order(cluster, expected, kind):
    client = _client(cluster, kind)
    product = ornivel.grid(**PRODUCT, k_grid=7, full_boundary=True, client=client)
    table = ornivel.grid(TABLE, k_grid=5, full_boundary=True, client=client)
    for frame, rows, serial in [(product, _product_rows(), expected["product"]),
                                (table, TABLE, expected["table"])]:
        assert isinstance(frame, pandas.DataFrame) and len(frame) == len(rows)
        assert frame["error"].isna().all(), frame["message"].dropna().tolist()
        for record, (n, limit, odds, _, size), (boundary, plan) in zip(
                frame.itertuples(index=False), rows, serial):
            assert (record.n, bits([record.limit_percent]), bits([record.odds_percent])) == (
                n, bits([limit]), bits([odds]))
            assert record.sample_size == (size or n) and record.k_grid in (5, 7)
            assert bits(record.boundary) == bits(boundary)
            assert bits(_expanded(record.step_starts, record.step_values, n)) == bits(boundary)
            assert np.all(np.diff(record.step_starts) > 0)
            assert record.split_count == int(boundary[-1]) - 1
            assert record.marked_count.tolist() == plan["marked_count"].tolist()
            assert bits(record.cross_probability) == bits(plan["cross_probability"])
            assert bits(record.average_draws) == bits(plan["average_draws"])
    # The steps are compact at any n: the uniform 6000-item boundary at
    # 2.8 % has one step per value, c + 1 of them.
    first = product.iloc[0]
    assert len(first.step_starts) == first.split_count + 1 < 200


def test_boundaries_alone_and_with_threads_of_any_count_agree(cluster):
    frames = [ornivel.grid([300, 40], [5, 30], [5, 50], workers=workers) for workers in (1, 3)]
    frames.append(ornivel.grid([300, 40], [5, 30], [5, 50], client=cluster[1]))
    assert "boundary" not in frames[0] and "marked_count" not in frames[0]
    assert table_bits(frames[0]) == table_bits(frames[1]) == table_bits(frames[2])
    assert frames[0]["prior"].tolist() == ["uniform"] * 8


BAD_ROWS = [
    ((10, 200, 5), "ornivel_split_count_out_of_range", "limit_percent: expected a percentage"),
    ((0, 20, 5), "ornivel_invalid_population_size", "n: expected a population size of at least"),
    ((10.5, 20, 5), "ornivel_invalid_input_type", "n: expected the population size as an int"),
    ((10, 20, 5, [1] * 3), "ornivel_too_few_weights", "weights: expected n+1 = 11"),
    ((10, 20, 5, np.ones((11, 2))), "ornivel_invalid_input_length", "weights: expected a one-"),
    ((10, 20, 2**60 + 1), "ornivel_inexact_value", "odds_percent: expected a real number"),
    ((10, 20, 5, None, 11), "ornivel_sample_size_out_of_range", "sample_size: expected"),
]


@pytest.mark.parametrize("kind", ["threads", "client"])
def test_a_row_with_bad_inputs_holds_its_error_and_the_others_their_results(cluster, kind):
    rows = [(10, 20, 5)] + [row for row, _, _ in BAD_ROWS] + [(250, 2.8, 5)]
    frame = ornivel.grid(rows, k_grid=3, client=_client(cluster, kind))
    assert len(frame) == len(rows)
    assert frame["error"].tolist() == [None] + [error for _, error, _ in BAD_ROWS] + [None]
    for message, (_, _, words) in zip(frame["message"][1:-1], BAD_ROWS):
        assert message.startswith(words)
    refused = frame.iloc[1:-1]
    assert refused["split_count"].isna().all() and refused["step_starts"].isna().all()
    assert refused["marked_count"].isna().all()
    assert bits(frame["step_values"].iloc[-1]) == bits(np.arange(1.0, 9.0))


@pytest.mark.parametrize("kind", ["threads", "client"])
def test_a_prior_statement_is_made_for_each_rows_n_and_limit(cluster, kind):
    statements = ["sample:2,120", "impartial", "excess:2"]
    frame = ornivel.grid([250, 40], [2.8, 10], [5], [None, *statements], full_boundary=True,
                         client=_client(cluster, kind))
    assert frame["prior"].tolist() == ["uniform", *statements] * 4
    for record in frame.itertuples(index=False):
        if record.prior == "excess:2":
            assert record.error == "ornivel_invalid_prior" and record.boundary is None
            continue
        assert record.error is None, record.message
        prior = None if record.prior == "uniform" else record.prior
        expected = ornivel.boundary(record.n, record.limit_percent, record.odds_percent,
                                    prior=prior)
        assert bits(record.boundary) == bits(expected)
    made = ornivel.prior(250, 2.8, "sample", 2, 120)
    table = ornivel.grid([(250, 2.8, 5, made), (40, 2.8, 5, made)], client=_client(cluster, kind))
    assert table["prior"].tolist() == [made.statement] * 2
    assert bits(table["step_values"][0]) == bits(frame["step_values"][1])
    assert table["error"].tolist() == [None, "ornivel_invalid_prior"]


@pytest.mark.parametrize("call, error, words", [
    (lambda: ornivel.grid([10], [20], [5], [1] * 11), TypeError, "priors: expected a list"),
    (lambda: ornivel.grid([10], [20], [5], np.ones(11)), TypeError, "priors: expected a list"),
    (lambda: ornivel.grid([], [20], [5]), ValueError, "populations: expected at least one"),
    (lambda: ornivel.grid([10], [20], [5], sample_size=5), ValueError, "sample_size: a plan"),
    (lambda: ornivel.grid([10], [20], [5], k_grid=1), ValueError, "k_grid: expected"),
    (lambda: ornivel.grid([10], [20], [5], k_grid=2.0), TypeError, "k_grid: expected"),
    (lambda: ornivel.grid([10], [20]), TypeError, "limit_percents and odds_percents"),
    (lambda: ornivel.grid([10], [20], [5], client=8786), TypeError, "client: expected None"),
    (lambda: ornivel.grid([10], [20], [5], workers=0), ValueError, "workers: expected"),
    (lambda: ornivel.grid([(10, 20)]), TypeError, "populations[0]: expected a tuple"),
    (lambda: ornivel.grid(pandas.DataFrame({"n": [10], "limit": [20], "odds_percent": [5]})),
     ValueError, "populations: a table of rows needs the columns"),
])
def test_unusable_lists_and_options_are_refused(call, error, words):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value).startswith(words)


def test_a_data_frame_is_a_table_of_rows():
    rows = pandas.DataFrame({"n": [10, 40], "limit_percent": [20.0, 10.0],
                             "odds_percent": [5.0, 20.0], "prior": [None, WEIGHTS_40],
                             "sample_size": [None, 25]})
    frame = ornivel.grid(rows, k_grid=5)
    boundary, plan = _serial([(10, 20.0, 5.0, None, None)], 5)[0]
    assert bits(frame["average_draws"][0]) == bits(plan["average_draws"])
    assert frame["sample_size"].tolist() == [10, 25]
    assert bits(frame["average_draws"][1]) == bits(_serial([TABLE[0]], 5)[0][1]["average_draws"])


def test_a_worker_killed_while_tasks_run_loses_no_row(cluster):
    local_cluster, client = cluster
    rows = dict(populations=[30000, 20000], limit_percents=[2, 5, 10], odds_percents=[5, 50, 100])
    reference = ornivel.grid(**rows, k_grid=4)
    pids = client.run(os.getpid)
    killed = {}
    returned = threading.Event()

    def kill_a_busy_worker():
        while not returned.is_set():
            # The tasks each worker is running, as their call stacks.
            running = client.call_stack()
            busy = [address for address, tasks in running.items()
                    if address in pids and any("ornivel-grid" in str(key) for key in tasks)]
            if busy:
                os.kill(pids[busy[0]], signal.SIGKILL)
                killed["worker"] = busy[0]
                killed["before the grid returned"] = not returned.is_set()
                return
            time.sleep(0.01)

    killer = threading.Thread(target=kill_a_busy_worker)
    killer.start()
    frame = ornivel.grid(**rows, k_grid=4, client=client)
    returned.set()
    killer.join()
    assert killed.get("before the grid returned"), "no worker was killed during the run"
    with pytest.raises(ProcessLookupError):
        os.kill(pids[killed["worker"]], 0)
    assert table_bits(frame) == table_bits(reference)
    assert frame["error"].isna().all()


# The command line.

def _run_tool(*arguments, cwd, check=True):
    run = subprocess.run([sys.executable, "-m", "ornivel", *map(str, arguments)], cwd=cwd,
                         capture_output=True, text=True, timeout=240)
    if check:
        assert run.returncode == 0, run.stderr
    return run


SPEC_TOML = """\
populations = [300, 10, 0]
limit_percents = [2.8, 20]
odds_percents = [5, 50]
priors = ["uniform", { name = "flat ten", weights = [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1] }]
k_grid = 4
"""


def _spec_frame():
    return ornivel.grid([300, 10, 0], [2.8, 20], [5, 50], [None, [1] * 11], k_grid=4)


def _csv_numbers(text, kind):
    return [kind(item) for item in text.split(" ")] if text else None


def test_a_toml_spec_gives_the_grid_as_csv_and_a_json_spec_as_json_lines(tmp_path):
    (tmp_path / "grid.toml").write_text(SPEC_TOML, encoding="utf-8")
    run = _run_tool("grid", "grid.toml", "-o", "grid.csv", cwd=tmp_path)
    assert "grid: 24 of 24 rows, 12 refused" in run.stderr
    frame = _spec_frame()
    written = pandas.read_csv(tmp_path / "grid.csv", dtype=str, keep_default_na=False)
    assert written.columns.tolist() == ["row"] + frame.columns.tolist()
    assert written["row"].tolist() == [str(i) for i in range(24)]
    assert written["prior"].tolist() == ["uniform", "flat ten"] * 12
    for record, expected in zip(written.itertuples(index=False), frame.itertuples(index=False)):
        assert (record.error or None) == expected.error
        assert (record.message or None) == expected.message
        if expected.error is None:
            assert _csv_numbers(record.step_starts, int) == expected.step_starts.tolist()
            assert bits(_csv_numbers(record.step_values, float)) == bits(expected.step_values)
            assert bits(_csv_numbers(record.cross_probability, float)) == bits(
                expected.cross_probability)
            assert bits(_csv_numbers(record.average_draws, float)) == bits(expected.average_draws)

    layout = {"rows": [[10, 20, 5], {"n": 12, "limit_percent": 50, "odds_percent": 5,
                                   "prior": {"weights": [1] * 13}}, [10, 20, 5, "uniform"],
                     [250, 2.8, 5, "sample:2,120"]],
            "full_boundary": True}
    (tmp_path / "rows.json").write_text(json.dumps(layout), encoding="utf-8")
    _run_tool("grid", "rows.json", "-o", "rows.jsonl", cwd=tmp_path)
    lines = [json.loads(line) for line in
             (tmp_path / "rows.jsonl").read_text(encoding="utf-8").splitlines()]
    assert [line["prior"] for line in lines] == ["uniform", "rows[1].prior", "uniform",
                                                 "sample:2,120"]
    assert lines[3]["boundary"] == ornivel.boundary(250, 2.8, 5, prior="sample:2,120").tolist()
    assert lines[0]["boundary"] == ornivel.boundary(10, 20, 5).tolist() == lines[2]["boundary"]
    assert lines[1]["boundary"] == ornivel.boundary(12, 50, 5, [1] * 13).tolist()
    assert lines[1]["step_starts"][0] == 1 and lines[1]["error"] is None


def test_a_cluster_run_writes_the_same_file(cluster, tmp_path):
    (tmp_path / "grid.toml").write_text(SPEC_TOML, encoding="utf-8")
    _run_tool("grid", "grid.toml", "-o", "threads.csv", cwd=tmp_path)
    _run_tool("grid", "grid.toml", "-o", "cluster.csv", "--scheduler",
              cluster[0].scheduler_address, cwd=tmp_path)
    assert (tmp_path / "cluster.csv").read_bytes() == (tmp_path / "threads.csv").read_bytes()


def test_a_resumed_run_keeps_the_rows_written_and_computes_only_the_others(tmp_path):
    (tmp_path / "grid.toml").write_text(SPEC_TOML, encoding="utf-8")
    _run_tool("grid", "grid.toml", "-o", "whole.csv", cwd=tmp_path)
    header, *rows = (tmp_path / "whole.csv").read_text(encoding="utf-8").splitlines(True)
    # What a run cut short leaves: rows in the order they finished, the last
    # one written halfway. Row 5's results are altered: were it computed
    # again, they would be put right.
    altered = rows[5].replace("ornivel_", "altered_")
    assert altered != rows[5]
    kept = [rows[7], altered, rows[2]]
    (tmp_path / "cut.csv").write_text(header + "".join(kept) + rows[9][:30], encoding="utf-8")
    run = _run_tool("grid", "grid.toml", "-o", "cut.csv", cwd=tmp_path)
    assert "grid: 24 of 24 rows, 3 from an earlier run" in run.stderr
    resumed = (tmp_path / "cut.csv").read_text(encoding="utf-8").splitlines(True)
    assert resumed == [header] + rows[:5] + [altered] + rows[6:]
    # Once complete, a run computes nothing.
    again = _run_tool("grid", "grid.toml", "-o", "cut.csv", cwd=tmp_path)
    assert "grid: 24 of 24 rows, 24 from an earlier run" in again.stderr
    assert (tmp_path / "cut.csv").read_text(encoding="utf-8").splitlines(True) == resumed


def test_a_run_killed_midway_goes_on_and_writes_each_row_once(tmp_path):
    layout = tmp_path / "slow.json"
    layout.write_text(json.dumps({"populations": [12000, 9000], "limit_percents": [2, 5, 10],
                                "odds_percents": [5, 50, 100]}), encoding="utf-8")
    command = [sys.executable, "-m", "ornivel", "grid", str(layout), "-o", "slow.jsonl", "-j", "1"]
    process = subprocess.Popen(command, cwd=tmp_path, stderr=subprocess.DEVNULL)
    output = tmp_path / "slow.jsonl"
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and process.poll() is None:
        if output.exists() and output.read_bytes().count(b"\n") >= 3:
            break
        time.sleep(0.005)
    process.kill()
    process.wait()
    text = output.read_text(encoding="utf-8")
    cut = text[:text.rfind("\n") + 1].splitlines()
    assert 3 <= len(cut) < 18, "the run was not cut short"
    run = _run_tool("grid", "slow.json", "-o", "slow.jsonl", cwd=tmp_path)
    assert f"{len(cut)} from an earlier run" in run.stderr
    lines = [json.loads(line) for line in output.read_text(encoding="utf-8").splitlines()]
    assert [line["row"] for line in lines] == list(range(18))
    for line in map(json.loads, cut):
        assert lines[line["row"]] == line
    reference = ornivel.grid([12000, 9000], [2, 5, 10], [5, 50, 100])
    assert [line["step_values"] for line in lines] == [
        v.tolist() for v in reference["step_values"]]


@pytest.mark.parametrize("layout, words", [
    ("populations = [10]\nlimit_percents = [20]\n", "odds_percents: missing"),
    ("populations = [10]\nlimit_percents = [20]\nodds_percents = [5]\nk_grid = 1\n",
     "k_grid: expected"),
    ("populations = 10\nlimit_percents = 20\nodds_percents = 5\nsample_size = 5\n",
     "sample_size: a plan"),
    ("rows = [[10, 20, 5]]\npopulations = [10]\n", "rows and populations"),
    ("rows = [[10, 20]]\n", "rows[0]: expected"),
    ("populations = [10]\nlimit_percents = [20]\nodds_percents = [5]\nlimit = 3\n",
     "unknown key 'limit'"),
    ("populations = [10]\nlimit_percents = [20]\nodds_percents = [5]\npriors = [3]\n",
     "priors[0]: expected"),
    ("populations = [10\n", "not TOML"),
])
def test_a_bad_spec_is_refused_with_what_is_wrong(tmp_path, layout, words):
    (tmp_path / "bad.toml").write_text(layout, encoding="utf-8")
    run = _run_tool("grid", "bad.toml", "-o", "out.csv", cwd=tmp_path, check=False)
    assert run.returncode == 2
    assert run.stderr.startswith("python3 -m ornivel grid: bad.toml: ") and words in run.stderr
    assert not (tmp_path / "out.csv").exists()


def test_the_table_of_another_grid_is_not_taken_for_this_one(tmp_path):
    (tmp_path / "grid.toml").write_text(SPEC_TOML, encoding="utf-8")
    _run_tool("grid", "grid.toml", "-o", "grid.csv", cwd=tmp_path)
    before = (tmp_path / "grid.csv").read_bytes()
    (tmp_path / "other.toml").write_text(SPEC_TOML.replace("[5, 50]", "[5, 60]"),
                                         encoding="utf-8")
    run = _run_tool("grid", "other.toml", "-o", "grid.csv", cwd=tmp_path, check=False)
    assert run.returncode == 2 and "computed for other inputs" in run.stderr
    (tmp_path / "plain.toml").write_text(SPEC_TOML.replace("k_grid = 4\n", ""), encoding="utf-8")
    run = _run_tool("grid", "plain.toml", "-o", "grid.csv", cwd=tmp_path, check=False)
    assert run.returncode == 2 and "holds other columns" in run.stderr
    assert (tmp_path / "grid.csv").read_bytes() == before


@pytest.mark.parametrize("output, status, words", [
    ("missing-folder/out.csv", 1, "cannot be written"),
    ("out.txt", 2, "cannot tell the format"),
])
def test_an_output_that_cannot_be_written_is_reported(tmp_path, output, status, words):
    (tmp_path / "grid.toml").write_text(SPEC_TOML, encoding="utf-8")
    run = _run_tool("grid", "grid.toml", "-o", output, cwd=tmp_path, check=False)
    assert run.returncode == status and words in run.stderr
