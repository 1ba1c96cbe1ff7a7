"""Builds the guide's static site.

    build_site.py SOURCE_DIR OUTPUT_DIR WORK_DIR COMMANDS ERRORS TOOL [ARGS...]

SOURCE_DIR holds mkdocs.yml and pages/. The pages are copied to WORK_DIR,
the command reference is written there from the tool's own help (TOOL
[ARGS...] is how the tool is run; COMMANDS, comma-separated, are its commands,
"" for the boundary itself), the reference of errors from the one catalogue of
errors (ERRORS is the program that prints it, errors/list_errors.cpp), and
mkdocs builds the site into OUTPUT_DIR in strict mode, so a missing page or a
broken link fails the build.

The site loads nothing from elsewhere. The theme writes one small inline
script into every page; its SHA-256 goes into OUTPUT_DIR/script-hashes.txt,
which ornivel serve reads to allow exactly those scripts and no others.
"""

import base64
import hashlib
import re
import shutil
import subprocess
import sys
from pathlib import Path


def help_text(tool, command):
    arguments = ([command] if command else []) + ["--help"]
    done = subprocess.run(tool + arguments, capture_output=True, text=True, check=False)
    if done.returncode != 0 or not done.stdout.strip():
        sys.exit(f"'{' '.join(tool + arguments)}' failed ({done.returncode}): {done.stderr}")
    return done.stdout


def command_page(command, text):
    name = f"ornivel {command}" if command else "ornivel"
    # The help is shown as the tool prints it; only its first line, the usage,
    # is lifted into the page's opening sentence.
    fence = "~~~~"
    return (f"# {name}\n\n"
            f"What `{name} --help` prints; `man {name.replace(' ', '-')}` shows the same text.\n\n"
            f"{fence}text\n{text.rstrip()}\n{fence}\n")


def write_reference(work, tool, commands):
    folder = work / "pages" / "reference" / "commands"
    folder.mkdir(parents=True, exist_ok=True)
    index = ["# Commands", "",
             "Every command and option, as the tool's own help states them (this part of the",
             "guide is made from that help when the guide is built, so it cannot drift).", ""]
    for command in commands:
        page = (command or "boundary") + ".md"
        (folder / page).write_text(command_page(command, help_text(tool, command)), encoding="utf-8")
        title = f"ornivel {command}" if command else "ornivel (the boundary)"
        index.append(f"- [{title}]({page})")
    (folder / "index.md").write_text("\n".join(index) + "\n", encoding="utf-8")


# The front ends that raise identifiers, in the order of the page, with the
# words its sections open with; the catalogue names them so (errors.h).
ERROR_SECTIONS = [
    ("Ornivel", "The boundary's plug-in, `Ornivel(N, limitPercent, oddsPercent[, weights])`, "
                "in a host and in GNU Octave."),
    ("OrnivelPlan", "The plan's plug-in, `OrnivelPlan(N, limitPercent, oddsPercent, n, K[, "
                    "weights])`."),
    ("OrnivelPrior", "The prior's plug-in, `OrnivelPrior(N, limitPercent, method, "
                     "parameters...)`."),
    ("ornivel serve", "The JSON API of `ornivel serve`: a refused request is answered with an "
                      "HTTP status and the body `{\"error\": {\"id\": ..., \"message\": "
                      "...}}`, the identifier and the message. Where the identifier is also a "
                      "plug-in's, the fault is the same."),
    ("The page", "The page `ornivel serve` shows the server's errors as they come; these it "
                 "words itself."),
]


def read_catalogue(program):
    """The catalogue's entries, as the program prints them (errors/list_errors.cpp)."""
    done = subprocess.run(program, capture_output=True, text=True, check=False)
    if done.returncode != 0 or not done.stdout.strip():
        sys.exit(f"'{' '.join(program)}' failed ({done.returncode}): {done.stderr}")
    entries = []
    for line in done.stdout.splitlines():
        identifier, raised_by, r_condition, python_exception, grid_fault, cause = line.split("\t")
        entries.append({"identifier": identifier,
                        "raised_by": raised_by.split(",") if raised_by else [],
                        "r": r_condition, "python": python_exception, "grid": grid_fault,
                        "cause": cause})
    return entries


def code(text):
    return f"`{text}`" if text else ""


