"""Runs the guide's auditor's path as a user would: the walk-through, the
drawing page (the order and the worksheet) and the evaluating page (the
findings and the conclusion), and compares the output they show with what
the tool prints.

Usage: check_guide_path.py PAGES_DIR SOURCE_DIR ORNIVEL

Each page holds one worked example (a ```console block: "$ " lines are
commands, the lines after one are what it prints, a command ending in
"  # ..." is run without its output checked) and may hold ```sh blocks of
further commands. The blocks run in the order of the pages and of the
blocks, in one folder with the source's examples/, `ornivel` being this
build's tool; every command must succeed and write the files the path names.
"""

import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

PAGES = {
    "guide/auditors-path.md": "# The auditor's path",
    "guide/drawing/selection.md": "# Drawing the sample",
    "guide/evaluating/findings.md": "# Evaluating the findings",
}
BLOCK = re.compile(r"^```(console|sh)\n(.*?)^```", re.S | re.M)

pages, source, tool = (Path(argument).resolve() for argument in sys.argv[1:4])


def console_commands(block):
    """(command, shown lines or None) for each "$ " line of a console block."""
    found = []
    for line in block.splitlines():
        if line.startswith("$ "):
            command = line[2:]
            unchecked = command.endswith("  # ...")
            found.append((command[:-len("  # ...")] if unchecked else command,
                          None if unchecked else []))
        elif found and found[-1][1] is not None:
            found[-1][1].append(line)
    return found


steps = []  # (page, kind, script, shown lines or None)
for name, title in PAGES.items():
    text = (pages / name).read_text(encoding="utf-8")
    if not text.startswith(title):
        sys.exit(f"{name} does not open with '{title}'")
    blocks = BLOCK.findall(text)
    examples = [body for kind, body in blocks if kind == "console"]
    if len(examples) != 1:
        sys.exit(f"{name}: expected one worked example (a console block); found {len(examples)}")
    for kind, body in blocks:
        if kind == "console":
            commands = console_commands(body)
            if not any(shown for _, shown in commands):
                sys.exit(f"{name}: its worked example shows no output")
            steps += [(name, command, shown) for command, shown in commands]
        else:
            steps.append((name, body, None))

with tempfile.TemporaryDirectory() as folder:
    os.symlink(source / "examples", Path(folder) / "examples")
    tools = Path(folder) / "bin"
    tools.mkdir()
    os.symlink(tool, tools / "ornivel")
    env = dict(os.environ, PATH=f"{tools}:{os.environ['PATH']}")
    for name, script, shown in steps:
        done = subprocess.run(["bash", "-c", "set -euo pipefail\n" + script], cwd=folder,
                              env=env, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"{name}: the commands failed:\n{script}\n{done.stdout[-3000:]}\n"
                     f"{done.stderr[-3000:]}")
        if shown is not None and done.stdout.splitlines() != shown:
            sys.exit(f"{name}: $ {script} prints\n{done.stdout}\nbut the guide shows\n" +
                     "\n".join(shown))
    for name in ("order.csv", "sheet.csv", "filled.csv", "evaluation.json", "evaluation.svg"):
        if not (Path(folder) / name).is_file():
            sys.exit(f"the guide's commands did not write {name}")
print(f"{len(steps)} steps of the guide's auditor's path run as shown")
