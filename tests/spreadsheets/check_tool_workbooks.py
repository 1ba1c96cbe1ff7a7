"""Workbooks through the command-line tool: written, read back, refused.

Writes the worksheet, the order of the draws, the boundary, the plan and the
evaluation as .xlsx and reads each with openpyxl (typed columns, the frozen
header, the widths, the Plan sheet's facts) against the tool's own JSON, bit
for bit; fills a book in with openpyxl and evaluates it against the CSV
sheet filled the same way; reads populations from hand-made books (shared
and inline strings, numbers, sparse rows, a sheet by name); and makes each
refusal of a bad book happen once, with its sheet, cell and reason, and
nothing written.

Usage: check_tool_workbooks.py ORNIVEL
"""

import json
import os
import struct
import subprocess
import sys
import tempfile

import openpyxl

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xlsx_fixtures import make_book, population_cells  # noqa: E402

ORNIVEL = sys.argv[1]
FAILURES = []
WORK = tempfile.mkdtemp(prefix="ornivel-workbooks-")


def path(name):
    return os.path.join(WORK, name)


def run(*args):
    return subprocess.run([ORNIVEL, *map(str, args)], capture_output=True, check=False)


def ok(*args):
    done = run(*args)
    if done.returncode != 0:
        raise SystemExit(f"ornivel {' '.join(map(str, args))} failed: {done.stderr.decode()}")
    return done.stdout


def expect(condition, what):
    if not condition:
        FAILURES.append(what)


def bits(x):
    return struct.pack("<d", float(x))


def cell_number(value):
    """A number cell, or the exact digits the writer puts in text when 16
    digits do not hold the double."""
    return float(value) if isinstance(value, str) else value


def facts(book, sheet="Plan"):
    out = {}
    for row in list(book[sheet].iter_rows(values_only=True))[1:]:
        exact = row[2] if len(row) > 2 else None
        out[row[0]] = exact if exact is not None else row[1]
    return out


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)
    return path(name)


# ------------------------------------------------------------ the worksheet

IDS = [f"{i:05d}" for i in range(1, 121)]  # leading zeros that must survive
write("population.csv", ("invoice,amount\n" + "".join(f"{i},{n}.5\n" for n, i in enumerate(IDS))).encode())
write("population.xlsx", make_book([("Items", population_cells(IDS))]))
SEED = 18446744073709551557  # above 2^53: a double would lose its digits

# The order from the book is the order from the CSV file, byte for byte.
expect(ok("select", "-P", path("population.xlsx"), "-i", "invoice", "-s", SEED, "-f", "csv") ==
       ok("select", "-P", path("population.csv"), "-i", "invoice", "-s", SEED, "-f", "csv"),
       "select: the book's order differs from the CSV file's")

ok("worksheet", "120", "4", "10", "-P", path("population.xlsx"), "-i", "invoice", "-s", SEED,
   "-o", path("sheet.xlsx"))
ok("worksheet", "120", "4", "10", "-P", path("population.csv"), "-i", "invoice", "-s", SEED,
   "-o", path("sheet.csv"))
book = openpyxl.load_workbook(path("sheet.xlsx"))
expect(book.sheetnames == ["Draws", "Plan"], f"worksheet sheets {book.sheetnames}")
draws = book["Draws"]
header = [c.value for c in draws[1]]
expect(header == ["draw", "id", "boundary", "marked", "misstatement", "note"],
       f"worksheet header {header}")
expect(draws.freeze_panes == "A2", f"worksheet header not frozen: {draws.freeze_panes}")
expect(all(draws.column_dimensions[c].width and draws.column_dimensions[c].width > 5
           for c in "ABCDEF"), "worksheet columns without a width")
csv_rows = [line.split(",") for line in open(path("sheet.csv")).read().splitlines()
            if line and line[0].isdigit()]
