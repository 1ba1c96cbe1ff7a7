"""Runs every worked example of the guide and holds it to what the guide
says it prints.

    examples_test.py [--also FILE] [--with NAME=PROGRAM ...] PAGES_DIR EXAMPLES_DIR WORK_DIR TOOL [ARGS...]

An example is a fenced block marked `console` in a page of PAGES_DIR: each
line that starts with "$ " is a command, and the lines after it, up to the
next command or the end of the block, are exactly what it prints. The
commands of one page run in order in one bash session (set -euo pipefail),
in a folder of WORK_DIR that holds a copy of the source's examples/, with
`ornivel` being TOOL [ARGS...]. A block marked `console` whose command's
output the guide leaves out ends the command with "  # ..." (it must still
succeed). --also FILE (the README) is held to its examples the same way.

A command may go on over lines that start with "> " (as a shell shows the
lines of a here-document), before its first line of output. The pages of the
language packages call python3, Rscript or octave-cli: --with NAME=PROGRAM
(before PAGES_DIR, repeated; PROGRAM split into words as the shell splits
them, so that it may carry options, such as one that leaves the developer's
own startup files unread) makes NAME run PROGRAM in the sessions, with the
environment the test is given (PYTHONPATH, R_LIBS, OCTAVE_PATH naming the
built packages); a page that calls one of these not given is skipped, and
says so.
"""

import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

arguments = sys.argv[1:]
also = []
if arguments[:1] == ["--also"]:
    also = [Path(arguments[1]).resolve()]
    arguments = arguments[2:]
# The language packages' front ends a page may call, and those this build has.
FRONT_ENDS = ("python3", "Rscript", "octave-cli")
given = {}
while arguments[:1] == ["--with"]:
    name, _, program = arguments[1].partition("=")
    if name not in FRONT_ENDS or not program:
        sys.exit(f"--with takes one of {', '.join(FRONT_ENDS)}=PROGRAM, not {arguments[1]!r}")
    given[name] = shlex.split(program)
    arguments = arguments[2:]
pages, examples, work = (Path(a).resolve() for a in arguments[:3])
tool = arguments[3:]

BLOCK = re.compile(r"^```console\n(.*?)^```", re.S | re.M)


def commands_of(block):
    """(command, expected lines or None) for each "$ " line of a block."""
    found = []
    going_on = False
    for line in block.splitlines():
        if line.startswith("$ "):
            command = line[2:]
            unchecked = command.endswith("  # ...")
            found.append([command[:-len("  # ...")] if unchecked else command,
                          None if unchecked else []])
            going_on = True
        elif going_on and (line.startswith("> ") or line == ">"):
            found[-1][0] += "\n" + line[2:]
        elif found:
            going_on = False
            if found[-1][1] is not None:
                found[-1][1].append(line)
        else:
            sys.exit(f"a console block starts without a command: {line!r}")
    return found


failures = []
count = 0
# The README points into the guide's sources: each relative link must name
# a file that is there (the site's own links are checked when it is built).
for document in also:
    for target in re.findall(r"\]\(([^)#]+)(?:#[^)]*)?\)", document.read_text(encoding="utf-8")):
        if "://" not in target and not (document.parent / target).exists():
            failures.append(f"{document.name}: links to {target}, which is not there")
# `ornivel` is also a program on PATH, for a command that runs it from
# another program (`timeout ... ornivel ...`), where a function is not seen.
wrapper = work / "bin" / "ornivel"
wrapper.parent.mkdir(parents=True, exist_ok=True)
wrapper.write_text(f"#!/bin/sh\nexec {' '.join(shlex.quote(a) for a in tool)} \"$@\"\n", encoding="utf-8")
wrapper.chmod(0o755)
for page in also + sorted(pages.rglob("*.md")):
    examples_of_page = [c for block in BLOCK.findall(page.read_text(encoding="utf-8"))
                        for c in commands_of(block)]
    if not examples_of_page:
        continue
    name = page.relative_to(pages) if page.is_relative_to(pages) else Path(page.name)
    called = {c.split()[0] for c, _ in examples_of_page if c.split()}
    missing = sorted(called & (set(FRONT_ENDS) - set(given)))
    if missing:
        print(f"skipped {name}: this build has no {', '.join(missing)} to run it with")
        continue
    folder = work / name.with_suffix("")
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    shutil.copytree(examples, folder / "examples")
    # One session for the page, so that a later command may read a file an
    # earlier one wrote; each command's output is framed by a marker line.
    script = ["set -euo pipefail", f"ornivel() {{ {' '.join(shlex.quote(a) for a in tool)} \"$@\"; }}"]
    script.append(f"export PATH={shlex.quote(str(wrapper.parent))}:\"$PATH\"")
    script += [f"{front_end}() {{ {' '.join(shlex.quote(a) for a in program)} \"$@\"; }}"
               for front_end, program in given.items()]
    for number, (command, _) in enumerate(examples_of_page):
        script.append(f"echo '@@ornivel-example {number}'")
        script.append(command)
    done = subprocess.run(["bash", "-c", "\n".join(script)], cwd=folder, capture_output=True,
                          text=True, timeout=1800)
    printed = {}
    current = None
    for line in done.stdout.splitlines():
        marker = re.fullmatch(r"@@ornivel-example (\d+)", line)
        if marker:
            current = int(marker.group(1))
            printed[current] = []
        elif current is not None:
            printed[current].append(line)
    last = max(printed, default=-1)
    for number, (command, expected) in enumerate(examples_of_page):
        count += 1
        if number == last and done.returncode != 0:
            failures.append(f"{name}: '{command}' failed (exit {done.returncode}): "
                            f"{done.stderr.strip()[-2000:]}")
            break
        if number > last:
            failures.append(f"{name}: '{command}' did not run (exit {done.returncode})")
            break
        if expected is not None and printed[number] != expected:
            failures.append(f"{name}: '{command}' printed\n" + "\n".join(printed[number]) +
                            "\n  and the guide says\n" + "\n".join(expected))

for failure in failures:
    print("FAIL", failure)
print(f"{count} commands of the guide's examples run")
sys.exit(1 if failures or count == 0 else 0)
