"""ornivel stopped by SIGINT and SIGTERM, and its progress bar.

A call that would run for most of a minute is sent the signal after half a
second: it must end well before it would have finished, with exit status
130 or 143 and one line on standard error, leave an earlier output file as
it was and no other file beside it; a call after it gives the exact result.
The bar is drawn on a terminal (a pseudo-terminal here) for work of more
than about a second, not for short work, not when standard error is not a
terminal unless --progress asks, and never with --quiet.

usage: interrupt_and_progress_test.py ORNIVEL WORK_DIR SANITIZED
(SANITIZED 0 for a plain build, else the tool is a sanitized debug build,
many times slower)
"""

import os
import pty
import shutil
import signal
import subprocess
import sys
import time

TOOL, WORK = sys.argv[1], sys.argv[2]
SANITIZED = len(sys.argv) > 3 and sys.argv[3] != "0"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def fresh_dir(name):
    path = os.path.join(WORK, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def interrupted(args, sig, expected_status):
    folder = fresh_dir("stopped-%d" % sig)
    target = os.path.join(folder, "result.txt")
    with open(target, "w") as earlier:
        earlier.write("an earlier result\n")
    started = time.monotonic()
    process = subprocess.Popen([TOOL] + args + ["-o", target], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    time.sleep(0.5)
    process.send_signal(sig)
    sent = time.monotonic()
    out, err = process.communicate(timeout=60)
    ended = time.monotonic()
    name = signal.Signals(sig).name
    what = "%s to ornivel %s" % (name, " ".join(args))
    print("%s: ended %.3f s after the signal, %.2f s after the start" %
          (what, ended - sent, ended - started))
    # The whole call takes 40 s or more; a generous bound, not a timing target.
    check(ended - sent < 5.0, what + ": ends within 5 s of the signal")
    check(process.returncode == expected_status,
          "%s: exit status %d, expected %d" % (what, process.returncode, expected_status))
    # Before the work, a call that long is announced with its expected time.
    lines = [line for line in err.decode().splitlines() if "this will take about" not in line]
    check(len(lines) == 1 and ("stopped by " + name) in lines[0],
          what + ": one line on standard error naming the signal, got %r" % lines)
    check(out == b"", what + ": nothing on standard output")
    kept = open(target).read() if os.path.exists(target) else None
    check(kept == "an earlier result\n", what + ": the earlier file is intact, got %r" % kept)
    check(os.listdir(folder) == ["result.txt"],
          what + ": no other file left beside it: %r" % os.listdir(folder))


interrupted(["-f", "values", "1000000", "5", "5"], signal.SIGINT, 130)
interrupted(["plan", "-f", "csv", "1000000", "5", "5"], signal.SIGTERM, 143)
interrupted(["worksheet", "1000000", "5", "5"], signal.SIGINT, 130)
interrupted(["evaluate", "--drawn", "10", "--marked", "0", "1000000", "5", "5"], signal.SIGTERM, 143)
again = subprocess.run([TOOL, "-f", "values", "10", "20", "5"], capture_output=True, text=True)
check(again.stdout == "2 2 3 3 3 3 3 3 3 3\n", "a call after the stopped ones: %r" % again.stdout)


def stderr_on_terminal(args):
    """Runs ornivel with standard error on a pseudo-terminal; returns what it wrote there."""
    leader, follower = pty.openpty()
    process = subprocess.Popen([TOOL] + args, stdout=subprocess.DEVNULL, stderr=follower)
    os.close(follower)
    seen = b""
    while True:
        try:
            chunk = os.read(leader, 4096)
        except OSError:  # the other end closed
            break
        if not chunk:
            break
        seen += chunk
    process.wait()
    os.close(leader)
    check(process.returncode == 0, "ornivel %s on a terminal: exit status %d" %
          (" ".join(args), process.returncode))
    return seen.decode()


# About two seconds of work: the bar, redrawn in place, and cleared at the end.
long_work = ["-f", "values", "40000" if SANITIZED else "150000", "5", "5"]
shown = stderr_on_terminal(long_work)
check("ornivel: [" in shown and "elapsed" in shown and "%" in shown,
      "a bar on a terminal for long work: %r" % shown[:200])
check(shown.endswith("\r\x1b[K"), "the bar is cleared at the end: %r" % shown[-40:])
check(stderr_on_terminal(["-q"] + long_work) == "", "no bar with -q")
check(stderr_on_terminal(["plan", "--quiet", "-k", "0"] + long_work[2:]) == "",
      "no bar with plan --quiet")
check(stderr_on_terminal(["-f", "values", "3000", "5", "5"]) == "", "no bar for short work")

not_terminal = subprocess.run([TOOL] + long_work, capture_output=True, text=True)
check(not_terminal.stderr == "", "no bar when standard error is not a terminal: %r" %
      not_terminal.stderr[:200])
forced = subprocess.run([TOOL, "--progress"] + long_work, capture_output=True, text=True)
lines = forced.stderr.splitlines()
check(forced.returncode == 0 and lines and all(line.startswith("ornivel: [") for line in lines)
      and "\r" not in forced.stderr and "\x1b" not in forced.stderr,
      "--progress without a terminal: plain lines: %r" % forced.stderr[:300])
check(forced.stdout == not_terminal.stdout, "--progress changes nothing of the result")

if failures:
    sys.exit("%d failed" % len(failures))
print("all passed")
