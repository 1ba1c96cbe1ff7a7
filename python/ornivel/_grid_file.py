"""python3 -m ornivel grid: a grid from a grid file into a CSV or JSON-lines
file, row by row as the tasks finish, so that an interrupted run leaves a
readable file and the next run computes only the rows it lacks.

While the run goes on, the file holds complete lines in the order the rows
finished, each with its row number; once every row is there, the file is
rewritten in input order (to a temporary beside it, renamed over it).
"""

import csv
import io
import json
import math
import numbers
import os
import pathlib
import sys
import tempfile
import time

import numpy as np

from . import _grid

SPEC_KEYS = {"populations", "limit_percents", "odds_percents", "priors", "rows", "sample_size",
             "k_grid", "full_boundary"}
ROW_KEYS = ["n", "limit_percent", "odds_percent", "prior", "sample_size"]
INPUT_COLUMNS = ["row", "n", "limit_percent", "odds_percent", "prior"]


class SpecError(Exception):
    """A grid file that cannot be read or is not a grid."""


class OutputError(Exception):
    """An output file that cannot be written (status 1), or that belongs to
    another grid or whose format is unknown (status 2, as a bad argument)."""

    def __init__(self, message, status=1):
        super().__init__(message)
        self.status = status


class Layout:
    """A grid read from a grid file: its rows, the prior label of each row as
    the table shows it, and the options."""

    def __init__(self, rows, labels, k_grid, full_boundary):
        self.rows = rows
        self.labels = labels
        self.k_grid = k_grid
        self.full_boundary = full_boundary

    def columns(self):
        columns = list(INPUT_COLUMNS)
        if self.k_grid is not None:
            columns += ["sample_size", "k_grid"]
        columns += ["split_count", "step_starts", "step_values"]
        if self.full_boundary:
            columns.append("boundary")
        if self.k_grid is not None:
            columns += ["marked_count", "cross_probability", "average_draws"]
        return columns + ["error", "message"]

    def inputs(self, index):
        """The input fields of row index, as the table holds them."""
        row = self.rows[index]
        fields = {"row": index, "n": row.n, "limit_percent": row.limit_percent,
                  "odds_percent": row.odds_percent, "prior": self.labels[index]}
        if self.k_grid is not None:
            fields["sample_size"] = row.sample_size if row.sample_size is not None else row.n
            fields["k_grid"] = self.k_grid
        return fields


def _prior_entry(entry, where):
    """(the prior, its label) for one entry of a layout's priors."""
    if entry is None or entry == "uniform":
        return None, "uniform"
    if isinstance(entry, str):
        return entry, entry
    if isinstance(entry, dict):
        unknown = set(entry) - {"name", "weights"}
        if unknown or "weights" not in entry:
            raise SpecError(f"{where}: expected a table with weights (a list of n+1 numbers) and "
                            f"optionally name; got the keys {', '.join(sorted(entry))}")
        if not isinstance(entry["weights"], list):
            raise SpecError(f"{where}.weights: expected a list of n+1 numbers")
        name = entry.get("name", where)
        if not isinstance(name, str):
            raise SpecError(f"{where}.name: expected a string")
        return entry["weights"], name
    raise SpecError(f"{where}: expected \"uniform\", a prior layout string or a table "
                    f"{{ name = ..., weights = [...] }}; got {entry!r}")


def _as_list(layout, key):
    value = layout[key]
    if not isinstance(value, list):
        value = [value]
    if not value:
        raise SpecError(f"{key}: expected at least one value; got an empty list")
    return value


