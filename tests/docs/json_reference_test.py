"""Holds the guide's JSON and API reference to what the tool and the server
answer, so that neither drifts from the other.

    json_reference_test.py REFERENCE_DIR EXAMPLES_DIR SERVER_SOURCE WORK_DIR TOOL [ARGS...]

Every command's `-f json` runs for representative inputs (and, when
SERVER_SOURCE names server.cpp of a build with the server, the server's own
answers and a few of its tool documents through a running `ornivel serve`).
Each answer belongs to one section of json.md (a "## " heading); every
member of every answer, nested ones by their path (`points[].markedCount`,
`population.sha256`), must be a row of that section's table with a type
that admits the value, and every row must be a member some answer of that
section has. Every route server.cpp declares must be an endpoint of api.md,
and every endpoint api.md lists must be routed; the names each POST
endpoint's body may hold must be those of its table on api.md. SERVER_SOURCE "-" (a build
without the server): the server's sections are not held.
"""

import json
import re
import shutil
import subprocess
import sys
from pathlib import Path

reference, examples, server_source, work = (Path(a) if a != "-" else None
                                            for a in sys.argv[1:5])
tool = sys.argv[5:]
failures = []

# The commands, run in a copy of examples/ after the files they read are made.
SETUP = r"""
ornivel worksheet 250 2.8 5 -P examples/invoices-250.csv -i invoice -s 4711 -o sheet.csv
awk -F, 'BEGIN { OFS = "," } /^[0-9]/ && $1 <= 33 { $4 = ($1 == 12 || $1 == 25 || $1 == 30 || $1 == 33) } 1' sheet.csv > filled.csv
awk -F, 'BEGIN { OFS = "," } /^[0-9]/ && $1 <= 116 { $4 = ($1 == 12) } 1' sheet.csv > filled-one.csv
ornivel mus worksheet -P examples/invoices-250.csv -i invoice -a amount -n 150 -m cell -s 4711 -o mus-sheet.csv
awk -F, 'BEGIN { OFS = "," } /^(top|sample),/ { $6 = $3; if ($2 == "INV-0003") $6 = "3068.00"; if ($2 == "INV-0054") $6 = "4140.16" } 1' mus-sheet.csv > mus-filled.csv
printf 'id,amount\nA,100.00\nB,0\nC,-5.50\nD,2500.00\nE,40.10\n' > ledger.csv
"""

COMMANDS = [
    ("The boundary", "-f json 10 20 50"),
    ("The boundary", "-f json 10 20 nan"),
    ("The boundary", "-f json -p sample:2,120 250 2.8 5"),
    ("The boundary", "-f json -w examples/prior-10.txt 10 30 5"),
    ("The plan", "plan -f json 10 20 inf -k 0,3"),
    ("The plan", "plan -f json -n 99 250 2.8 5 --expected 1 --at-k 25"),
    ("The plan", "plan -f json -p sample:2,120 250 2.8 5 -k 1 -n 50"),
    ("The sample size", "plan -f json 250 2.8 5 --find-sample-size --at-k 25 --power 0.95"),
    ("The sample size", "plan -f json 250 2.8 5 --find-sample-size --at-rate 10 --risk 5"),
    ("The sample size", "plan -f json 10 20 5 --find-sample-size --at-k 1 --power 1"),
    ("The sample size", "plan -f json -p impartial 250 2.8 5 --find-sample-size --at-k 25 --power 0.9"),
    ("The prior", "prior -f json 250 2.8 sample:2,120"),
    ("The prior", "prior -f json 250 2.8 impartial"),
    ("The prior", "prior -f json 250 2.8 expected:0.01,0.9"),
    ("The prior", "prior -f json 250 2.8 beta-binomial:0.5,3"),
    ("The order of the draws", "select -f json -P examples/invoices-250.csv -i invoice -s 4711"),
    ("The order of the draws", "select -f json --count 10 -s 4711"),
    ("The evaluation", "evaluate -f json --worksheet filled.csv"),
    ("The evaluation", "evaluate -f json --worksheet filled-one.csv --expected 1 --at-k 25"),
    ("The evaluation", "evaluate -f json 250 2.8 5 --drawn 100 --marked 2 --level 0.9"),
    ("The evaluation", "evaluate -f json 10 20 nan --findings 0,1"),
    ("The evaluation", "evaluate -f json -p sample:2,120 250 2.8 5 --drawn 10 --marked 0"),
    ("The attribute sample size",
     "attributes size -f json --confidence 95 --tolerable 5 --expected 1 --population 250"),
    ("The attribute sample size", "attributes size -f json --confidence 95 --tolerable 5"),
    ("The attribute upper limit",
     "attributes bound -f json --confidence 95 --drawn 78 --deviations 1 --population 250"
     " --tolerable 5"),
    ("The attribute upper limit", "attributes bound -f json --confidence 95 --drawn 78 --deviations 1"),
    ("The monetary-unit plan",
     "mus size -f json --book-value 1000000 --materiality 5% --expected 2% --confidence 95"),
    ("The monetary-unit plan",
     "mus size -f json --book-value 1000000 --materiality 5% --confidence 95 --method hypergeometric"),
    ("The monetary-unit selection",
     "mus select -f json -P examples/invoices-250.csv -i invoice -a amount -n 150 -m systematic"
     " -s 4711 --ledger-total 598231.43"),
    ("The monetary-unit selection",
     "mus select -f json -P ledger.csv -i id -a amount --interval 1000 -m sieve -s 1"),
    ("The monetary-unit findings",
     "mus worksheet --check mus-filled.csv -P examples/invoices-250.csv -f json"),
    ("The monetary-unit evaluation", "mus evaluate -f json --drawn 145 --taints 1,0.2,0.04 --confidence 95"),
    ("The monetary-unit evaluation",
     "mus evaluate -f json --drawn 100 --taints 1,1 --confidence 95 --book-value 80000"
     " --materiality 4% --method stringer-poisson --understatement-taints 0.5"
     " --top-stratum-misstatement 1800"),
    ("The monetary-unit evaluation",
     "mus evaluate -f json --worksheet mus-filled.csv --confidence 95 --materiality 125000"),
]

