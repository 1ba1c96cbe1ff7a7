"""Ctrl-C and progress in ornivel.boundary, boundaries and plan.

A call that would run for most of a minute gets SIGINT once it is under way
(its worker thread exists): it raises KeyboardInterrupt rather than
finishing, and the next call in the same process gives the same bits as
before. progress=callable
receives rising fractions from the calling thread, progress=True draws a
tqdm bar, and neither changes a bit of the result.
"""

import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

import ornivel

# The child: a reference result, then the long call until SIGINT, then the
# reference again.
CHILD = textwrap.dedent("""
    import sys, time
    import ornivel
    before = ornivel.plan(3000, 5, 5, k_grid=11).table.tobytes() + ornivel.boundary(20000, 5, 5).tobytes()
    print("ready", flush=True)
    started = time.monotonic()
    try:
        {call}
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted %.3f" % (time.monotonic() - started), flush=True)
    after = ornivel.plan(3000, 5, 5, k_grid=11).table.tobytes() + ornivel.boundary(20000, 5, 5).tobytes()
    print("same" if after == before else "different", flush=True)
""")

LONG_CALLS = {
    "boundary": "ornivel.boundary(1000000, 5, 5)",
    "boundary with progress": "ornivel.boundary(1000000, 5, 5, progress=lambda f: None)",
    "boundaries": "ornivel.boundaries([(1000000, 5, 5), (1000000, 50, 100), (30, 5, 5)])",
    "boundaries on one thread": "ornivel.boundaries([(1000000, 5, 5)] * 2, workers=1)",
    "plan": "ornivel.plan(1000000, 5, 5, k_grid=101)",
}


def _threads(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/task"))
    except OSError:
        return 0


@pytest.mark.parametrize("name", sorted(LONG_CALLS))
def test_ctrl_c_raises_keyboard_interrupt_and_the_next_call_is_exact(name):
    child = subprocess.Popen([sys.executable, "-c", CHILD.format(call=LONG_CALLS[name])],
                             stdout=subprocess.PIPE, text=True, env=os.environ)
    assert child.stdout.readline().strip() == "ready"
    # The walk is under way once its worker thread exists: the child has one
    # thread more than when it was ready. On one core the walk runs alone, and
    # the signal may come just before it.
    if len(os.sched_getaffinity(0)) >= 2:
        ready = _threads(child.pid)
        while _threads(child.pid) <= ready and child.poll() is None:
            time.sleep(0.001)
    child.send_signal(signal.SIGINT)
    sent = time.monotonic()
    interrupted = child.stdout.readline().split()
    stopped = time.monotonic() - sent
    rest = child.stdout.read().split()
    assert child.wait() == 0
    # For information: how soon the call ended. The call takes 40 s or more;
    # that it did not finish is what counts.
    print(f"{name}: KeyboardInterrupt {stopped:.3f} s after SIGINT")
    assert interrupted and interrupted[0] == "interrupted"
    assert rest == ["same"]


def test_progress_function_gets_rising_fractions_and_changes_no_bit():
    seen = []
    expected = ornivel.boundary(60000, 5, 5)

    def note(fraction):
        seen.append((fraction, threading.current_thread()))

    result = ornivel.boundary(60000, 5, 5, progress=note)
    assert result.tobytes() == expected.tobytes()
    fractions = [f for f, _ in seen]
    assert fractions and fractions == sorted(fractions)
    assert 0.0 <= fractions[0] and fractions[-1] <= 1.0
    assert all(thread is threading.main_thread() for _, thread in seen)


def test_progress_of_a_batch_and_a_plan_come_from_the_calling_thread():
    params = [(60000, 5, 5), (40000, 50, 100), (10, 20, 5)]
    serial = [ornivel.boundary(*p).tobytes() for p in params]
    for workers in (1, 3):
        seen = []
        results = ornivel.boundaries(
            params, workers, progress=lambda f: seen.append((f, threading.current_thread())))
        assert [r.tobytes() for r in results] == serial
        fractions = [f for f, _ in seen]
        assert fractions and fractions == sorted(fractions) and fractions[-1] <= 1.0
        assert all(thread is threading.main_thread() for _, thread in seen)
    seen = []
    expected = ornivel.plan(60000, 5, 5, k_grid=21)
    result = ornivel.plan(60000, 5, 5, k_grid=21, progress=seen.append)
    assert result.table.tobytes() == expected.table.tobytes()
    assert seen and seen == sorted(seen)


def test_what_the_progress_function_raises_stops_the_call():
    calls = []

    def give_up(fraction):
        calls.append(fraction)
        raise ValueError("enough")

    with pytest.raises(ValueError, match="enough"):
        ornivel.boundary(1000000, 5, 5, progress=give_up)
    # The walk ends at that report: no report after it.
    assert len(calls) == 1
    with pytest.raises(ValueError, match="enough"):
        ornivel.plan(300000, 5, 5, k_grid=11, progress=give_up)
    assert ornivel.boundary(10, 20, 5).tolist() == [2, 2, 3, 3, 3, 3, 3, 3, 3, 3]


def test_progress_true_draws_a_tqdm_bar(capsys):
    pytest.importorskip("tqdm")
    expected = ornivel.boundary(60000, 5, 5)
    assert ornivel.boundary(60000, 5, 5, progress=True).tobytes() == expected.tobytes()
    assert "%" in capsys.readouterr().err


def test_progress_true_without_tqdm_says_so(monkeypatch):
    monkeypatch.setitem(sys.modules, "tqdm", None)  # import tqdm now fails
    with pytest.raises(ImportError, match="tqdm, which is not installed"):
        ornivel.boundary(10, 20, 5, progress=True)
    with pytest.raises(ImportError, match="python3-tqdm"):
        ornivel.plan(10, 20, 5, progress=True)


@pytest.mark.parametrize("progress", ["yes", 1, [print]])
def test_progress_of_the_wrong_kind_is_refused(progress):
    with pytest.raises(TypeError, match="progress: expected True, False, None or a function"):
        ornivel.boundary(10, 20, 5, progress=progress)


def test_no_progress_is_the_default_and_false_is_none():
    for progress in (None, False):
        assert ornivel.boundary(10, 20, 5, progress=progress).tolist() == \
            [2, 2, 3, 3, 3, 3, 3, 3, 3, 3]