rows = list(draws.iter_rows(min_row=2, values_only=True))
expect(len(rows) == 120 and all(isinstance(r[0], int) and isinstance(r[1], str) and
                                isinstance(r[2], (int, float)) for r in rows),
       "worksheet: draw and boundary are not numbers, or the id is not text")
expect([(str(r[0]), r[1], repr(float(r[2])).removesuffix(".0")) for r in rows] ==
       [(r[0], r[1], r[2]) for r in csv_rows], "worksheet: the book's rows differ from the CSV sheet's")
plan = facts(book)
expect(plan["seed"] == str(SEED) and plan["populationSize"] == 120 and plan["limitPercent"] == 4,
       f"worksheet Plan facts {plan}")

# Filled in with openpyxl, as an auditor's spreadsheet would, and evaluated:
# the same result as the CSV sheet filled the same way.
MARKS = [0] * 9 + [1] + [0] * 10 + [1]
for row, mark in enumerate(MARKS, start=2):
    draws.cell(row, 4).value = mark
draws.cell(11, 5).value = 125.40
draws.cell(11, 6).value = "invoice paid twice"
book.save(path("filled.xlsx"))
lines = open(path("sheet.csv")).read().splitlines()
filled = []
for line in lines:
    if line and line[0].isdigit():
        draw = int(line.split(",")[0])
        if draw <= len(MARKS):
            line += str(MARKS[draw - 1])
    filled.append(line)
write("filled.csv", ("\n".join(filled) + "\n").encode())
from_book = json.loads(ok("evaluate", "--worksheet", path("filled.xlsx"), "-f", "json"))
from_csv = json.loads(ok("evaluate", "--worksheet", path("filled.csv"), "-f", "json"))
expect(from_book == from_csv and from_book["drawn"] == len(MARKS),
       f"evaluate: the book gives {from_book}, the CSV sheet {from_csv}")
expect(run("evaluate", "--worksheet", path("filled.xlsx"), "-P", path("population.xlsx"), "-i",
           "invoice").returncode == 0, "evaluate: the book's ids against the population book")

# A prior's weights from a file: 17-digit weights survive, and an edited one
# is caught by the SHA-256.
weights = [1.0 / (k + 3) + k * 1e-17 for k in range(41)]
write("weights.txt", "".join(repr(w) + "\n" for w in weights).encode())
ok("worksheet", "40", "10", "5", "-w", path("weights.txt"), "-o", path("weighted.xlsx"))
weighted = openpyxl.load_workbook(path("weighted.xlsx"))
plan = facts(weighted)
read_weights = [float(w) for key, texts in plan.items() if key.startswith("priorWeights (")
                for w in texts.split()]
expect([bits(w) for w in read_weights] == [bits(w) for w in weights],
       "worksheet: the book's weights are not the file's bits")
expect(len(plan["priorWeightsSha256"]) == 64, "worksheet: no priorWeightsSha256 fact")
expect(run("evaluate", "--worksheet", path("weighted.xlsx")).returncode == 0,
       "evaluate: the weighted book not read back")
ws = weighted["Plan"]
for row in ws.iter_rows(min_row=2):
    if row[0].value == "priorWeights (1 of 1)":
        texts = row[1].value.split()
        texts[3] = repr(float(texts[3]) * (1 + 2 ** -52))
        row[1].value = " ".join(texts)
weighted.save(path("edited-weights.xlsx"))
done = run("evaluate", "--worksheet", path("edited-weights.xlsx"))
expect(done.returncode == 2 and b"SHA-256" in done.stderr,
       f"evaluate: a weight edited by one bit not refused: {done.stderr!r}")

# ------------------------------------------------------- the other results

