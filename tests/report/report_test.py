"""ornivel report: the working paper of a filled worksheet.

  report_test.py html TOOL EXAMPLES HAVE_SERVER   the paper's sections, fields,
                                                  rounding and findings; the
                                                  server's bytes; refusals
  report_test.py pdf TOOL EXAMPLES                printed by chromium: at most
                                                  4 A4 pages before the appendix
  report_test.py docx TOOL EXAMPLES HAVE_SERVER   opens in LibreOffice with the
                                                  same sections; the server's
                                                  .docx the same bytes

A test that needs a program this machine lacks (chromium, pandoc,
LibreOffice, poppler's tools) says which and ends with 77 (skipped)."""

import hashlib
import html
import html.parser
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

MODE, TOOL, EXAMPLES = sys.argv[1], sys.argv[2], sys.argv[3]
HAVE_SERVER = len(sys.argv) > 4 and sys.argv[4] == "1"
SECTIONS = ["Conclusion", "The plan and its risks", "Selection", "Findings", "Evaluation",
            "Method", "Appendix"]
FIELDS = {"engagement": "FY2026 year-end audit", "entity": "Example Trading Ltd",
          "period": "1 January to 31 December 2026", "account": "Approval of purchase invoices",
          "preparer": "A. Auditor", "prepared-on": "2027-01-04",
          "reviewer": "R. Reviewer", "reviewed-on": "2027-01-05"}
EPOCH = "1800000000"  # 2027-01-15 08:00:00 UTC
ENV = dict(os.environ, SOURCE_DATE_EPOCH=EPOCH)


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(77)


def run(args, expect=0, env=ENV, cwd=None):
    done = subprocess.run([TOOL, *args], capture_output=True, text=True, env=env, cwd=cwd)
    assert done.returncode == expect, (args, done.returncode, done.stderr)
    return done


def field_options(fields=FIELDS):
    return [part for key, value in fields.items() for part in (f"--{key}", value)]


def filled_sheet(folder, marked_draws, last_draw, name="filled.csv"):
    """The guide's worksheet (evaluating/findings.md), its marked column filled up to last_draw."""
    sheet = run(["worksheet", "250", "2.8", "5", "-P", "invoices-250.csv", "-i", "invoice",
                 "-s", "4711"], cwd=folder).stdout
    lines = []
    for line in sheet.split("\n"):
        if re.match(r"^\d", line) and int(line.split(",")[0]) <= last_draw:
            line += "1" if int(line.split(",")[0]) in marked_draws else "0"
        lines.append(line)
    with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
        out.write("\n".join(lines))
    return sheet


class Paper(html.parser.HTMLParser):
    """The paper's text by section, with code and the digests left out, and
    the rows of its table of marked items."""

    def __init__(self, text):
        super().__init__()
        self.section = "fields"
        self.text = {"fields": ""}
        self.code = 0
        self.marked_rows, self.row, self.in_marked = [], None, False
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.text[self.section] += " "  # cells and lines apart
        if tag in ("section", "header"):
            self.section = attrs.get("id")
            self.text.setdefault(self.section, "")
        if tag == "code" or "digest" in (attrs.get("class") or ""):
            self.code += 1
        if tag == "table" and "marked" in (attrs.get("class") or ""):
            self.in_marked = True
        if tag == "tr" and self.in_marked:
            self.row = []
        if tag == "td" and self.row is not None:
            self.row.append("")

    def handle_endtag(self, tag):
        if tag == "code" or (tag == "td" and self.code and self.section == "fields"):
            self.code = max(0, self.code - 1)
        if tag == "table":
            self.in_marked = False
        if tag == "tr" and self.row:
            self.marked_rows.append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.row is not None and self.row:
            self.row[-1] += data
        if not self.code:
            self.text[self.section] += data


def significant_digits(number):
    digits = number.replace(",", "").replace(".", "").lstrip("0")
    return len(digits)


RISK_ROW = re.compile(r'<tr (?:id="risk-rejection"|class="risk-acceptance") data-k="(\d+)">'
                      r'<th>([^<]*)</th><td>([^<]*)</td>')


def paper_risks(page):
    """The paper's risks: [(K, percent text, row heading)], incorrect rejection first."""
    plan = page[page.index('<section id="plan">'):page.index('<section id="selection">')]
    return [(int(k), value.split(":")[0], heading) for k, heading, value in RISK_ROW.findall(plan)]


