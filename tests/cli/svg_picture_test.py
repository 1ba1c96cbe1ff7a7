"""The SVG step chart as a person sees it: rendered to a PNG by a real
renderer (rsvg-convert), then checked on the pixels.

    svg_picture_test.py TOOL RSVG_CONVERT WORK_DIR

For each case the picture must not be blank, and in sampled pixel columns the
staircase's colour must sit at the height of that sample size's value and
nowhere else in the column; the split count's reference line must show at
c + 1. The plot area's place and data range come from the SVG's plot-area
element, the values from the tool's own values format.
"""

import re
import struct
import subprocess
import sys
import unittest
import zlib
from pathlib import Path

TOOL, RSVG, WORK = sys.argv[1], sys.argv[2], Path(sys.argv[3])
del sys.argv[1:4]


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + predictor) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def is_step_colour(rgb):  # the staircase, #1f5fa8, and its anti-aliased edge
    r, g, b = rgb
    return b > 120 and b - r > 60 and r < 120


def is_split_colour(rgb):  # the reference line, #c0392b
    r, g, b = rgb
    return r > 150 and r - g > 70 and r - b > 70


def is_shade_colour(rgb):  # "not reachable yet", #ececec
    return all(225 <= channel <= 240 for channel in rgb) and max(rgb) - min(rgb) <= 4


def render(svg_text, name):
    svg, png = WORK / (name + ".svg"), WORK / (name + ".png")
    svg.write_text(svg_text, encoding="utf-8")
    subprocess.run([RSVG, "-o", str(png), str(svg)], check=True)
    return read_png(png)


def covered_pixels(svg_text, element, name):
    """What an element of the picture hides: the pixels it changes that are
    not white or its own background in the picture without it, i.e. the
    marks of something else it is drawn over. element is a regular
    expression matching the element's text in the SVG."""
    _, _, with_it = render(svg_text, name + "-with")
    without = re.sub(element, "", svg_text, count=1, flags=re.S)
    assert without != svg_text, f"no {element} in {name}"
    _, _, without_it = render(without, name + "-without")
    hidden = []
    for y, (row, bare) in enumerate(zip(with_it, without_it)):
        for x, (a, b) in enumerate(zip(row, bare)):
            if a != b and b != (255, 255, 255) and not is_shade_colour(b) and b != (246, 236, 234):
                hidden.append((x, y))
    return hidden


class Picture:
    def __init__(self, name, args):
        self.args = args
        values = subprocess.run([TOOL, "-f", "values", "--"] + args, check=True,
                                capture_output=True, text=True).stdout.split()
        self.values = [int(v) for v in values]
        svg = WORK / (name + ".svg")
        png = WORK / (name + ".png")
        subprocess.run([TOOL, "-f", "svg", "-o", str(svg), "--"] + args, check=True)
        subprocess.run([RSVG, "-o", str(png), str(svg)], check=True)
        self.text = svg.read_text(encoding="utf-8")
        self.width, self.height, self.rows = read_png(png)
        plot = re.search(r'<rect id="plot-area"([^>]*)/>', self.text).group(1)
        attr = dict(re.findall(r'([\w-]+)="([^"]*)"', plot))
        self.left, self.top = float(attr["x"]), float(attr["y"])
        self.plot_width, self.plot_height = float(attr["width"]), float(attr["height"])
        self.size_from, self.size_to = float(attr["data-size-from"]), float(attr["data-size-to"])
        self.count_min = float(attr.get("data-count-min", 0))
        self.count_max = float(attr["data-count-max"])
        legend = re.search(r'<rect id="legend"([^>]*)/>', self.text).group(1)
        attr = dict(re.findall(r'([\w-]+)="([^"]*)"', legend))
        self.legend = (float(attr["x"]), float(attr["y"]),
                       float(attr["x"]) + float(attr["width"]),
                       float(attr["y"]) + float(attr["height"]))

    def in_legend(self, x, y):
        left, top, right, bottom = self.legend
        return left - 1 <= x <= right + 1 and top - 1 <= y <= bottom + 1

    def legend_outside_plot(self):
        left, top, right, bottom = self.legend
        return top > self.top + self.plot_height + 1 or bottom < self.top - 1

    def column(self, size):
        share = (size - self.size_from) / (self.size_to - self.size_from)
        return round(self.left + share * self.plot_width)

    def row(self, count):
        share = (count - self.count_min) / (self.count_max - self.count_min)
        return self.top + self.plot_height - share * self.plot_height

    def rows_where(self, x, test):
        return [y for y in range(round(self.top) + 2, round(self.top + self.plot_height) - 1)
                if test(self.rows[y][x])]


