"""ornivel stopped by SIGINT and SIGTERM, and its progress bar.

Each signal is sent once the tool is in a state it shows: its notice that a
long call will take a while (printed before the walk starts, so the signal
comes before the walk), its progress bar on a terminal (a pseudo-terminal
here), the tool held in the write of its notice to a full pipe, or the tool
waiting for its weights on standard input. Every call must end with exit
status 130 or 143 and its one line on standard error (after the weights'
read error for the last), write nothing to standard output, leave an
earlier output file as it was and no other file beside it; a call after
them gives the exact result. How long each took to stop after its signal is
printed, not asserted: the call would have run for minutes, so not
finishing is what is checked.

The bar is drawn on a terminal for long work and cleared before the stop
line; it is not drawn for short work, not when standard error is not a
terminal unless --progress asks (plain lines then), and never with --quiet.
Where no bar must appear, the call is let run for twice as long as the bar
took to appear on a terminal (at least 1.5 s) before it is stopped.

usage: interrupt_and_progress_test.py ORNIVEL WORK_DIR
"""

import fcntl
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import time

TOOL, WORK = sys.argv[1], sys.argv[2]
# Minutes of work natively (hours emulated), announced by the notice on both
# deliverables.
LONG = "3000000"
NOTICE = "this will take about"
BAR = "ornivel: ["
# The bar's text; on a terminal each drawing goes back to the line's start
# and clears the rest of the line.
BAR_TEXT = r"ornivel: \[[#.]{30}\] +\d+%  [^\r\n\x1b]* elapsed[^\r\n\x1b]*"
DRAWN = re.compile("\r" + BAR_TEXT + "\x1b\\[K")
CLEARED = "\r\x1b[K"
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


class Run:
    """ornivel with standard error on a pipe or a pseudo-terminal, read as it comes."""

    def __init__(self, args, terminal=False, stderr=None):
        if stderr is not None:
            reader, writer = stderr
        elif terminal:
            reader, writer = pty.openpty()
        else:
            reader, writer = os.pipe()
        self.process = subprocess.Popen([TOOL] + args, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=writer)
        os.close(writer)
        self.fd = reader
        self.seen = b""
        self.open = True
        self.sent = None

    def _read(self):
        if self.open:
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:  # the terminal's other end closed
                chunk = b""
            self.open = chunk != b""
            self.seen += chunk
        return self.open

    def wait_for(self, pattern):
        """Reads standard error until it holds pattern (a regular expression); False if it
        ends before."""
        while re.search(pattern, self.seen) is None:
            if not self._read():
                return False
        return True

    def send(self, sig):
        self.process.send_signal(sig)
        self.sent = time.monotonic()

    def end(self):
        """Reads to the end; returns (exit status, standard output, standard error), with a
        terminal's line ends as plain newlines."""
        while self._read():
            pass
        out = self.process.stdout.read()
        self.process.wait()
        self.process.stdout.close()
        os.close(self.fd)
        if self.sent is not None:
            self.latency = time.monotonic() - self.sent
        return (self.process.returncode, out,
                self.seen.decode(errors="replace").replace("\r\n", "\n"))


def stop_line(args, name):
    command = "" if args[0].startswith("-") else args[0] + ": "
    if args[0] in ("worksheet", "evaluate"):
        return "ornivel %sstopped by %s; nothing was written" % (command, name)
    return "ornivel: %sstopped by %s; nothing was written" % (command, name)


def check_stopped(what, args, sig, run, folder, target):
    """The checks every stopped call passes; returns its standard error."""
    status, out, err = run.end()
    name = signal.Signals(sig).name
    print("%s: ended %.3f s after the signal" % (what, run.latency))
    check(status == 128 + sig, "%s: exit status %d, expected %d" % (what, status, 128 + sig))
    lines = [line for line in err.split("\n") if line and NOTICE not in line]
    # On a terminal the bar shares the stop line's line, cleared before it.
    last = lines[-1].rsplit(CLEARED, 1)[-1] if lines else None
    check(last == stop_line(args, name) and
          sum("stopped by" in line for line in lines) == 1,
          "%s: one line naming the signal, got %r" % (what, lines[-3:]))
    check(out == b"", what + ": nothing on standard output")
    kept = open(target).read() if os.path.exists(target) else None
    check(kept == "an earlier result\n", what + ": the earlier file is intact (the call did "
          "not finish), got %r" % (kept if kept is None else kept[:60]))
    check(os.listdir(folder) == ["result.txt"],
          what + ": no other file left beside it: %r" % os.listdir(folder))
    return err


