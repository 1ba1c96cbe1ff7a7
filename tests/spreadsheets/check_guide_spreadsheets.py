"""Runs the guide's Spreadsheets page as shown: its worked example, its
commands, then its Python block, on the invoices' population book of
examples/ (which must hold the CSV file's invoices, cell for cell).

Usage: check_guide_spreadsheets.py PAGE EXAMPLES ORNIVEL [PYTHON_PACKAGE_DIR]

The commands run in order in a folder that holds EXAMPLES as examples/,
`ornivel` being this build's tool; the worked example's output must be what
the page shows. Where the page says to fill in the marked column, the test
fills it with openpyxl (the items at draws 12, 25, 30 and 33 marked, as in
the auditor's path). Each result file must then open as a workbook.
"""

import os
import re
import subprocess
import sys
import tempfile
import zipfile

import openpyxl

page, examples, ornivel = sys.argv[1:4]
examples = os.path.abspath(examples)
if os.path.exists(ornivel):
    ornivel = os.path.abspath(ornivel)
package = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else ""
text = open(page, encoding="utf-8").read()
if not text.startswith("# Spreadsheets\n"):
    sys.exit(f"{page} does not open with '# Spreadsheets'")
blocks = re.findall(r"```(console|sh|python|r)\n(.*?)```", text, re.S)
if [language for language, _ in blocks].count("console") != 1:
    sys.exit(f"{page}: expected one worked example (a console block)")
work = tempfile.mkdtemp(prefix="ornivel-guide-spreadsheets-")
os.symlink(examples, os.path.join(work, "examples"))

# The population book is the CSV file's invoices: the same header, ids and
# customers as text, the amounts as numbers.
rows = [line.split(",") for line in open(os.path.join(examples, "invoices-250.csv")).read().split()]
book = openpyxl.load_workbook(os.path.join(examples, "invoices-250.xlsx"))
if book.sheetnames != ["Invoices"]:
    sys.exit(f"invoices-250.xlsx: sheets {book.sheetnames}, not ['Invoices']")
held = [list(row) for row in book["Invoices"].iter_rows(values_only=True)]
wanted = [rows[0]] + [[invoice, customer, float(amount)] for invoice, customer, amount in rows[1:]]
if held != wanted:
    sys.exit("examples/invoices-250.xlsx does not hold the invoices of invoices-250.csv")


def fill():
    book = openpyxl.load_workbook(os.path.join(work, "sheet.xlsx"))
    for row in range(2, 35):
        book["Draws"].cell(row, 4).value = int(row - 1 in (12, 25, 30, 33))
    book.save(os.path.join(work, "filled.xlsx"))


def run(command):
    command = re.sub(r"^ornivel\b", ornivel.replace("\\", "\\\\"), command)
    return subprocess.run(["bash", "-c", f"set -euo pipefail; {command}"], cwd=work,
                          capture_output=True, check=False)


failures = []
for language, body in blocks:
    if language == "console":
        commands = []
        for line in body.splitlines():
            if line.startswith("$ "):
                commands.append([line[2:].removesuffix("  # ..."),
                                 None if line.endswith("  # ...") else []])
            elif commands and commands[-1][1] is not None:
                commands[-1][1].append(line)
        for command, shown in commands:
            done = run(command)
            if done.returncode != 0:
                failures.append(f"$ {command}: {done.stderr.decode()}")
            elif shown is not None and done.stdout.decode().splitlines() != shown:
                failures.append(f"$ {command} prints\n{done.stdout.decode()}"
                                "but the page shows\n" + "\n".join(shown))
    elif language == "sh":
        for line in body.splitlines():
            if line.startswith("# fill in"):
                fill()
            command = line.split("  #")[0].strip()
            if not command or command.startswith("#"):
                continue
            done = run(command)
            if done.returncode != 0:
                failures.append(f"{line}: {done.stderr.decode()}")
    elif language == "python" and package:
        done = subprocess.run([sys.executable, "-c", "import ornivel\n" + body], cwd=work,
                              env=dict(os.environ, PYTHONPATH=package), capture_output=True,
                              check=False)
        if done.returncode != 0:
            failures.append(f"the Python block: {done.stderr.decode()}")
for name in ("order.xlsx", "sheet.xlsx", "evaluation.xlsx", "boundary.xlsx", "plan.xlsx"):
    target = os.path.join(work, name)
    if not os.path.exists(target) or not zipfile.is_zipfile(target):
        failures.append(f"{name}: not written as a workbook")
if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"the guide's Spreadsheets page runs as shown ({len(blocks)} blocks)")