class StaircaseTest(unittest.TestCase):
    CASES = {
        "small": ["10", "20", "5"],
        "example": ["250", "2.8", "5"],
        "large": ["20000", "50", "100"],
        "never_before_last": ["40", "30", "nan"],
        # Where the legend once sat over the staircase: an empty excess
        # range, an empty tolerable range.
        "empty_excess": ["10", "100", "5"],
        "empty_tolerable": ["10", "-10", "5"],
        "single_item": ["1", "50", "5"],
    }

    def check(self, name):
        picture = Picture(name, self.CASES[name])
        n = len(picture.values)
        white = sum(1 for row in picture.rows for rgb in row if rgb == (255, 255, 255))
        self.assertLess(white, 0.97 * picture.width * picture.height, "the picture is blank")

        # Twelve pixel columns across the plot: the staircase's colour lies
        # between the lowest and highest value of the sample sizes drawn in
        # the column and its neighbours, and nowhere else.
        for wanted in range(12):
            size = max(1, min(n, round((wanted + 0.5) / 12 * n)))
            x = picture.column(size)
            covered = [s for s in range(1, n + 1) if abs(picture.column(s) - x) <= 2]
            values = [picture.values[s - 1] for s in covered]
            high, low = picture.row(max(values)), picture.row(min(values))
            found = picture.rows_where(x, is_step_colour)
            self.assertTrue(found, f"{name}: no staircase at sample size {size} (x = {x})")
            self.assertTrue(all(high - 4 < y < low + 4 for y in found),
                            f"{name}: at sample size {size} the staircase is at rows {found}, "
                            f"expected from {high:.1f} to {low:.1f} (values {min(values)} to "
                            f"{max(values)})")

        # The legend lies outside the plot, where it hides nothing of it.
        self.assertTrue(picture.legend_outside_plot(), f"{name}: the legend is inside the plot")

        # A count that can be reached is never in the shade of "not reachable
        # yet": just below the staircase, across a wide sample size's column.
        column_width = picture.plot_width / n
        if column_width >= 6:
            for size in range(1, n + 1):
                value = picture.values[size - 1]
                if value > size or value < 1:
                    continue
                y = round(picture.row(value)) + 4
                for share in (0.15, 0.5, 0.85):
                    x = round(picture.column(size) + (share - 0.5) * column_width)
                    self.assertFalse(is_shade_colour(picture.rows[y][x]),
                                     f"{name}: the reachable value {value} at sample size {size} "
                                     f"sits in the shade (x = {x}, y = {y})")

        # The reference line at c + 1, dashed: look along a few columns.
        split = picture.values[-1]
        if split == 0 or n == 1:  # on the axis, or under the staircase itself
            return
        y = round(picture.row(split))
        columns = range(round(picture.left) + 2, round(picture.left + picture.plot_width) - 2)
        red = [x for x in columns if any(is_split_colour(picture.rows[yy][x])
                                         and not picture.in_legend(x, yy)
                                         for yy in (y - 1, y, y + 1))]
        self.assertGreater(len(red), 20, f"{name}: no reference line at c + 1 = {split}")

        # Steps, not points: the path stays small at any N.
        self.assertLess(len(picture.text), 400_000, name)

    def test_small(self):
        self.check("small")

    def test_example(self):
        self.check("example")

    def test_large(self):
        self.check("large")

    def test_never_before_last(self):
        self.check("never_before_last")

    def test_empty_excess(self):
        self.check("empty_excess")

    def test_empty_tolerable(self):
        self.check("empty_tolerable")

    def test_single_item(self):
        self.check("single_item")