boundary_json = json.loads(ok("-f", "json", "--prior", "sample:2,120", "250", "2.8", "5"))
ok("--prior", "sample:2,120", "250", "2.8", "5", "-o", path("boundary.xlsx"))
bound = openpyxl.load_workbook(path("boundary.xlsx"))
column = [r[1] for r in list(bound["Boundary"].iter_rows(values_only=True))[1:]]
expect([bits(cell_number(v)) for v in column] == [bits(v) for v in boundary_json["boundary"]],
       "boundary: the book's values are not the JSON's bits")
expect(len(facts(bound)["priorWeightsSha256"]) == 64, "boundary: no priorWeightsSha256 fact")

plan_json = json.loads(ok("plan", "-f", "json", "60", "10", "5"))
ok("plan", "-f", "xlsx", "60", "10", "5", "-o", path("plan.xlsx"))
points = list(openpyxl.load_workbook(path("plan.xlsx"))["points"].iter_rows(values_only=True))
expect([tuple(bits(cell_number(v)) for v in row) for row in points[1:]] ==
       [tuple(bits(p[k]) for k in points[0]) for p in plan_json["points"]],
       "plan: the book's points are not the JSON's bits")

evaluation_json = json.loads(ok("evaluate", "--worksheet", path("filled.csv"), "-f", "json"))
ok("evaluate", "--worksheet", path("filled.csv"), "-o", path("evaluation.xlsx"))
evaluation = facts(openpyxl.load_workbook(path("evaluation.xlsx")), "Evaluation")
for key in ("posteriorExcess", "bayesFactor", "posteriorMeanK", "upperBoundK"):
    expect(bits(cell_number(evaluation[key])) == bits(evaluation_json[key]),
           f"evaluation: {key} {evaluation[key]!r} is not the JSON's {evaluation_json[key]!r}")
expect(evaluation["conclusion"] == evaluation_json["conclusion"], "evaluation: the conclusion")

# The prior's weights with K counted from 0, as its csv has them, to the bit;
# the attribute plan's and limit's facts as their JSON states them.
prior_json = json.loads(ok("prior", "-f", "json", "250", "2.8", "sample:2,120"))
ok("prior", "250", "2.8", "sample:2,120", "-o", path("prior.xlsx"))
prior_book = openpyxl.load_workbook(path("prior.xlsx"))
weights = list(prior_book["Weights"].iter_rows(values_only=True))
expect([row[0] for row in weights[1:]] == list(range(251)),
       f"prior: the book's K column {[row[0] for row in weights[1:4]]}... is not 0..250")
expect([bits(cell_number(row[1])) for row in weights[1:]] == [bits(w) for w in prior_json["weights"]],
       "prior: the book's weights are not the JSON's bits")
expect(facts(prior_book, "Prior")["upperBound"] == prior_json["upperBound"], "prior: the book's upperBound")
for args, sheet in ((["attributes", "size", "--confidence", "95", "--tolerable", "5", "--expected", "1",
                      "--population", "250"], "Plan"),
                    (["attributes", "bound", "--confidence", "95", "--drawn", "93", "--deviations", "1",
                      "--tolerable", "5"], "Bound")):
    shown = json.loads(ok(*args, "-f", "json"))
    ok(*args, "-o", path("attributes.xlsx"))
    book = facts(openpyxl.load_workbook(path("attributes.xlsx")), sheet)
    for key, value in shown.items():
        if isinstance(value, (dict, list)) or value is None:
            continue
        held = cell_number(book.get(key)) if isinstance(value, float) else book.get(key)
        if isinstance(value, bool):
            value = json.dumps(value)  # a fact true or false, as its text
        expect(held == value or (isinstance(value, float) and bits(held) == bits(value)),
               f"{' '.join(args[:2])}: the book's {key} {book.get(key)!r} is not the JSON's {value!r}")

ok("select", "-c", "30", "-s", SEED, "-f", "xlsx", "-o", path("order.xlsx"))
order = openpyxl.load_workbook(path("order.xlsx"))
order_json = json.loads(ok("select", "-c", "30", "-s", SEED, "-f", "json"))
expect([r[1] for r in list(order["Draws"].iter_rows(values_only=True))[1:]] == order_json["items"]
       and facts(order, "Selection")["seed"] == str(SEED), "select: the book's order or seed")

