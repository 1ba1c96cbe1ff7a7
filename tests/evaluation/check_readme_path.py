"""Runs the README's auditor's path as a user would, and compares the output it
shows with what the tool prints.

Usage: check_readme_path.py README SOURCE_DIR ORNIVEL
"""

import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

readme, source, tool = (Path(argument).resolve() for argument in sys.argv[1:4])
text = readme.read_text(encoding="utf-8")
section = re.search(r"^## The auditor's path.*?\n(.*?)(?=^## )", text, re.S | re.M)
if not section:
    sys.exit("README.md has no section '## The auditor's path'")
commands = re.findall(r"^```sh\n(.*?)^```", section.group(1), re.S | re.M)
shown = re.findall(r"^```\n\$ (.*?)\n(.*?)^```", section.group(1), re.S | re.M)
if len(commands) != 1 or not shown:
    sys.exit("expected one block of commands and a block of output in the section")

with tempfile.TemporaryDirectory() as folder:
    os.symlink(source / "examples", Path(folder) / "examples")
    tools = Path(folder) / "bin"
    tools.mkdir()
    os.symlink(tool, tools / "ornivel")
    env = dict(os.environ, PATH=f"{tools}:{os.environ['PATH']}")
    script = "set -euo pipefail\n" + commands[0]
    done = subprocess.run(["bash", "-c", script], cwd=folder, env=env, capture_output=True,
                          text=True)
    if done.returncode != 0:
        sys.exit(f"the README's commands failed:\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}")
    for command, output in shown:
        printed = subprocess.run(["bash", "-c", command], cwd=folder, env=env,
                                 capture_output=True, text=True, check=True).stdout
        if printed != output:
            sys.exit(f"$ {command} prints\n{printed}\nbut the README shows\n{output}")
    for name in ("order.csv", "sheet.csv", "filled.csv", "evaluation.json", "evaluation.svg"):
        if not (Path(folder) / name).is_file():
            sys.exit(f"the README's commands did not write {name}")
print("1 passed, 0 failed")
