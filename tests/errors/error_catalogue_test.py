"""Holds every front end to the one catalogue of errors (errors/include/ornivel/errors.h).

    error_catalogue_test.py SOURCE_DIR LIST_ERRORS [--page ERRORS_MD] [--binary FILE]...

LIST_ERRORS prints the catalogue (errors/list_errors.cpp). The checks: every
identifier spelled anywhere in the sources, and in the built programs, is in
the catalogue; the C++ front ends name the catalogue's constants, never a
literal of their own; each front end raises exactly the identifiers the
catalogue says it raises; the R package's condition classes and the Python
package's exceptions are the catalogue's; and the guide's generated page
lists every entry in the section of each front end that raises it.
"""

import argparse
import re
import subprocess
import sys
import unittest
from pathlib import Path

IDENTIFIER = re.compile(r"Ornivel[A-Za-z]*:[a-zA-Z]+")
QUOTED_IDENTIFIER = re.compile(r'"(Ornivel[A-Za-z]*:[a-zA-Z]+)"')
CONSTANT = re.compile(r'inline constexpr char (k\w+)\[\] = "(Ornivel[A-Za-z]*:[a-zA-Z]+)";')
SKIPPED_FOLDERS = {".git", "build", "node_modules", "__pycache__"}

ARGUMENTS = None


def source_files(root):
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        if any(part in SKIPPED_FOLDERS or part.startswith("build") for part in relative.parts):
            continue
        if path.is_file():
            try:
                yield relative, path.read_text(encoding="utf-8")
            except UnicodeDecodeError:
                continue  # a picture, a workbook


def catalogue():
    done = subprocess.run(ARGUMENTS.list_errors, capture_output=True, text=True, check=True)
    entries = []
    for line in done.stdout.splitlines():
        identifier, raised_by, r_condition, python_exception, grid_fault, cause = line.split("\t")
        entries.append({"identifier": identifier,
                        "raised_by": set(raised_by.split(",")) if raised_by else set(),
                        "r": r_condition, "python": python_exception, "grid": grid_fault,
                        "cause": cause})
    return entries


def header_constants(root):
    """The catalogue's constants, by name, with the identifier each holds."""
    text = (root / "errors/include/ornivel/errors.h").read_text(encoding="utf-8")
    return dict(CONSTANT.findall(text))