def with_earlier_file(name):
    folder = fresh_dir(name)
    target = os.path.join(folder, "result.txt")
    with open(target, "w") as earlier:
        earlier.write("an earlier result\n")
    return folder, target


def check_bar_cleared(what, err, line):
    """After the notice, if any: the bar drawn in place and cleared before the stop line."""
    drawn = err.split(NOTICE, 1)[-1].split("\n", 1)[-1] if NOTICE in err else err
    check(DRAWN.search(drawn) is not None and DRAWN.sub("", drawn) == CLEARED + line + "\n",
          what + ": the bar drawn in place, cleared before the stop line: %r" % drawn[-300:])


def interrupted(args, sig, at):
    """Signals ornivel ARGS -o FILE once its standard error shows `at`: the notice (on a
    pipe) or the bar (on a terminal)."""
    folder, target = with_earlier_file("stopped-%s-%d" % (args[0].strip("-"), sig))
    terminal = at == "bar"
    run = Run(args + ["-o", target], terminal=terminal)
    what = "%s to ornivel %s at its %s" % (signal.Signals(sig).name, " ".join(args), at)
    if not run.wait_for(re.escape(BAR if terminal else NOTICE).encode()):
        check(False, what + ": standard error ended before the %s: %r" % (at, run.seen[-300:]))
    run.send(sig)
    err = check_stopped(what, args, sig, run, folder, target)
    if terminal:
        check_bar_cleared(what, err, stop_line(args, signal.Signals(sig).name))
    return err


# The notice comes before the walk starts: a signal right after it comes
# before the walk's first step.
interrupted(["-f", "values", LONG, "5", "5"], signal.SIGINT, "notice")
interrupted(["plan", "-f", "csv", LONG, "5", "5"], signal.SIGTERM, "notice")
interrupted(["worksheet", LONG, "5", "5"], signal.SIGINT, "bar")
interrupted(["evaluate", "--drawn", "10", "--marked", "0", LONG, "5", "5"], signal.SIGTERM, "bar")