def errors_page(entries):
    lines = ["# Errors", "",
             "Every error identifier a caller can catch, from the plug-ins, `ornivel serve` and "
             "the page, and every condition the R and Python packages signal, with its cause. "
             "Each error's message names the input and what was expected; the identifier (or, "
             "in R, the condition's class) is what a script tests for. This page is made from "
             "the one catalogue of errors (`errors/include/ornivel/errors.h`) when the guide "
             "is built, so it cannot drift from what the front ends raise.", "",
             "In R every error is a condition of class `ornivel_error` with a subclass naming "
             "the fault (the column R); the Python package raises Python's own exceptions "
             "(the column Python), its message starting with the argument's name, and a "
             "grid's refused row names its fault in its error column (the column Python grid, "
             "and [the names of faults](#names-of-faults)). The "
             "command-line tool raises no identifiers: it prints `ornivel: ` and the message "
             "on standard error and leaves with its exit status (2 bad input, 3 out of memory, "
             "1 the result could not be written; [the command reference](commands/index.md) "
             "gives each command's).", ""]
    for front_end, opening in ERROR_SECTIONS:
        # A help file's error belongs to the plug-in it stands in for.
        chosen = [e for e in entries if front_end in e["raised_by"] or
                  ("help file" in e["raised_by"] and e["identifier"].split(":")[0] == front_end)]
        lines += [f"## {front_end}", "", opening, "",
                  "| Identifier | Cause | R | Python |", "| --- | --- | --- | --- |"]
        for e in chosen:
            lines.append(f"| {code(e['identifier'])} | {e['cause']} | {code(e['r'])} | "
                         f"{code(e['python'])} |")
        lines.append("")
    lines += ["## The R and Python packages only", "",
              "Faults of the packages' own arguments, with no identifier elsewhere.", "",
              "| R | Python | Python grid | Cause |", "| --- | --- | --- | --- |"]
    for e in entries:
        if not e["identifier"]:
            lines.append(f"| {code(e['r'])} | {code(e['python'])} | {code(e['grid'])} | "
                         f"{e['cause']} |")
    lines += ["", "## Names of faults", "",
              "Each name of a fault that the R package signals as a condition's class, or that a "
              "refused row of a Python grid (`ornivel.grid`, `python -m ornivel grid`) records in "
              "its error column, and the identifiers of the same fault elsewhere.", "",
              "| Name | R | Python grid | Identifiers of the same fault |",
              "| --- | --- | --- | --- |"]
    names = sorted({e["r"] for e in entries if e["r"]} | {e["grid"] for e in entries if e["grid"]})
    for name in names:
        identifiers = [code(e["identifier"]) for e in entries
                       if e["identifier"] and name in (e["r"], e["grid"])]
        in_r = "yes" if any(e["r"] == name for e in entries) else ""
        in_grid = "yes" if any(e["grid"] == name for e in entries) else ""
        lines.append(f"| {code(name)} | {in_r} | {in_grid} | {', '.join(identifiers)} |")
    return "\n".join(lines) + "\n"


def write_errors(work, program):
    folder = work / "pages" / "reference"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "errors.md").write_text(errors_page(read_catalogue(program)), encoding="utf-8")


def inline_script_hashes(site):
    hashes = set()
    for page in site.rglob("*.html"):
        text = page.read_text(encoding="utf-8")
        for script in re.finditer(r"<script(?![^>]*\bsrc=)([^>]*)>(.*?)</script>", text, re.S):
            if 'type="application/json"' in script.group(1):
                continue  # data, never run
            digest = hashlib.sha256(script.group(2).encode("utf-8")).digest()
            hashes.add("sha256-" + base64.b64encode(digest).decode("ascii"))
    return sorted(hashes)


def main():
    source, output, work = (Path(a).resolve() for a in sys.argv[1:4])
    commands = sys.argv[4].split(",")
    errors = [sys.argv[5]]
    tool = sys.argv[6:]
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    shutil.copy(source / "mkdocs.yml", work / "mkdocs.yml")
    shutil.copytree(source / "pages", work / "pages")
    # The pictures the guide shows are the ones the tests keep in examples/.
    images = work / "pages" / "images"
    images.mkdir()
    for picture in sorted((source.parent / "examples").glob("*.png")):
        shutil.copy(picture, images / picture.name)
    write_reference(work, tool, commands)
    write_errors(work, errors)
    if output.exists():
        shutil.rmtree(output)
    done = subprocess.run(["mkdocs", "build", "--strict", "--quiet", "--config-file",
                           str(work / "mkdocs.yml"), "--site-dir", str(output)],
                          capture_output=True, text=True, check=False)
    sys.stderr.write(done.stderr)
    if done.returncode != 0:
        sys.exit(f"mkdocs build failed ({done.returncode})")
    # A site that names another host would load it at run time.
    for page in output.rglob("*.html"):
        text = page.read_text(encoding="utf-8")
        loads = re.findall(r'<(?:script|img|iframe|source)\b[^>]*\bsrc="(https?://[^"]+)"', text)
        loads += re.findall(r'<link\b[^>]*\bhref="(https?://[^"]+)"', text)
        for address in loads:
            sys.exit(f"{page.relative_to(output)}: loads {address}; the guide loads nothing from elsewhere")
    (output / "script-hashes.txt").write_text("\n".join(inline_script_hashes(output)) + "\n",
                                              encoding="utf-8")


if __name__ == "__main__":
    main()