class Identifiers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(ARGUMENTS.source_dir)
        cls.entries = catalogue()
        cls.known = {e["identifier"] for e in cls.entries if e["identifier"]}
        cls.constants = header_constants(cls.root)

    def test_the_catalogue_holds_each_identifier_once_and_each_has_a_constant(self):
        identifiers = [e["identifier"] for e in self.entries if e["identifier"]]
        self.assertEqual(len(identifiers), len(set(identifiers)))
        self.assertEqual(set(self.constants.values()), self.known)
        for entry in self.entries:
            self.assertTrue(entry["cause"].endswith("."), entry)
            self.assertTrue(entry["identifier"] or entry["r"] or entry["python"], entry)
            # A grid's fault is named as R names it, where R has the fault.
            if entry["grid"] and entry["r"]:
                self.assertEqual(entry["grid"], entry["r"])
            if entry["identifier"]:
                self.assertTrue(entry["raised_by"], entry)

    def test_every_identifier_spelled_in_the_sources_is_catalogued(self):
        unknown = {}
        for relative, text in source_files(self.root):
            for found in IDENTIFIER.findall(text):
                if found not in self.known:
                    unknown.setdefault(found, str(relative))
        self.assertEqual(unknown, {}, "identifiers that are not in errors/include/ornivel/errors.h")

    def test_every_identifier_in_the_built_programs_is_catalogued(self):
        if not ARGUMENTS.binary:
            self.skipTest("no programs given")
        for binary in ARGUMENTS.binary:
            found = {m.decode("ascii") for m in
                     re.findall(rb"Ornivel[A-Za-z]*:[a-zA-Z]+", Path(binary).read_bytes())}
            with self.subTest(binary=Path(binary).name):
                self.assertTrue(found, "the program holds no identifier at all")
                self.assertEqual(found - self.known, set())

    def test_the_cpp_front_ends_name_the_catalogues_constants(self):
        # Only the catalogue spells an identifier in C++; the tests may spell
        # what they expect.
        spelled = []
        for relative, text in source_files(self.root):
            if relative.suffix not in {".cpp", ".h"} or relative.parts[0] in {"tests", "errors"}:
                continue
            spelled += [f"{relative}: {m}" for m in QUOTED_IDENTIFIER.findall(text)]
        self.assertEqual(spelled, [])

    def raised_in(self, texts):
        names = set()
        for text in texts:
            names |= set(re.findall(r"\berrors::(k\w+)\b", text))
        unknown = names - set(self.constants)
        self.assertEqual(unknown, set(), "constants the catalogue does not have")
        return {self.constants[name] for name in names}

    def test_each_front_end_raises_what_the_catalogue_says(self):
        def catalogued(front_end):
            return {e["identifier"] for e in self.entries if front_end in e["raised_by"]}

        mex = self.root / "mex/include/ornivel"
        help_files = set()
        for plugin, header in [("Ornivel", "error_catalogue.h"),
                               ("OrnivelPlan", "plan_error_catalogue.h"),
                               ("OrnivelPrior", "prior_error_catalogue.h")]:
            text = (mex / header).read_text(encoding="utf-8")
            rows = re.findall(r"\{\w+::\w+, errors::(k\w+), (true|false)\}", text)
            self.assertTrue(rows, header)
            with self.subTest(plugin=plugin):
                self.assertEqual({self.constants[c] for c, by_plugin in rows if by_plugin == "true"},
                                 catalogued(plugin))
            help_files |= {self.constants[c] for c, by_plugin in rows if by_plugin == "false"}
        self.assertEqual(help_files, catalogued("help file"))

        server = [p.read_text(encoding="utf-8") for p in sorted((self.root / "server").rglob("*"))
                  if p.suffix in {".cpp", ".h"}]
        self.assertEqual(self.raised_in(server), catalogued("ornivel serve"))

        # The page shows the server's errors as they come; its own are the
        # errors it words itself ({ id: "...", message: ... }).
        page = set()
        for path in sorted((self.root / "page/src").glob("*.js")):
            page |= set(re.findall(r'\bid: "(Ornivel[A-Za-z]*:[a-zA-Z]+)"',
                                   path.read_text(encoding="utf-8")))
        self.assertEqual(page, catalogued("The page"))