def matches_six_digits(text, probability):
    """A percent text of the paper against the probability it rounds."""
    if text.startswith("below 0.0001"):
        return 100 * probability < 1e-4
    return float(text.replace("\u00a0%", "").replace(",", "")) == float(f"{100 * probability:.6g}")


def check_auditor_terms(folder):
    """The plan, its risks and the conclusion in the auditor's terms: the
    numbers of ornivel evaluate and ornivel plan, rounded to six digits."""
    # A planned sheet (n = 100) and one without a plan (the 33 draws examined).
    sheet = run(["worksheet", "250", "2.8", "5", "-P", "invoices-250.csv", "-i", "invoice",
                 "-s", "4711", "-n", "100"], cwd=folder).stdout
    with open(os.path.join(folder, "planned.csv"), "w", encoding="utf-8") as out:
        out.write("\n".join(line + ("0" if re.match(r"^\d", line) and int(line.split(",")[0]) <= 60
                                    else "") for line in sheet.split("\n")))
    for name, options in [("planned.csv", ["--expected", "1", "--at-k", "14,8,30,100"]),
                          ("planned.csv", ["--expected", "0.5", "--confidence", "90"]),
                          ("filled.csv", ["--expected", "2.8", "--at-k", "250"]),
                          ("filled.csv", [])]:
        page = run(["report", "--worksheet", name, *options, "-o", "-"], cwd=folder).stdout
        document = json.loads(run(["evaluate", "--worksheet", name, *options, "-f", "json"],
                                  cwd=folder).stdout)
        risks = paper_risks(page)
        wanted = document.get("riskOfIncorrectAcceptance")
        if wanted is None:  # none asked: the paper states the one at c + 1 all the same
            wanted = [json.loads(run(["evaluate", "--worksheet", name, "--at-k", "8", "-f", "json"],
                                     cwd=folder).stdout)["riskOfIncorrectAcceptance"][0]]
            assert "no expected rate of deviation was given" in page, page
        rejection = document.get("riskOfIncorrectRejection")
        if rejection is not None:
            k, text, heading = risks.pop(0)
            assert k == rejection["markedCount"] and matches_six_digits(text, rejection["risk"]), \
                (name, options, text, rejection)
            expected = options[options.index("--expected") + 1]
            assert f"expected rate of {expected}\u00a0%" in heading, heading
        assert [k for k, _, _ in risks] == [r["markedCount"] for r in wanted], (risks, wanted)
        for (k, text, heading), r in zip(risks, wanted):
            assert matches_six_digits(text, r["risk"]), (name, options, k, text, r)
            assert ("c + 1" in heading) == (k == 8), heading
        n = 100 if name == "planned.csv" else document["drawn"]
        assert f"sampling risks within {n} draws" in page, name
        # The prior's P(K <= c) is ornivel plan's; the sampling risk 1 - confidence.
        confidence = options[options.index("--confidence") + 1] if "--confidence" in options else "95"
        plan = json.loads(run(["plan", "250", "2.8", "5", "-n", "100", "--confidence", confidence,
                               "-f", "json"], cwd=folder).stdout)
        prior = re.search(r"prior probability of the tolerable range K &le; 7</th><td>([^<]*)</td>",
                          page).group(1)
        assert matches_six_digits(prior, plan["priorTolerable"]), (prior, plan["priorTolerable"])
        risk = f"{100 - float(confidence):g}"
        assert re.search(rf'<p id="sampling-risk">Sampling risk: {risk}\u00a0% \(1 &minus; '
                         rf'{confidence}\u00a0% confidence\)', page), page[:3000]
        # The appendix's commands ask for the same risks, and give the same bits.
        appendix = page[page.index('<section id="appendix">'):]
        command = html.unescape(re.search(r"<code>(ornivel evaluate [^<]*)</code>", appendix).group(1))
        asked = [o for i, o in enumerate(options) if o != "--confidence"
                 and (i == 0 or options[i - 1] != "--confidence")]
        assert shlex.split(command)[1:] == ["evaluate", "--worksheet", name, *asked, "-f", "json"], \
            command
        for r in wanted:
            assert f"{r['risk']!r}" in appendix or json.dumps(r["risk"]) in appendix, (r, command)

    # A risk asked at the wrong K is refused in evaluate's words.
    for options in (["--expected", "5"], ["--at-k", "3"], ["--expected", "abc"]):
        refused = run(["report", "--worksheet", "filled.csv", *options, "-o", "-"], expect=2,
                      cwd=folder).stderr.split("\n")[0]
        evaluate = run(["evaluate", "--worksheet", "filled.csv", *options], expect=2,
                       cwd=folder).stderr.split("\n")[0]
        assert refused.replace("ornivel report: ", "") == evaluate.replace("ornivel evaluate: ", ""), \
            (refused, evaluate)
        assert options[0] + ": " in refused, refused


