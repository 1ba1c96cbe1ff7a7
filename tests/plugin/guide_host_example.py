"""The stand-in host's call on the guide's page of the plug-in, run as the
page writes it and held to the output the page shows in its comments.

    guide_host_example.py PAGE PLUGIN HOST_COMMAND...

The page's block after "runner that loads a plug-in file" gives commands
run from a clone's root with the x86-64 preset's build (build/x86-64/...),
each followed by the lines it prints as "# LINE"; here the runner is
HOST_COMMAND and the page's plug-in file is PLUGIN, this build's.
"""

import re
import subprocess
import sys
from pathlib import Path

page, plugin, host = Path(sys.argv[1]), sys.argv[2], sys.argv[3:]
RUNNER = "build/x86-64/standin_host/ornivel-host"
PAGE_PLUGIN = "build/x86-64/mex/Ornivel.mexa64"

block = re.search(r"runner that loads a plug-in file.*?^```sh\n(.*?)^```",
                  page.read_text(encoding="utf-8"), re.S | re.M)
if not block:
    sys.exit(f"{page} has no block of the stand-in host's calls")
calls = []
for line in block.group(1).splitlines():
    if line.startswith(RUNNER + " ") and "[OPTIONS]" not in line:
        calls.append((line[len(RUNNER) + 1:].split(), []))
    elif line.startswith("# ") and calls:
        calls[-1][1].append(line[2:])
if not calls or not all(expected for _, expected in calls):
    sys.exit(f"{page}: no call of the stand-in host with the output it prints")

failures = 0
for arguments, expected in calls:
    arguments = [plugin if a == PAGE_PLUGIN else a for a in arguments]
    done = subprocess.run(host + arguments, capture_output=True, text=True)
    printed = done.stdout.splitlines()
    if done.returncode != 0 or printed != expected:
        failures += 1
        print(f"ornivel-host {' '.join(arguments)} (exit {done.returncode}) printed\n" +
              "\n".join(printed) + "\n  and the page says\n" + "\n".join(expected))
print(f"{len(calls)} calls of the page, {failures} printed something else")
sys.exit(1 if failures else 0)