class Packages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(ARGUMENTS.source_dir)
        cls.entries = catalogue()

    def test_the_r_packages_condition_classes_are_the_catalogues(self):
        package = self.root / "r/package"
        signalled = set()
        for path in sorted((package / "R").glob("*.R")):
            text = path.read_text(encoding="utf-8")
            signalled |= set(re.findall(r'ornivel_condition\("(\w+)"', text))
            signalled |= set(re.findall(r'class = c\("(ornivel_\w+)", "ornivel_(?:error|warning)"',
                                        text))
        # The native code hands a fault's name back with its message
        # ({"name", message}, or the name a fault kind maps to).
        for path in sorted((package / "src").glob("*.cpp")):
            text = path.read_text(encoding="utf-8")
            # (not the entry points' names, "ornivel_..._call").
            signalled |= set(re.findall(r'(?:\{|Fault\{|return )"((?!ornivel_)[a-z]+(?:_[a-z]+)+)"',
                                        text))
        # Names the R side turns into R's own interrupt or the progress function's error.
        conditions = (package / "R/conditions.R").read_text(encoding="utf-8")
        handled = set(re.findall(r'result\$condition == "(\w+)"', conditions))
        self.assertIn("interrupted", handled)
        classes = {name if name.startswith("ornivel_") else "ornivel_" + name
                   for name in signalled - handled}
        catalogued = {e["r"] for e in self.entries if e["r"]}
        self.assertEqual(classes - catalogued, set(), "R classes not in the catalogue")
        self.assertEqual(catalogued - classes, set(), "catalogued R classes the package never signals")

    def test_the_python_packages_exceptions_are_the_catalogues(self):
        package = self.root / "python"
        raised = set()
        defined_privately = set()
        exported = (package / "ornivel/__init__.py").read_text(encoding="utf-8")
        for path in sorted((package / "ornivel").glob("*.py")):
            text = path.read_text(encoding="utf-8")
            raised |= set(re.findall(r"\braise ([A-Z]\w+)\(", text))
            raised |= set(re.findall(r"warnings\.warn\([^)]*?, ([A-Z]\w+)", text, re.S))
            for name in re.findall(r"^class ([A-Z]\w+)\((?:\w*Error|\w*Warning|Exception)\)",
                                   text, re.M):
                if name not in exported:
                    defined_privately.add(name)
        for path in sorted((package / "extension").glob("*.cpp")):
            text = path.read_text(encoding="utf-8")
            raised |= {"TypeError" if kind == "type" else "ValueError"
                       for kind in re.findall(r"\bpy::(type|value)_error\(", text)}
            raised |= set(re.findall(r"\bPyExc_([A-Z]\w+)", text))
        # The grid command's own faults, caught and printed by python -m ornivel.
        main = (package / "ornivel/__main__.py").read_text(encoding="utf-8")
        for name in defined_privately:
            self.assertIn(f".{name} as error", main, f"{name} is raised and never caught")
        raised -= defined_privately
        catalogued = {e["python"] for e in self.entries if e["python"]}
        self.assertEqual(raised - catalogued, set(), "Python exceptions not in the catalogue")
        self.assertEqual(catalogued - raised, set(), "catalogued exceptions the package never raises")


    def test_the_python_grids_faults_are_the_catalogues(self):
        text = (self.root / "python/ornivel/_grid.py").read_text(encoding="utf-8")
        recorded = set(re.findall(r'"(ornivel_[a-z]+(?:_[a-z]+)*)"', text))
        self.assertIn("ornivel_invalid_input", recorded)
        catalogued = {e["grid"] for e in self.entries if e["grid"]}
        self.assertEqual(recorded, catalogued)


class Page(unittest.TestCase):
    def test_the_guides_page_lists_every_entry_where_its_front_ends_are(self):
        if not ARGUMENTS.page:
            self.skipTest("the guide is not built")
        text = Path(ARGUMENTS.page).read_text(encoding="utf-8")
        sections = {}
        for part in re.split(r"^## ", text, flags=re.M)[1:]:
            title, _, body = part.partition("\n")
            sections[title] = [row for row in body.splitlines()
                              if row.startswith("| ") and not row.startswith("| ---")]
        entries = catalogue()
        for entry in entries:
            with self.subTest(entry=entry["identifier"] or entry["r"] or entry["python"]):
                if entry["identifier"]:
                    row = (f"| `{entry['identifier']}` | {entry['cause']} | "
                           f"{'`' + entry['r'] + '`' if entry['r'] else ''} | ")
                    front_ends = set(entry["raised_by"])
                    if "help file" in front_ends:
                        front_ends = front_ends - {"help file"} | {entry["identifier"].split(":")[0]}
                    for front_end in front_ends:
                        self.assertTrue(any(r.startswith(row) for r in sections[front_end]),
                                        f"{front_end}: no row {row}")
                else:
                    rows = sections["The R and Python packages only"]
                    self.assertTrue(any(entry["cause"] in r and (entry["r"] or entry["python"]) in r
                                        for r in rows))
                for name in {entry["r"], entry["grid"]} - {""}:
                    self.assertTrue(any(r.startswith(f"| `{name}` |")
                                        for r in sections["Names of faults"]), name)
        listed = sum(len(rows) for rows in sections.values())
        self.assertGreaterEqual(listed, len(entries))


def main():
    global ARGUMENTS
    parser = argparse.ArgumentParser()
    parser.add_argument("source_dir")
    parser.add_argument("list_errors", nargs="+")
    parser.add_argument("--page")
    parser.add_argument("--binary", action="append", default=[])
    ARGUMENTS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
