#!/usr/bin/python3
"""ornivel attributes as a user meets it: the guide page's examples print
what it shows, the method follows the population, the help states the
definitions, and every mistake is refused with a message naming the option.

    check_attributes_command.py PAGE TOOL...
"""

import json
import re
import subprocess
import sys


def run(tool, args):
    return subprocess.run(tool + args, capture_output=True, text=True, check=False)


def main():
    page, tool = sys.argv[1], sys.argv[2:]
    failures = []
    text = open(page, encoding="utf-8").read()
    title = "# Attribute plans in the auditor's terms\n"
    if not text.startswith(title):
        failures.append("%s: is not the guide's page %r" % (page, title.strip()))
    examples = 0
    for block in re.findall(r"^```console\n(.*?)^```", text, re.S | re.M):
        for command, shown in re.findall(r"^\$ ornivel (.*)\n((?:(?!\$ ).*\n)*)", block, re.M):
            examples += 1
            answer = run(tool, command.split())
            if answer.returncode != 0 or answer.stdout != shown:
                failures.append("guide: ornivel %s printed\n%s%s" % (command, answer.stdout,
                                                                     answer.stderr))
    if examples < 4:
        failures.append("guide: expected at least 4 examples; found %d" % examples)

    size = ["attributes", "size", "--confidence", "95", "--tolerable", "5", "-f", "json"]
    bound = ["attributes", "bound", "--confidence", "95", "--drawn", "59", "--deviations", "0",
             "-f", "json"]
    for args, method in ((size, "binomial"), (size + ["--population", "500"], "hypergeometric"),
                         (size + ["--population", "500", "--method", "poisson"], "poisson"),
                         (bound, "binomial"), (bound + ["--population", "500"], "hypergeometric")):
        answer = run(tool, args)
        got = json.loads(answer.stdout)["method"] if answer.returncode == 0 else answer.stderr
        if got != method:
            failures.append("%s: method %s, expected %s" % (" ".join(args), got, method))
    csv = run(tool, size[:-1] + ["csv"]).stdout.splitlines()
    if len(csv) != 2 or "sample_size" not in csv[0] or ",59,0," not in csv[1]:
        failures.append("csv: %r" % csv)

    help_text = run(tool, ["attributes", "--help"]).stdout
    for words in ("ceil(n x expected)", "K_t = ceil(N x tolerable)", "one-sided",
                  "Clopper-Pearson", "the last K the sample does not rule",
                  "at most the tolerable rate", "3.5 is exactly 7/200"):
        if words not in re.sub(r"\s+", " ", help_text):
            failures.append("help: no %r" % words)
    if "attributes size|bound" not in run(tool, ["--help"]).stdout:
        failures.append("the tool's help does not name ornivel attributes")

    refusals = [
        (["attributes"], "expected size or bound"),
        (["attributes", "plan"], "expected size or bound; got 'plan'"),
        (["attributes", "size", "--tolerable", "5"], "--confidence: expected a value"),
        (size[:4], "--tolerable: expected a value"),
        (size + ["--expected", "6"], "--expected: expected a percentage from 0 to below the "
                                     "tolerable rate 5"),
        (size + ["--confidence", "90"], "--confidence"),
        (size[:-1] + ["xml"], "--format: expected text, json, csv or xlsx; got 'xml'"),
        (size + ["--population", "12a"], "--population: expected a population size N"),
        (size + ["--population", "0"], "--population: expected a population size N"),
        (size + ["--method", "exact"], "--method: expected hypergeometric, binomial or poisson"),
        (size + ["--method", "hypergeometric"], "--population: the hypergeometric method"),
        (size + ["12"], "takes only options; got '12'"),
        (["attributes", "size", "--confidence", "95", "--tolerable", "5", "--expected", "4.9"],
         "no sample size up to 100000"),
        (bound[:-1] + ["csv"], "--format: expected text, json or xlsx; got 'csv'"),
        (["attributes", "bound", "--confidence", "95", "--drawn", "0", "--deviations", "0"],
         "--drawn: expected a sample size n from 1 to 1000000"),
        (["attributes", "bound", "--confidence", "95", "--drawn", "5", "--deviations", "6"],
         "--deviations: expected a number of deviations k from 0 to n = 5"),
        (bound + ["--population", "50"], "--drawn: expected a sample size n of at most the "
                                         "population N = 50"),
        (bound + ["--tolerable", "0"], "--tolerable: expected a percentage above 0"),
        (["attributes", "bound", "--confidence", "95", "--drawn", "5"],
         "--deviations: expected a value"),
    ]
    for args, message in refusals:
        answer = run(tool, args)
        if answer.returncode != 2 or message not in answer.stderr or answer.stdout:
            failures.append("%s: status %d, %r" % (" ".join(args), answer.returncode,
                                                   answer.stderr))

    for line in failures:
        print("FAIL " + line)
    print("%d guide examples, %d refusals" % (examples, len(refusals)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