# Requests to the server: (section, method, path, body or None). A body
# "FILE:name" is the text of that file under worksheet.
REQUESTS = [
    ("The boundary", "POST", "/api/boundary",
     {"populationSize": 10, "limitPercent": 20, "oddsPercent": 50}),
    ("The plan", "POST", "/api/plan",
     {"populationSize": 10, "limitPercent": 20, "oddsPercent": 5, "markedCounts": [0, 5]}),
    ("The evaluation", "POST", "/api/evaluate", {"worksheet": "FILE:filled.csv"}),
    ("The monetary-unit evaluation", "POST", "/api/mus/evaluate",
     {"worksheet": "FILE:mus-filled.csv", "confidencePercent": 95}),
    ("A worksheet read back", "POST", "/api/worksheet/read", {"worksheet": "FILE:filled.csv"}),
    ("A worksheet read back", "POST", "/api/worksheet/read", {"worksheet": "FILE:sheet.csv"}),
    ("The version", "GET", "/api/version", None),
    ("The server's status", "GET", "/api/status", None),
    ("A job", "POST", "/api/jobs", ""),
    ("A refusal", "POST", "/api/boundary", {"populationSize": 0}),
    ("A refusal", "GET", "/api/nothing", None),
]

# server.cpp's routes whose path is a pattern, by the name api.md gives them.
PATTERN_ROUTES = {
    "/api/jobs/([A-Za-z0-9_-]{1,64})": "/api/jobs/ID",
    "/docs(/.*)?": "/docs/PAGE",
    "/[A-Za-z0-9._-]*": "/FILE",
}

# The words of a type cell and the JSON values they admit.
TYPE_WORDS = {
    "number": (int, float), "whole number": (int,), "text": (str,), "true/false": (bool,),
    "null": (type(None),), "array": (list,), "object": (dict,),
}


def member_paths(value, prefix, found):
    """{path: [values]} of every member of value, nested ones by path."""
    if isinstance(value, dict):
        for name, inner in value.items():
            path = f"{prefix}.{name}" if prefix else name
            found.setdefault(path, []).append(inner)
            member_paths(inner, path, found)
    elif isinstance(value, list):
        for inner in value:
            if isinstance(inner, (dict, list)):
                member_paths(inner, prefix + "[]", found)
    return found


def documented(page):
    """{section heading: {path: type cell}} of a reference page's tables."""
    sections, current = {}, None
    for line in page.read_text(encoding="utf-8").splitlines():
        if line.startswith("## "):
            current = sections.setdefault(line[3:].strip(), {})
            continue
        row = re.match(r"\| `([^`]+)` \| ([^|]+) \|", line)
        if row and current is not None:
            if row.group(1) in current:
                failures.append(f"json.md: {row.group(1)} twice in one section")
            current[row.group(1)] = row.group(2).strip()
    return sections


def admits(cell, value):
    # "whole number" is a number too; the longest word is matched first.
    types = set()
    rest = cell
    for word in sorted(TYPE_WORDS, key=len, reverse=True):
        if word in rest:
            types.update(TYPE_WORDS[word])
            rest = rest.replace(word, "")
    if isinstance(value, bool):
        return bool in types
    return isinstance(value, tuple(types))


def section_of(sections, name):
    matches = [heading for heading in sections if heading.startswith(name)]
    if len(matches) != 1:
        failures.append(f"json.md: expected one section headed '{name}...'; found {matches}")
        return None
    return matches[0]


sections = documented(reference / "json.md")
seen = {}  # section heading: {path: [values]}