def spec_from_mapping(layout):
    """The grid a parsed grid file describes; SpecError when it describes none."""
    if not isinstance(layout, dict):
        raise SpecError("expected a table of keys (populations, limit_percents, odds_percents, "
                        "priors, sample_size, k_grid, full_boundary, or rows)")
    unknown = sorted(set(layout) - SPEC_KEYS)
    if unknown:
        raise SpecError(f"unknown key {unknown[0]!r}; a layout holds {', '.join(sorted(SPEC_KEYS))}")
    k_grid = layout.get("k_grid")
    full_boundary = layout.get("full_boundary", False)
    if not isinstance(full_boundary, bool):
        raise SpecError(f"full_boundary: expected true or false; got {full_boundary!r}")
    if k_grid is not None and (isinstance(k_grid, bool) or not isinstance(k_grid, int)
                               or k_grid < 2):
        raise SpecError(f"k_grid: expected the number of values of K, a whole number of at "
                        f"least 2; got {k_grid!r}")
    sample_size = layout.get("sample_size")
    if sample_size is not None and k_grid is None:
        raise SpecError("sample_size: a plan's largest sample size needs k_grid, the number of "
                        "values of K to compute the plan's characteristics at")

    product_keys = [key for key in ("populations", "limit_percents", "odds_percents", "priors")
                    if key in layout]
    if "rows" in layout:
        if product_keys:
            raise SpecError(f"rows and {product_keys[0]}: give either the rows of a table or "
                            "the lists whose product is the grid")
        return _spec_from_rows(layout["rows"], sample_size, k_grid, full_boundary)
    missing = [key for key in ("populations", "limit_percents", "odds_percents")
               if key not in layout]
    if missing:
        raise SpecError(f"{missing[0]}: missing; a layout gives populations, limit_percents and "
                        "odds_percents (and optionally priors), or rows")
    priors = [_prior_entry(entry, f"priors[{index}]")
              for index, entry in enumerate(_as_list(layout, "priors") if "priors" in layout
                                            else ["uniform"])]
    rows, labels = [], []
    for n in _as_list(layout, "populations"):
        for limit in _as_list(layout, "limit_percents"):
            for odds in _as_list(layout, "odds_percents"):
                for prior, label in priors:
                    rows.append(_grid.Combination(n, limit, odds, prior, sample_size))
                    labels.append(label)
    return Layout(rows, labels, k_grid, full_boundary)


def _spec_from_rows(entries, sample_size, k_grid, full_boundary):
    if not isinstance(entries, list) or not entries:
        raise SpecError("rows: expected a list of rows")
    rows, labels = [], []
    for index, entry in enumerate(entries):
        where = f"rows[{index}]"
        if isinstance(entry, list) and 3 <= len(entry) <= 5:
            entry = dict(zip(ROW_KEYS, entry))
        if not isinstance(entry, dict):
            raise SpecError(f"{where}: expected [n, limit_percent, odds_percent] or a table "
                            "{ n = ..., limit_percent = ..., odds_percent = ... }")
        unknown = sorted(set(entry) - set(ROW_KEYS))
        missing = [key for key in ROW_KEYS[:3] if key not in entry]
        if unknown or missing:
            raise SpecError(f"{where}: expected the keys n, limit_percent, odds_percent and "
                            f"optionally prior, sample_size; "
                            + (f"unknown {unknown[0]!r}" if unknown else f"missing {missing[0]}"))
        if "sample_size" in entry and k_grid is None:
            raise SpecError(f"{where}.sample_size: a plan's largest sample size needs k_grid")
        prior, label = _prior_entry(entry.get("prior"), f"{where}.prior")
        rows.append(_grid.Combination(entry["n"], entry["limit_percent"], entry["odds_percent"],
                                      prior, entry.get("sample_size", sample_size)))
        labels.append(label)
    return Layout(rows, labels, k_grid, full_boundary)


def read_spec(path):
    """The grid of a TOML (.toml) or JSON (.json) grid file."""
    path = pathlib.Path(path)
    try:
        text = path.read_text(encoding="utf-8")
    except (OSError, UnicodeDecodeError) as error:
        raise SpecError(f"cannot be read: {error}") from None
    if path.suffix.lower() == ".json":
        try:
            parsed = json.loads(text)
        except json.JSONDecodeError as error:
            raise SpecError(f"not JSON: {error}") from None
    else:
        try:
            import tomllib
        except ImportError:
            raise SpecError("TOML layouts need Python 3.11 or later (tomllib); write the layout "
                            "as JSON (.json)") from None
        try:
            parsed = tomllib.loads(text)
        except tomllib.TOMLDecodeError as error:
            raise SpecError(f"not TOML: {error}") from None
    return spec_from_mapping(parsed)