# ------------------------------------------------- populations from books

# Shared strings, inline strings, whole numbers, a header below a blank row,
# the ids in column C with sparse cells around them, a sheet chosen by name.
cells = {"C2": "invoice", "A2": "note", "C3": "INV-1", "C4": ("inline", "INV-2"), "C5": 3,
         "A5": "checked", "C7": "INV-7"}
cells["C6"] = "INV-6"
write("sparse.xlsx", make_book([("Cover", {"A1": "not the items"}), ("Items", cells)]))
out = ok("select", "-P", path("sparse.xlsx"), "--sheet", "Items", "-i", "invoice", "-s", "5",
         "-f", "json")
expect(sorted(json.loads(out)["ids"]) == ["3", "INV-1", "INV-2", "INV-6", "INV-7"],
       f"select: the sparse book's ids {out!r}")

# A sheet of few cells far apart (each row's last cell in column XFD) takes
# the memory of its cells, not of the rows' full width: read by a program of
# its own, whose peak memory is measured.
far = population_cells([f"F-{i}" for i in range(1000)])
for row in range(1, 1002):
    far[f"XFD{row}"] = "x"
write("far-apart.xlsx", make_book([("Items", far)]))
peak = subprocess.run(
    [sys.executable, "-c",
     "import resource, subprocess, sys; "
     "done = subprocess.run(sys.argv[1:], capture_output=True); "
     "print(done.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)",
     ORNIVEL, "select", "-P", path("far-apart.xlsx"), "-i", "invoice", "-s", "1", "-f", "csv"],
    capture_output=True, check=True).stdout.split()
expect(peak[0] == b"0" and int(peak[1]) < 300 * 1024,
       f"a sheet of cells far apart: status {peak[0]}, peak memory {int(peak[1]) >> 10} MiB")

# A workbook is not written to a terminal: refused before the computation.
import pty  # noqa: E402
for args in (["worksheet", "10", "20", "50", "-f", "xlsx"], ["-f", "xlsx", "10", "20", "50"],
             ["plan", "-f", "xlsx", "10", "20", "50"], ["select", "-c", "5", "-s", "1", "-f", "xlsx"],
             ["evaluate", "10", "20", "50", "--findings", "0,1", "-f", "xlsx"],
             ["prior", "-f", "xlsx", "10", "20", "impartial"],
             ["attributes", "size", "--confidence", "95", "--tolerable", "5", "-f", "xlsx"],
             ["attributes", "bound", "--confidence", "95", "--drawn", "9", "--deviations", "0", "-f", "xlsx"]):
    terminal, other = pty.openpty()
    done = subprocess.run([ORNIVEL, *args], stdout=other, stderr=subprocess.PIPE, check=False)
    os.close(other)
    os.close(terminal)
    expect(done.returncode == 2 and b"not shown on a terminal" in done.stderr,
           f"ornivel {' '.join(args)} to a terminal: {done.returncode} {done.stderr!r}")

# ------------------------------------------------------------ the refusals

good = open(path("sheet.xlsx"), "rb").read()
dated = openpyxl.load_workbook(path("filled.xlsx"))
dated["Draws"]["C5"].number_format = "yyyy-mm-dd"
dated.save(path("dated.xlsx"))
marked = openpyxl.load_workbook(path("filled.xlsx"))
marked["Draws"]["D4"] = "x"
marked.save(path("marked-x.xlsx"))
moved = openpyxl.load_workbook(path("filled.xlsx"))
moved["Draws"]["C6"] = 99
moved.save(path("boundary-edited.xlsx"))