def take(section, answer, source):
    heading = section_of(sections, section)
    if heading is None:
        return
    try:
        document = json.loads(answer)
    except ValueError as error:
        failures.append(f"{source}: not JSON ({error}): {answer[:200]!r}")
        return
    paths = member_paths(document, "", {})
    seen.setdefault(heading, {})
    for path, values in paths.items():
        seen[heading].setdefault(path, []).extend(values)
        cell = sections[heading].get(path)
        if cell is None:
            failures.append(f"{source}: member {path} is not on json.md under '{heading}'")
        else:
            for value in values:
                if not admits(cell, value):
                    failures.append(f"{source}: {path} is {json.dumps(value)[:60]}, which json.md's"
                                    f" type '{cell}' does not admit")
                    break


folder = work / "json-reference"
if folder.exists():
    shutil.rmtree(folder)
folder.mkdir(parents=True)
shutil.copytree(examples, folder / "examples")
quoted_tool = " ".join("'" + part.replace("'", "'\\''") + "'" for part in tool)
prelude = f"set -euo pipefail\nornivel() {{ {quoted_tool} \"$@\"; }}\n"
subprocess.run(["bash", "-c", prelude + SETUP], cwd=folder, check=True)
for section, command in COMMANDS:
    run = subprocess.run(["bash", "-c", prelude + "ornivel " + command], cwd=folder,
                         capture_output=True, text=True)
    if run.returncode != 0:
        failures.append(f"ornivel {command}: exit {run.returncode}: {run.stderr.strip()}")
        continue
    take(section, run.stdout, "ornivel " + command)

held = {heading for section, _ in COMMANDS
        for heading in [section_of(sections, section)] if heading}
if server_source is not None:
    sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "server"))
    from served_tool import Server  # noqa: E402

    server = Server(tool[0], *tool[1:]) if len(tool) == 1 else None
    if server is None:
        sys.exit("the server's answers need the tool itself, not a launcher")
    try:
        for section, method, path, body in REQUESTS:
            if isinstance(body, dict):
                body = {name: (folder / value[5:]).read_text(encoding="utf-8")
                        if isinstance(value, str) and value.startswith("FILE:") else value
                        for name, value in body.items()}
                body = json.dumps(body)
            status, _, answer = server.request(method, path, body)
            take(section, answer.decode("utf-8"), f"{method} {path} ({status})")
            held.add(section_of(sections, section))
        # The fields of each body: the names a computing endpoint knows (its
        # refusal of an unknown name lists them) are those of its table.
        api = (reference / "api.md").read_text(encoding="utf-8")
        tables = {}
        for heading, text in re.findall(r"^### `POST (/api/[^`]+)`\n(.*?)(?=^#)", api, re.S | re.M):
            tables[heading] = {name for row in re.findall(r"^\| (`[^|]*) \|", text, re.M)
                               for name in re.findall(r"`([^`]+)`", row)}
        for path in sorted(tables):
            if path == "/api/jobs":
                continue
            _, _, answer = server.request("POST", path, json.dumps({"unknownName": 1}))
            known = re.search(r"unknown name \\?\"unknownName\\?\"; expected ([^\"]*)\"",
                              answer.decode("utf-8"))
            if not known:
                failures.append(f"POST {path}: no list of the names it knows in {answer[:200]!r}")
                continue
            names = set(known.group(1).split(", "))
            for name in sorted(names - tables[path]):
                failures.append(f"POST {path} takes {name}, which api.md's table does not name")
            for name in sorted(tables[path] - names):
                failures.append(f"api.md names {name} for POST {path}, which it does not take")
        # A job's state: issued, waiting for its computation.
        _, _, issued = server.request("POST", "/api/jobs", "")
        job = json.loads(issued)["job"]
        status, _, answer = server.request("GET", f"/api/jobs/{job}")
        take("A job", answer.decode("utf-8"), f"GET /api/jobs/ID ({status})")
    finally:
        server.stop()

    # Every route is an endpoint of api.md, and every endpoint there is routed.
    routes = set()
    for method, path in re.findall(r'server\.(Get|Post|Delete)\(\s*R?"\(?(/[^"]*?)\)?"',
                                   server_source.read_text(encoding="utf-8")):
        if any(c in path for c in "([*"):
            if path not in PATTERN_ROUTES:
                failures.append(f"server.cpp routes the pattern {path}: name it in api.md and"
                                " in this test's PATTERN_ROUTES")
                continue
            path = PATTERN_ROUTES[path]
        routes.add(f"{method.upper()} {path}")
    api = (reference / "api.md").read_text(encoding="utf-8")
    listed = set(re.findall(r"^#+ `((?:GET|POST|DELETE) /[^` ]*)`", api, re.M))
    for route in sorted(routes - listed):
        failures.append(f"server.cpp routes {route}, which api.md has no heading for")
    for endpoint in sorted(listed - routes):
        failures.append(f"api.md documents {endpoint}, which server.cpp does not route")

# Every documented member is one some answer of its section has.
for heading, rows in sections.items():
    if heading not in held:
        continue
    for path in rows:
        if path not in seen.get(heading, {}):
            failures.append(f"json.md documents {path} under '{heading}', which no answer has")

for failure in failures:
    print("FAIL:", failure)
print(f"{sum(len(s) for s in seen.values())} members of {len(seen)} sections checked;"
      f" {len(failures)} failures")
sys.exit(1 if failures else 0)
