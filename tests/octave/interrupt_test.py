"""Ctrl-C in Octave during a long Ornivel or OrnivelPlan call.

octave-cli runs a call that would take most of a minute and gets SIGINT
once the call is under way; the call must end, rather than finish, with the
error Ornivel:interrupted (OrnivelPlan:interrupted), caught by the script,
and the next call in the same session must give the same bits as before.

usage: interrupt_test.py OCTAVE_CLI PLUGIN_DIR
"""

import os
import signal
import subprocess
import sys
import time

OCTAVE, PLUGIN_DIR = sys.argv[1], sys.argv[2]

SCRIPT = """
before = [Ornivel(20000, 5, 5); OrnivelPlan(3000, 5, 5, [], 0:300:3000)];
printf ("ready\\n"); fflush (stdout);
try
  {call};
  printf ("finished\\n");
catch err
  printf ("caught %s\\n", err.identifier);
end
fflush (stdout);
after = [Ornivel(20000, 5, 5); OrnivelPlan(3000, 5, 5, [], 0:300:3000)];
printf ("same %d\\n", isequal (before, after));
"""



def threads(pid):
    try:
        return len(os.listdir("/proc/%d/task" % pid))
    except OSError:
        return 0


failures = []
for call, identifier in [("Ornivel (1e6, 5, 5)", "Ornivel:interrupted"),
                         ("OrnivelPlan (1e6, 5, 5, [], 0:10000:1e6)", "OrnivelPlan:interrupted")]:
    octave = subprocess.Popen(
        [OCTAVE, "--no-init-file", "--no-history", "--quiet", "--path", PLUGIN_DIR,
         "--eval", SCRIPT.format(call=call)],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    ready = octave.stdout.readline().strip()
    # The call is under way once the walk's worker thread exists: Octave has
    # one thread more than when it was ready. On one core the walk runs alone,
    # and the signal may come just before it.
    if len(os.sched_getaffinity(0)) >= 2:
        before = threads(octave.pid)
        while threads(octave.pid) <= before and octave.poll() is None:
            time.sleep(0.001)
    octave.send_signal(signal.SIGINT)
    sent = time.monotonic()
    caught = octave.stdout.readline().split()
    stopped = time.monotonic() - sent
    rest = octave.stdout.read().split()
    octave.wait()
    # For information: how soon the call ended. It takes 40 s or more; that it
    # did not finish (the error was caught) is what counts.
    print("%s: %s %.3f s after SIGINT" % (call, " ".join(caught), stopped))
    if ready != "ready" or caught != ["caught", identifier] or rest != ["same", "1"]:
        failures.append(call)
        print("FAILED:", call, ready, caught, rest)
sys.exit(1 if failures else 0)