def full_pipe():
    """A pipe whose buffer is full: a write to it waits until it is read."""
    reader, writer = os.pipe()
    flags = fcntl.fcntl(writer, fcntl.F_GETFL)
    fcntl.fcntl(writer, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    try:
        while True:
            os.write(writer, b"\0" * 4096)
    except BlockingIOError:
        pass
    fcntl.fcntl(writer, fcntl.F_SETFL, flags)
    return reader, writer


def waits_writing(pid):
    """Whether the kernel says that the process waits in a write to a pipe."""
    try:
        with open("/proc/%d/wchan" % pid) as channel:
            return "pipe_write" in channel.read()
    except OSError:
        return False


def held_at_its_notice(args, sig):
    """Signals ornivel while its notice waits for a full pipe: before the walk's first step,
    whatever the machine's load."""
    folder, target = with_earlier_file("held-%s-%d" % (args[0].strip("-"), sig))
    run = Run(args + ["-o", target], stderr=full_pipe())
    what = "%s to ornivel %s held writing its notice" % (signal.Signals(sig).name,
                                                          " ".join(args))
    while not waits_writing(run.process.pid) and run.process.poll() is None:
        time.sleep(0.002)
    run.send(sig)
    run.seen = b""
    while run._read():  # the pipe's earlier bytes, then what the tool wrote
        run.seen = run.seen.lstrip(b"\0")
    check_stopped(what, args, sig, run, folder, target)


def waiting_for_weights(sig):
    """Signals ornivel while it waits for its weights on standard input: no walk sees the
    signal, and the tool ends with its status and line once the command is over."""
    what = "%s to ornivel waiting for its weights" % signal.Signals(sig).name
    process = subprocess.Popen([TOOL, "--weights", "-", "10", "20", "5"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    while not waits_reading(process.pid) and process.poll() is None:
        time.sleep(0.002)
    process.send_signal(sig)
    out = process.stdout.read()
    err = process.stderr.read().decode()
    process.wait()
    process.stdin.close()
    check(process.returncode == 128 + sig,
          "%s: exit status %d, expected %d" % (what, process.returncode, 128 + sig))
    check(err.endswith("ornivel: stopped by %s\n" % signal.Signals(sig).name),
          "%s: the stop line last, got %r" % (what, err))
    check(out == b"", what + ": nothing on standard output")


def waits_reading(pid):
    try:
        with open("/proc/%d/wchan" % pid) as channel:
            return "pipe_read" in channel.read()
    except OSError:
        return False


if os.path.exists("/proc/self/wchan"):
    held_at_its_notice(["-f", "values", LONG, "5", "5"], signal.SIGTERM)
    held_at_its_notice(["plan", "-k", "5", LONG, "5", "5"], signal.SIGINT)
    waiting_for_weights(signal.SIGINT)
else:
    print("no /proc/PID/wchan on this system: the calls held at their notice are not tried")

again = subprocess.run([TOOL, "-f", "values", "10", "20", "5"], capture_output=True, text=True)
check(again.stdout == "2 2 3 3 3 3 3 3 3 3\n", "a call after the stopped ones: %r" % again.stdout)

# The bar on a terminal for long work; how long it takes to appear sets how
# long the calls below wait for a bar that must not come.
folder, target = with_earlier_file("bar")
started = time.monotonic()
run = Run(["-f", "values", "1000000", "5", "5", "-o", target], terminal=True)
run.wait_for(re.escape(BAR).encode())
bar_after = time.monotonic() - started
run.send(signal.SIGINT)
err = check_stopped("the bar on a terminal", ["-f"], signal.SIGINT, run, folder, target)
check_bar_cleared("the bar on a terminal", err, stop_line(["-f"], "SIGINT"))
print("the bar appeared %.3f s after the start" % bar_after)
let_run = max(1.5, 2 * bar_after)


def cpu_seconds(pid):
    """The processor time the process has used, all its threads together."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def without_bar(args, terminal, what):
    folder, target = with_earlier_file("no-bar")
    run = Run(args + ["-o", target], terminal=terminal)
    run.wait_for(re.escape(NOTICE).encode())
    # Nothing shows that a bar will not come: the call goes on until it has
    # done twice the work the bar took to come above, measured in processor
    # time (twice again, for its two threads), so that a loaded machine that
    # holds the call back does not cut the wait short.
    while cpu_seconds(run.process.pid) < 2 * let_run and run.process.poll() is None:
        time.sleep(0.01)
    run.send(signal.SIGINT)
    err = check_stopped(what, args, signal.SIGINT, run, folder, target)
    check(BAR not in err and "\x1b" not in err, what + ": no bar: %r" % err[:300])


without_bar(["-q", "-f", "values", LONG, "5", "5"], True, "-q on a terminal")
without_bar(["plan", "--quiet", "-k", "0", LONG, "5", "5"], True, "plan --quiet on a terminal")
without_bar(["-f", "values", LONG, "5", "5"], False, "standard error not a terminal")

# Short work: no bar, even on a terminal (N = 300 is short under an emulator
# too).
run = Run(["-f", "values", "300", "5", "5"], terminal=True)
status, short_out, err = run.end()
check(status == 0 and err == "", "no bar for short work: status %d, %r" % (status, err[:200]))

# --progress without a terminal: plain lines, a line a second at most.
folder, target = with_earlier_file("forced")
args = ["--progress", "-f", "values", LONG, "5", "5"]
run = Run(args + ["-o", target])
run.wait_for(re.escape(BAR).encode() + b"[^\n]*\n")
run.send(signal.SIGINT)
err = check_stopped("--progress without a terminal", args, signal.SIGINT, run, folder, target)
lines = [line for line in err.splitlines() if NOTICE not in line][:-1]
check(lines and all(re.fullmatch(BAR_TEXT, line) for line in lines) and
      "\r" not in err and "\x1b" not in err,
      "--progress without a terminal: plain lines: %r" % err[:300])
forced = subprocess.run([TOOL, "--progress", "-f", "values", "300", "5", "5"],
                        capture_output=True)
check(forced.returncode == 0 and forced.stdout == short_out,
      "--progress changes nothing of the result")

if failures:
    sys.exit("%d failed" % len(failures))
print("all passed")