class PlanChartTest(unittest.TestCase):
    """The plan's chart: the split count's label and line cover nothing, the
    ticks are written as the boundary chart writes them."""

    def chart(self, args):
        return subprocess.run([TOOL, "plan", "-f", "svg"] + args, check=True,
                              capture_output=True, text=True).stdout

    def test_split_label_hides_nothing(self):
        for name, args in {"default_grid": ["12000", "3", "5"],
                           "single_k": ["-k", "3", "10", "20", "5"],
                           "c_near_the_right": ["-k", "0:10", "10", "85", "5"],
                           "readme": ["-n", "100", "-k", "0:60", "250", "2.8", "5"]}.items():
            text = self.chart(args)
            hidden = covered_pixels(text, r'<text [^>]*>c = [^<]*</text>\n',
                                    "plan-label-" + name)
            self.assertEqual(hidden, [], f"{name}: the label c = ... is drawn over {hidden[:8]}")

    def test_split_line_is_not_on_an_axis(self):
        text = self.chart(["-k", "3", "10", "20", "5"])
        plot = dict(re.findall(r'([\w-]+)="([^"]*)"',
                               re.search(r'<rect id="plot-area"([^>]*)/>', text).group(1)))
        left, right = float(plot["x"]), float(plot["x"]) + float(plot["width"])
        line = re.search(r'<line x1="([\d.]+)" y1="[\d.]+" x2="\1"[^>]*stroke="#c0392b"', text)
        self.assertIsNotNone(line, "no split count line")
        self.assertTrue(left + 10 < float(line.group(1)) < right - 10,
                        f"the split count's line at x = {line.group(1)} sits on an axis")

    def test_ticks_are_written_as_the_boundary_chart_writes_them(self):
        plan = self.chart(["12000", "3", "5"])
        boundary = subprocess.run([TOOL, "-f", "svg", "12000", "3", "5"], check=True,
                                  capture_output=True, text=True).stdout
        self.assertIn(">10,000</text>", plan)
        self.assertIn(">10,000</text>", boundary)
        self.assertNotRegex(plan, r">\d{4,}</text>")


class TitleTest(unittest.TestCase):
    """A picture's title stays inside the picture, however long the prior's
    words: the pixels the title line changes lie within its width."""

    def test_long_titles_fit(self):
        prior = ["--prior", "sample:30,500"]
        args = ["2000", "5", "5"]
        pictures = {
            "boundary": [TOOL, "-f", "svg"] + prior + args,
            "plan": [TOOL, "plan", "-f", "svg"] + prior + args,
            "evaluation": [TOOL, "evaluate", "-f", "svg"] + prior + args + ["--findings", "0,1,1"],
            "readme": [TOOL, "-f", "svg", "250", "2.8", "5"],
        }
        for name, command in pictures.items():
            text = subprocess.run(command, check=True, capture_output=True, text=True).stdout
            title = re.search(r'<text [^>]*font-size="[\d.]+"[^>]*>(Ornivel|Plan)[^<]*</text>\n', text)
            self.assertIsNotNone(title, f"{name}: no title line")
            width, _, with_it = render(text, "title-" + name + "-with")
            _, _, without_it = render(text.replace(title.group(0), "", 1), "title-" + name + "-without")
            xs = [x for row, bare in zip(with_it, without_it)
                  for x, (a, b) in enumerate(zip(row, bare)) if a != b]
            self.assertTrue(xs, f"{name}: the title draws nothing")
            self.assertTrue(min(xs) >= 4 and max(xs) <= width - 5,
                            f"{name}: the title runs from x = {min(xs)} to {max(xs)} of {width}")


if __name__ == "__main__":
    WORK.mkdir(parents=True, exist_ok=True)
    unittest.main(verbosity=2)