def _number(value):
    """A number as text that reads back to the same bits: whole numbers
    without a fraction, other floats as Python's shortest repr."""
    if isinstance(value, (bool, np.bool_)):
        return str(bool(value)).lower()
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, (float, np.floating)):
        value = float(value)
        if math.isfinite(value) and value.is_integer() and math.copysign(1.0, value) > 0 \
                and abs(value) < 2**53:
            return str(int(value))
        return repr(value)
    return str(value)


class CsvTable:
    """Rows as CSV lines: numbers that read back to the same bits, arrays as
    numbers separated by single spaces, nothing for a missing value."""

    suffixes = (".csv",)

    def __init__(self, columns):
        self.columns = columns

    def header(self):
        return self._line(self.columns)

    def _line(self, values):
        buffer = io.StringIO()
        csv.writer(buffer, lineterminator="\n").writerow(values)
        return buffer.getvalue()

    @staticmethod
    def _text(value):
        if value is None:
            return ""
        if isinstance(value, (np.ndarray, list)):
            return " ".join(_number(item) for item in value)
        if isinstance(value, str):
            # One line per row, so that a file cut short loses one row at most.
            return value.replace("\r", " ").replace("\n", " ")
        return _number(value)

    def line(self, fields):
        return self._line([self._text(fields.get(column)) for column in self.columns])

    def parsed(self, line):
        values = next(csv.reader([line]))
        if len(values) != len(self.columns):
            return None
        return dict(zip(self.columns, values))

    def same_inputs(self, parsed, inputs):
        return all(parsed[key] == self._text(value) for key, value in inputs.items())


class JsonLinesTable:
    """Rows as JSON objects, one a line; arrays as lists, a missing value as null."""

    suffixes = (".jsonl", ".ndjson", ".json")

    def __init__(self, columns):
        self.columns = columns

    def header(self):
        return ""

    @staticmethod
    def _value(value):
        if isinstance(value, np.ndarray):
            return value.tolist()
        if isinstance(value, np.generic):
            return value.item()
        return value

    def line(self, fields):
        record = {column: self._value(fields.get(column)) for column in self.columns}
        return json.dumps(record, separators=(",", ":")) + "\n"

    def parsed(self, line):
        try:
            record = json.loads(line)
        except json.JSONDecodeError:
            return None
        if not isinstance(record, dict) or list(record) != self.columns:
            return None
        return record

    def same_inputs(self, parsed, inputs):
        return all(json.dumps(parsed[key]) == json.dumps(self._value(value))
                   for key, value in inputs.items())


FORMATS = {"csv": CsvTable, "jsonl": JsonLinesTable}


def format_for(path, name):
    if name is not None:
        return FORMATS[name]
    suffix = pathlib.Path(path).suffix.lower()
    for format_name, table in FORMATS.items():
        if suffix in table.suffixes:
            return table
    raise OutputError(f"cannot tell the format from the name {path!s}: give --format csv or "
                      "--format jsonl, or end the name in .csv or .jsonl", status=2)


def rows_already_written(path, table, layout):
    """{row: line} of the complete rows a file from an earlier run holds, and
    the length of its complete lines (a last line cut short is dropped).
    OutputError when the file holds another grid."""
    try:
        text = pathlib.Path(path).read_text(encoding="utf-8")
    except FileNotFoundError:
        return {}, 0
    except (OSError, UnicodeDecodeError) as error:
        raise OutputError(f"{path}: cannot be read to go on from it: {error}") from None
    complete = text[:text.rfind("\n") + 1]
    lines = complete.splitlines(keepends=True)
    header = table.header()
    if header:
        if not lines:
            return {}, 0
        if lines[0] != header:
            raise OutputError(f"{path}: holds other columns than this grid's ({lines[0].strip()}"
                              "); it belongs to another grid: move it away or choose another "
                              "output", status=2)
        lines = lines[1:]
    done = {}
    for number, line in enumerate(lines, start=2 if header else 1):
        parsed = table.parsed(line)
        row = _row_number(parsed)
        if parsed is None or row is None:
            raise OutputError(f"{path}, line {number}: not a row of this grid's table; move the "
                              "file away or choose another output", status=2)
        if row >= len(layout.rows) or not table.same_inputs(parsed, layout.inputs(row)):
            raise OutputError(f"{path}, line {number}: row {row} was computed for other inputs "
                              "than this layout's; it belongs to another grid: move it away or "
                              "choose another output", status=2)
        done.setdefault(row, line)
    return done, len(complete.encode("utf-8"))