def check_html(folder):
    filled_sheet(folder, {12, 25, 30, 33}, 33)
    run(["report", "--worksheet", "filled.csv", "-P", "invoices-250.csv", "-i", "invoice",
         *field_options(), "-o", "report.html"], cwd=folder)
    with open(os.path.join(folder, "report.html"), encoding="utf-8") as read:
        text = read.read()
    paper = Paper(text)

    # The sections in their order, each once.
    headings = re.findall(r"<h2>([^<]*)</h2>", text)
    assert headings == SECTIONS, headings
    # The fields, the time of the computation, the version and the population.
    for value in FIELDS.values():
        assert value in paper.text["fields"], (value, paper.text["fields"])
    assert "2027-01-15 08:00:00 UTC" in paper.text["fields"]
    version = run(["--version"]).stdout.strip()  # "ornivel 0.1.0 (x86-64)"
    assert "Ornivel " + version.split(" ", 1)[1] in paper.text["fields"], version
    with open(os.path.join(folder, "invoices-250.csv"), "rb") as read:
        digest = hashlib.sha256(read.read()).hexdigest()
    assert digest in text and "250 items" in paper.text["fields"]
    # The conclusion in the auditor's terms, at the top.
    assert re.search(r"Not supported\..*tolerable deviation rate of 2\.8\s%.*accepted at draw 33",
                     paper.text["conclusion"], re.S), paper.text["conclusion"]
    # The findings: the marked items only, with their ids from the sheet.
    sheet_ids = {}
    with open(os.path.join(folder, "filled.csv"), encoding="utf-8") as read:
        for line in read:
            if re.match(r"^\d", line):
                draw, item = line.split(",")[:2]
                sheet_ids[int(draw)] = item
    assert [(int(row[0]), row[1]) for row in paper.marked_rows] == \
        [(d, sheet_ids[d]) for d in (12, 25, 30, 33)], paper.marked_rows
    assert not re.search(r"[01]{20}", text), "a string of findings"
    # Numbers for reading before the appendix: six significant digits at most.
    body = "".join(paper.text[s] for s in paper.text if s != "appendix")
    body = body.replace("2027-01-15 08:00:00", "").replace("2027-01-04", "").replace(
        "2027-01-05", "")
    long_numbers = [n for n in re.findall(r"\d[\d,]*(?:\.\d+)?", body) if significant_digits(n) > 6]
    assert not long_numbers, long_numbers
    assert "0.143248\u00a0%" in paper.text["evaluation"] and "99.8568\u00a0%" in paper.text["evaluation"]
    # Every bit in the appendix, and the commands that rebuild them.
    appendix = text[text.index('<section id="appendix">'):]
    assert "0.0014324784607472058" in appendix, "the posterior to the last bit"
    assert "ornivel worksheet 250 2.8 5 -P invoices-250.csv -i invoice -s 4711" in appendix
    assert "ornivel evaluate --worksheet filled.csv -P invoices-250.csv -i invoice -f json" in appendix
    # The appendix's plan command gives the bits it shows.
    plan_command = html.unescape(re.search(r"<code>(ornivel plan [^<]*)</code>", appendix).group(1))
    plan_csv = run(shlex.split(plan_command)[1:], cwd=folder).stdout.strip().split("\n")[1:]
    assert len(plan_csv) == 4, plan_csv  # K = 0, c, c + 1, 2 (c + 1)
    for line in plan_csv:
        k, crossed, draws = line.split(",")
        assert f"K = {k}: crossed, average draws" in appendix and f"{crossed}, {draws}" in appendix, line
    # The bits the appendix gives are the evaluation's own.
    evaluation = run(["evaluate", "--worksheet", "filled.csv", "-f", "json"], cwd=folder).stdout
    exact = re.search(r'"posteriorTolerable":([^,]+)', evaluation).group(1)
    assert exact in appendix, exact

    # The conclusions a sheet can come to, and a field left for the pen.
    cases = [  # marked draws, last draw filled, the verdict's class and words
        ({12, 25, 30, 33}, 33, "not-supported", "Not supported."),
        ({20}, 60, "undecided", "Extend the sample to 116 draws"),
        (set(), 0, "undecided", "after 0 draws"),
    ]
    for marked, last, verdict, words in cases:
        filled_sheet(folder, marked, last, "case.csv")
        page = run(["report", "--worksheet", "case.csv", "-o", "-"], cwd=folder).stdout
        found = re.search(r'<p class="verdict ([a-z-]+)">(.*?)</p>', page, re.S)
        assert found and found.group(1) == verdict and words in found.group(2), (marked, found)
        assert '<span class="blank"></span>' in page, "an empty field is a line to write on"
        if not marked:
            assert 'id="no-marked"' in page
    # The confidence asked for, and a sheet whose # lines a spreadsheet removed.
    filled_sheet(folder, {20}, 60, "case.csv")
    page = run(["report", "--worksheet", "case.csv", "--confidence", "90", "-o", "-"],
               cwd=folder).stdout
    assert "neither supported at 90\u00a0% confidence" in page, page[:2000]
    with open(os.path.join(folder, "filled.csv"), encoding="utf-8") as read:
        rows = [line for line in read if not line.startswith("#")]
    with open(os.path.join(folder, "bare.csv"), "w", encoding="utf-8") as out:
        out.writelines(rows)
    page = run(["report", "--worksheet", "bare.csv", "250", "2.8", "5", "-o", "-"],
               cwd=folder).stdout
    assert "accepted at draw 33" in page and "records no seed" in page
    # A large sample that supports the tolerable range (a prior that expects few).
    filled_sheet(folder, set(), 200, "case.csv")
    page = run(["report", "--worksheet", "case.csv", "-o", "-"], cwd=folder).stdout
    assert 'class="verdict supported"' in page, re.search(r'<p class="verdict.*', page).group(0)

    check_auditor_terms(folder)

    # The fields from a file; an option given as well wins.
    with open(os.path.join(folder, "fields.txt"), "w", encoding="utf-8") as out:
        out.write("# the engagement's fields\nengagement: From the file\npreparer: File Person\n")
    page = run(["report", "--worksheet", "filled.csv", "--fields", "fields.txt", "--preparer",
                "Option Person", "-o", "-"], cwd=folder).stdout
    assert "From the file" in page and "Option Person" in page and "File Person" not in page
    refusals = [  # arguments, exit status, words of the message
        (["--fields", "bad.txt"], 2, "line 2: 'auditor' is no field"),
        (["-o", "report.odt"], 2, "expected a file ending in .html, .pdf or .docx"),
        (["-P", "other.csv", "-i", "invoice"], 2, "draw 1 holds the id"),
        (["-P", "-"], 2, "give a file, not standard input"),
    ]
    with open(os.path.join(folder, "bad.txt"), "w", encoding="utf-8") as out:
        out.write("entity: E\nauditor: X\n")
    with open(os.path.join(folder, "other.csv"), "w", encoding="utf-8") as out:
        out.write("invoice\n" + "".join(f"X-{k}\n" for k in range(250)))
    for arguments, status, words in refusals:
        done = run(["report", "--worksheet", "filled.csv", *arguments], expect=status, cwd=folder)
        assert words in done.stderr, (arguments, done.stderr)
    assert not os.path.exists(os.path.join(folder, "report.odt"))
    # A PDF without chromium says what it needs, and writes nothing.
    bare = dict(ENV, PATH="/nonexistent")
    bare.pop("ORNIVEL_CHROMIUM", None)
    done = run(["report", "--worksheet", "filled.csv", "-o", "missing.pdf"], expect=1, env=bare,
               cwd=folder)
    assert "needs chromium (Debian: apt-get install chromium)" in done.stderr, done.stderr
    assert not os.path.exists(os.path.join(folder, "missing.pdf"))

    # The server's paper for the page's inputs: the same bytes.
    if HAVE_SERVER:
        sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "server"))
        os.environ["SOURCE_DATE_EPOCH"] = EPOCH
        from served_tool import Server  # noqa: E402 (the server's tests' own helper)
        server = Server(TOOL)
        try:
            def read(name):
                with open(os.path.join(folder, name), encoding="utf-8") as file:
                    return file.read()
            body = {"worksheet": read("filled.csv"), "worksheetName": "filled.csv",
                    "population": read("invoices-250.csv"), "populationName": "invoices-250.csv",
                    "idColumn": "invoice"}
            body.update({re.sub(r"-(\w)", lambda m: m.group(1).upper(), k): v
                         for k, v in FIELDS.items()})
            status, headers, answer = server.post("/api/report", body)
            assert status == 200 and headers["Content-Type"].startswith("text/html"), answer
            with open(os.path.join(folder, "report.html"), "rb") as file:
                assert answer == file.read(), "the server's paper differs from the tool's"
            # With the auditor's terms, as the tool's options give them.
            terms = {"confidencePercent": "90", "expectedPercent": "1", "atK": [14, 30]}
            status, _, answer = server.post("/api/report", dict(body, **terms))
            tool_paper = run(["report", "--worksheet", "filled.csv", "-P", "invoices-250.csv",
                              "-i", "invoice", *field_options(), "--confidence", "90",
                              "--expected", "1", "--at-k", "14,30", "-o", "-"], cwd=folder).stdout
            assert status == 200 and answer == tool_paper.encode(), \
                "the server's paper with the auditor's terms differs from the tool's"
            assert len(paper_risks(tool_paper)) == 4, paper_risks(tool_paper)
            # A risk at the wrong K: refused in /api/evaluate's words.
            sheet_only = {"worksheet": body["worksheet"]}
            for wrong in ({"expectedPercent": "5"}, {"atK": [3]}, {"expectedPercent": "x"}):
                status, _, answer = server.post("/api/report", dict(body, **wrong))
                evaluate_status, _, evaluated = server.post("/api/evaluate",
                                                            dict(sheet_only, **wrong))
                assert status == evaluate_status == 400 and answer == evaluated, (wrong, answer)
            for wrong, words in [({"auditor": "X"}, b"auditor"),
                                 ({"population": "invoice\nX\n"}, b"the file holds 1 items"),
                                 ({"engagement": 5}, b"engagement: expected a text")]:
                status, _, answer = server.post("/api/report", dict(body, **wrong))
                assert status == 400 and words in answer, (wrong, answer)
        finally:
            server.stop()
    print("report: sections, fields, rounding, findings, refusals"
          + (" and the server's bytes" if HAVE_SERVER else "") + " hold")