pop_cells = population_cells(["A-1", "A-2", "A-3", "A-4"])
formula = dict(pop_cells, A3=("formula", 'CONCAT("A-","2")', "A-2"))
numbers_first = {"A1": 1, "A2": "A-1"}
twice = population_cells(["A-1", "A-2", "A-1"])
bomb = make_book([("Items", pop_cells)], padding=" " * (60 << 20))

REFUSALS = [
    # (what, file name, bytes, command, words in the message)
    ("no header row", "numbers.xlsx", make_book([("Items", numbers_first)]),
     ["select", "-s", "1", "-i", "invoice"], ["sheet 'Items', cell A1", "no header row"]),
    ("the column missing", "pop.xlsx", make_book([("Items", pop_cells)]),
     ["select", "-s", "1", "-i", "invoice_id"], ["no column 'invoice_id'", "'invoice', 'amount'"]),
    ("no column named", "pop.xlsx", make_book([("Items", pop_cells)]),
     ["select", "-s", "1"], ["--id-column"]),
    ("no such sheet", "pop.xlsx", make_book([("Items", pop_cells)]),
     ["select", "-s", "1", "-i", "invoice", "--sheet", "Invoices"], ["no sheet 'Invoices'", "'Items'"]),
    ("merged cells over the ids", "merged.xlsx",
     make_book([("Items", pop_cells)], merged={"Items": ["A3:A4"]}),
     ["select", "-s", "1", "-i", "invoice"], ["sheet 'Items', cell A3", "merged cells (A3:A4)"]),
    ("a formula as an id", "formula.xlsx", make_book([("Items", formula)]),
     ["select", "-s", "1", "-i", "invoice"], ["sheet 'Items', cell A3", "formula in the id column"]),
    ("an id twice", "twice.xlsx", make_book([("Items", twice)]),
     ["select", "-s", "1", "-i", "invoice"], ["cell A4", "first in A2"]),
    ("a date as an id", "date-id.xlsx",
     make_book([("Items", dict(pop_cells, A4=("date", 45000)))]),
     ["select", "-s", "1", "-i", "invoice"], ["cell A4", "a date"]),
    ("a password-protected book", "protected.xlsx",
     b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(4096),
     ["select", "-s", "1", "-i", "invoice"], ["password-protected", "not a zip"]),
    ("a damaged book", "damaged.xlsx", good[: len(good) // 2],
     ["select", "-s", "1", "-i", "invoice"], ["not a readable workbook"]),
    ("a zip bomb", "bomb.xlsx", bomb,
     ["select", "-s", "1", "-i", "invoice"], ["zip bomb", "200 times"]),
    ("a date where a number belongs", "dated.xlsx", None,
     ["evaluate", "--worksheet"], ["sheet 'Draws', cell C5", "date or time where a number belongs"]),
    ("a finding that is no number", "marked-x.xlsx", None,
     ["evaluate", "--worksheet"], ["sheet 'Draws', cell D4", "'x' where a number belongs"]),
    ("an edited boundary", "boundary-edited.xlsx", None,
     ["evaluate", "--worksheet"], ["boundary at draw 5 reads 99"]),
    ("a population that is not the sheet's", "twice.xlsx", None,
     ["evaluate", "--worksheet", path("filled.xlsx"), "-i", "invoice", "-P"], ["cell A4"]),
]

for what, name, data, command, words in REFUSALS:
    target = write(name, data) if data is not None else path(name)
    output = path("must-not-exist.out")
    if command[0] == "select":
        args = [*command, "-P", target, "-o", output]
    else:
        args = [*command, target, "-o", output]
    done = run(*args)
    message = done.stderr.decode("utf-8", "replace")
    expect(done.returncode == 2 and all(w in message for w in words) and
           not os.path.exists(output),
           f"{what}: expected status 2, {words} and no file; got {done.returncode} {message!r}")

if FAILURES:
    print("\n".join(FAILURES))
    sys.exit(1)
print(f"workbooks through the tool: {len(REFUSALS)} refusals and the round trips hold")