def _row_number(parsed):
    if parsed is None:
        return None
    try:
        row = int(parsed["row"])
    except (TypeError, ValueError):
        return None
    return row if row >= 0 else None


class Progress:
    """A line on standard error as rows finish: rewritten in place on a
    terminal, at most one a second otherwise (and always the last)."""

    def __init__(self, total, resumed, stream=sys.stderr):
        self.total = total
        self.resumed = resumed
        self.done = resumed
        self.errors = 0
        self.stream = stream
        self.terminal = stream.isatty()
        self.start = time.monotonic()
        self.shown = None

    def row_done(self, fields):
        self.done += 1
        if fields.get("error"):
            self.errors += 1
        self.show(final=self.done == self.total)

    def text(self):
        parts = [f"grid: {self.done} of {self.total} rows"]
        if self.resumed:
            parts.append(f"{self.resumed} from an earlier run")
        if self.errors:
            parts.append(f"{self.errors} refused")
        return ", ".join(parts) + f", {time.monotonic() - self.start:.1f} s"

    def show(self, final=False):
        now = time.monotonic()
        if not final and not self.terminal and self.shown is not None and now - self.shown < 1:
            return
        self.shown = now
        if self.terminal:
            self.stream.write("\r\x1b[K" + self.text() + ("\n" if final else ""))
        else:
            self.stream.write(self.text() + "\n")
        self.stream.flush()


def _rewrite_in_order(path, table, lines):
    """The finished table in input order, put in place of path at once."""
    target = pathlib.Path(path)
    handle, temporary = tempfile.mkstemp(prefix=f".{target.name}.", dir=target.parent or ".")
    try:
        with os.fdopen(handle, "w", encoding="utf-8", newline="") as out:
            out.write(table.header())
            for row in sorted(lines):
                out.write(lines[row])
        os.replace(temporary, target)
    except BaseException:
        os.unlink(temporary)
        raise


def write_grid(layout, path, table_format=None, client=None, workers=None, stream=sys.stderr):
    """Computes the rows of layout that path lacks, appending each as it
    finishes, then rewrites path in input order. Returns the number of rows
    refused for bad inputs."""
    table = format_for(path, table_format)(layout.columns())
    done, complete_length = rows_already_written(path, table, layout)
    missing = [row for row in range(len(layout.rows)) if row not in done]
    progress = Progress(len(layout.rows), len(done), stream)
    errors = sum(1 for line in done.values() if _has_error(table, line))
    progress.errors = errors
    try:
        out = open(path, "r+" if complete_length else "w", encoding="utf-8", newline="")
    except OSError as error:
        raise OutputError(f"{path}: cannot be written: {error}") from None
    with out:
        out.seek(complete_length)
        out.truncate()
        if complete_length == 0:
            out.write(table.header())
        progress.show(final=not missing)
        for row, fields in _grid.run(layout.rows, missing, layout.k_grid, layout.full_boundary,
                                     client, workers):
            line = table.line({**layout.inputs(row), **fields})
            out.write(line)
            out.flush()
            done[row] = line
            progress.row_done(fields)
    _rewrite_in_order(path, table, done)
    return progress.errors


def _has_error(table, line):
    parsed = table.parsed(line)
    return bool(parsed and parsed.get("error"))
