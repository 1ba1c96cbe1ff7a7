"""Runs every command block of the guide's page on the boundary on the
command line, and then of its page on priors, as a user would after the
install the first describes.

    guide_commands_test.py BOUNDARY_PAGE PRIORS_PAGE SOURCE_DIR BUILD_DIR WORK_DIR

The blocks run in order in one bash session (set -euo pipefail), in a folder
of WORK_DIR that shows the source folder's examples/ (so that what the
commands write stays out of the source tree), with HOME in WORK_DIR so that the install into ~/.local lands
there. The page's build folder build/x86-64 becomes this test's own build,
so each deliverable checks its own tool. A command's trailing comment that
holds only numbers ("# 1 1 2 2 2 3 3 3 3 3") is what it must print, and
what a console block shows after "$ ornivel ..." is what the installed tool
prints. The installed tool then serves the page and its API (ornivel serve).
"""

import json
import os
import re
import subprocess
import sys
import urllib.request
from pathlib import Path

boundary_page, priors_page, source, build, work = (Path(a).resolve() for a in sys.argv[1:6])
sections = ""
for page, title in ((boundary_page, "The boundary on the command line"),
                    (priors_page, "Priors from what is known")):
    text = page.read_text(encoding="utf-8")
    if not text.startswith(f"# {title}\n"):
        sys.exit(f"{page} is not the guide's page '{title}'")
    sections += text
blocks = re.findall(r"^```sh\n(.*?)^```", sections, re.S | re.M)
if len(blocks) < 2:
    sys.exit(f"expected the install block and examples in the pages; found {len(blocks)} blocks")

# Where the build's programs run under an emulator (an IA-32 build on a
# kernel without 32-bit execution), `ornivel` in the guide's commands is the
# installed tool run by the emulator.
EMULATOR = os.environ.get("ORNIVEL_TEST_EMULATOR", "") if os.environ.get("ORNIVEL_TEST_EMULATED") == "1" else ""
PRELUDE = f'ornivel() {{ "{EMULATOR}" "$(type -P ornivel)" "$@"; }}' if EMULATOR else ""

script = ["set -euo pipefail", PRELUDE]
checks = 0
for number, block in enumerate(blocks, 1):
    block = block.replace("build/x86-64", str(build))
    for line in block.splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        command, _, comment = line.partition("  # ")
        expected = comment.strip()
        shown = line.replace("'", "'\\''")
        script.append(f"echo '$ {shown}'")
        if re.fullmatch(r"-?\d+( -?\d+)*", expected):
            checks += 1
            script.append(f"got=$({command})")
            script.append(f'[ "$got" = "{expected}" ] || '
                          f'{{ echo "block {number}: printed \'$got\', the guide says \'{expected}\'"; exit 1; }}')
        else:
            script.append(command)
work.mkdir(parents=True, exist_ok=True)
home = work / "home"
home.mkdir(exist_ok=True)
folder = work / "repository"
folder.mkdir(exist_ok=True)
if not (folder / "examples").exists():
    (folder / "examples").symlink_to(source / "examples")
env = dict(os.environ, HOME=str(home))
result = subprocess.run(["bash", "-c", "\n".join(script)], cwd=folder, env=env,
                        capture_output=True, text=True)
print(result.stdout[-6000:])
print(result.stderr[-3000:], file=sys.stderr)
if result.returncode != 0:
    sys.exit(f"a command of the guide's pages on the boundary and priors failed (status {result.returncode})")
installed = home / ".local" / "bin" / "ornivel"
if not installed.exists():
    sys.exit(f"the guide's install did not put the tool at {installed}")
for page in ["ornivel.1", "ornivel-plan.1", "ornivel-select.1", "ornivel-worksheet.1",
             "ornivel-evaluate.1", "ornivel-prior.1", "ornivel-serve.1"]:
    man = home / ".local" / "share" / "man" / "man1" / page
    if not man.exists():
        sys.exit(f"the install has no man page at {man}")
# The installed tool serves the page and its API on a free loopback port (a
# build without the server says so, and there is nothing to serve).
serve = subprocess.Popen(([EMULATOR] if EMULATOR else []) + [str(installed), "serve", "--port", "0"], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, env=env)
try:
    first = serve.stdout.readline()
    address = re.fullmatch(r"ornivel serve: (http://127\.0\.0\.1:\d+/)\n", first)
    if address:
        with urllib.request.urlopen(address.group(1), timeout=30) as answer:
            page = answer.read().decode("utf-8")
            if "<title>Ornivel" not in page or "script-src 'self'" not in answer.headers["Content-Security-Policy"]:
                sys.exit(f"the installed ornivel serve answered / with:\n{page[:400]}")
        with urllib.request.urlopen(address.group(1) + "app.js", timeout=30) as answer:
            if len(answer.read()) < 1000:
                sys.exit("the installed ornivel serve has no page script")
        with urllib.request.urlopen(address.group(1) + "api/version", timeout=30) as answer:
            version = json.loads(answer.read())
        if set(version) != {"build", "version"}:
            sys.exit(f"the installed ornivel serve answered /api/version with {version}")
        print(f"the installed ornivel serve showed the page and {version}")
    else:
        serve.wait(timeout=30)
        problem = serve.stderr.read()
        if "has no server" not in problem:
            sys.exit(f"the installed ornivel serve printed {first!r} and {problem!r}")
        print("the installed tool has no server: " + problem.strip())
finally:
    serve.kill()
    serve.wait()
# What the pages' console blocks show, "$ ornivel ..." and what it prints, is
# what the installed tool prints (a command ending in "  # ..." is not shown).
shown = []
for block in re.findall(r"^```console\n(.*?)^```", sections, re.S | re.M):
    for line in block.splitlines():
        if line.startswith("$ "):
            shown.append([line[2:], None if line.endswith("  # ...") else ""])
        elif shown and shown[-1][1] is not None:
            shown[-1][1] += line + "\n"
shown = [(command, output) for command, output in shown
         if command.startswith("ornivel ") and output is not None]
for command, output in shown:
    got = subprocess.run(["bash", "-c", PRELUDE + "\n" + command], cwd=folder, capture_output=True, text=True,
                         env=dict(env, PATH=f"{home / '.local' / 'bin'}:{os.environ['PATH']}")).stdout
    if got != output:
        sys.exit(f"the guide shows for '{command}':\n{output}\nthe tool prints:\n{got}")
if not shown:
    sys.exit("the pages show no output of the tool ('$ ornivel ...' in a console block)")
print(f"{len(blocks)} blocks ran, {checks} printed values matched, {len(shown)} shown outputs matched, "
      "tool and man page installed")