def pages_before_appendix(pdf):
    pages = int(re.search(r"Pages:\s+(\d+)", subprocess.run(
        ["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout).group(1))
    for page in range(1, pages + 1):
        text = subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), pdf, "-"],
                              capture_output=True, text=True, check=True).stdout
        if re.search(r"^Appendix$", text, re.M):
            # The appendix starts a page of its own: what is filed ends before it.
            first = next(line.strip() for line in text.split("\n") if line.strip())
            assert first == "Appendix", (pdf, page, first)
            return page - 1, pages
    raise AssertionError(f"{pdf}: no page holds the appendix")


def check_pdf(folder):
    for program in ("pdfinfo", "pdftotext"):
        if shutil.which(program) is None:
            skip(f"needs {program} (Debian: poppler-utils)")
    if shutil.which("chromium") is None and not os.environ.get("ORNIVEL_CHROMIUM"):
        skip("needs chromium (Debian: chromium) to print the paper")
    filled_sheet(folder, {12, 25, 30, 33}, 33)
    run(["report", "--worksheet", "filled.csv", "-P", "invoices-250.csv", *field_options(),
         "-o", "report.pdf"], cwd=folder)
    before, pages = pages_before_appendix(os.path.join(folder, "report.pdf"))
    print(f"report.pdf: {pages} A4 pages, {before} before the appendix")
    assert 1 <= before <= 4, before
    size = subprocess.run(["pdfinfo", os.path.join(folder, "report.pdf")], capture_output=True,
                          text=True, check=True).stdout
    assert re.search(r"Page size:\s+59[45]\.?\d* x 841\.?\d* pts \(A4\)", size), size


def check_docx(folder):
    needs = [("pandoc", "pandoc"), ("rsvg-convert", "librsvg2-bin"),
             ("soffice", "libreoffice-writer-nogui"), ("pdftotext", "poppler-utils"),
             ("pdfinfo", "poppler-utils")]
    for program, package in needs:
        if shutil.which(program) is None:
            skip(f"needs {program} (Debian: {package})")
    filled_sheet(folder, {12, 25, 30, 33}, 33)
    run(["report", "--worksheet", "filled.csv", "-P", "invoices-250.csv", *field_options(),
         "-o", "report.docx"], cwd=folder)
    profile = os.path.join(folder, "office-profile")
    subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                    "--convert-to", "pdf", "--outdir", os.path.join(folder, "office"),
                    os.path.join(folder, "report.docx")], capture_output=True, check=True,
                   timeout=300)
    pdf = os.path.join(folder, "office", "report.pdf")
    assert os.path.exists(pdf), "LibreOffice made no PDF of the .docx"
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True,
                          check=True).stdout
    lines = [line.strip() for line in text.split("\n")]
    assert [line for line in lines if line in SECTIONS] == SECTIONS, lines
    words = set(text.split())
    for value in FIELDS.values():  # a narrow cell may wrap, and its neighbour's words come between
        assert set(value.split()) <= words, value
    # The document's title is its first heading, not a second one above it.
    assert "odds 5 %" not in text, "the HTML's title above the paper's heading"
    # The charts are pictures in the document.
    listing = subprocess.run(["unzip", "-l", os.path.join(folder, "report.docx")],
                             capture_output=True, text=True).stdout if shutil.which("unzip") else ""
    if listing:
        assert len(re.findall(r"media/\S+\.png", listing)) == 2, listing
    before, pages = pages_before_appendix(pdf)
    print(f"report.docx in LibreOffice: {pages} pages, {before} before the appendix")
    if HAVE_SERVER:
        check_served_docx(folder)


def check_served_docx(folder):
    """/api/report?format=docx: the tool's bytes for the same inputs at the
    same time; a machine without pandoc or rsvg-convert is told which
    Debian package it lacks."""
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "server"))
    from served_tool import Server  # noqa: E402 (the server's tests' own helper)

    def read(name):
        with open(os.path.join(folder, name), encoding="utf-8") as file:
            return file.read()
    body = {"worksheet": read("filled.csv"), "worksheetName": "filled.csv",
            "population": read("invoices-250.csv"), "populationName": "invoices-250.csv"}
    body.update({re.sub(r"-(\w)", lambda m: m.group(1).upper(), k): v for k, v in FIELDS.items()})
    with open(os.path.join(folder, "report.docx"), "rb") as file:
        tool_docx = file.read()
    # Each server with a PATH of its own: the whole one, then one that
    # lacks each converter in turn.
    kept = os.environ.copy()
    converters = {"pandoc": "pandoc", "rsvg-convert": "librsvg2-bin"}
    for lacking in [None, *converters]:
        path = None
        if lacking is not None:
            path = os.path.join(folder, f"without-{lacking}")
            os.makedirs(path)
            for present in converters:
                if present != lacking:
                    os.symlink(shutil.which(present), os.path.join(path, present))
        os.environ.clear()
        os.environ.update(kept, SOURCE_DATE_EPOCH=EPOCH)
        for name in ("ORNIVEL_PANDOC", "ORNIVEL_RSVG_CONVERT"):
            os.environ.pop(name, None)
        if path is not None:
            os.environ["PATH"] = path
        try:
            server = Server(TOOL)
        finally:
            os.environ.clear()
            os.environ.update(kept)
        try:
            status, headers, answer = server.post("/api/report", body, "docx")
            assert status == (200 if lacking is None else 503), (lacking, status, answer[:300])
            if lacking is None:
                assert headers["Content-Type"] == ("application/vnd.openxmlformats-"
                                                   "officedocument.wordprocessingml.document")
                assert answer == tool_docx, "the server's .docx differs from the tool's"
                status, _, answer = server.post("/api/report", body, "pdf")
                assert status == 400 and b"the report is html or docx; got 'pdf'" in answer, \
                    answer
            else:
                error = json.loads(answer)["error"]
                assert error["id"] == "Ornivel:converterMissing", error
                assert f"needs {lacking} (Debian: {converters[lacking]})" in error["message"], \
                    error
        finally:
            server.stop()
    print("report.docx from the server: the tool's bytes; a missing converter named")


def main():
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(os.path.join(EXAMPLES, "invoices-250.csv"), folder)
        {"html": check_html, "pdf": check_pdf, "docx": check_docx}[MODE](folder)


main()
