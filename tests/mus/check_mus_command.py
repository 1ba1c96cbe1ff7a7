#!/usr/bin/python3
"""ornivel mus as a user meets it: the guide's worked examples of planning and
evaluating a monetary-unit sample print what they show, the stored documents of mus_vectors.txt come out byte for byte (on
every deliverable), the help states the definitions, and every mistake is
refused with a message naming the option, exit status 2 and nothing on
standard output.

    check_mus_command.py PAGES_DIR TOOL...
"""

import re
import subprocess
import sys


def run(tool, args):
    return subprocess.run(tool + args, capture_output=True, text=True, check=False)


def main():
    pages, tool = sys.argv[1], sys.argv[2:]
    failures = []
    examples = 0
    for page, command_name in (("guide/planning/monetary-unit.md", "size"),
                               ("guide/evaluating/monetary-unit.md", "evaluate")):
        text = open(pages + "/" + page, encoding="utf-8").read()
        found = 0
        for block in re.findall(r"^```console\n(.*?)^```", text, re.S | re.M):
            for command, shown in re.findall(r"^\$ ornivel (mus %s .*)\n"
                                             r"((?:(?!\$ ).*\n)*)" % command_name, block, re.M):
                found += 1
                answer = run(tool, command.split())
                if answer.returncode != 0 or answer.stdout != shown:
                    failures.append("%s: ornivel %s printed\n%s%s" % (
                        page, command, answer.stdout, answer.stderr))
        if not found:
            failures.append("%s: no worked example of ornivel mus %s" % (page, command_name))
        examples += found
    if examples < 3:
        failures.append("the guide: expected at least 3 examples of mus size and evaluate; "
                        "found %d" % examples)

    vectors = open(__file__.rsplit("/", 1)[0] + "/mus_vectors.txt", encoding="utf-8").read()
    stored = re.findall(r"^\$ ornivel (.*)\n((?:(?!\$ ).*\n)*)", vectors, re.M)
    for command, shown in stored:
        answer = run(tool, command.split())
        if answer.returncode != 0 or answer.stdout != shown:
            failures.append("mus_vectors.txt: ornivel %s printed\n%s%s" % (
                command, answer.stdout, answer.stderr))
    if len(stored) < 9:
        failures.append("mus_vectors.txt: expected 9 documents; found %d" % len(stored))

    help_text = re.sub(r"\s+", " ", run(tool, ["mus", "--help"]).stdout)
    for words in ("Gamma^-1(confidence; 1 + x, 1) / n <= t", "x = n e not rounded",
                  "x = ceil(n e)", "N = B in units", "sorted descending",
                  "U_i = max(U_(i-1) + t_i, lambda_i (t_1 + ... + t_i) / i)",
                  "gamma prior of shape 1 and rate 0", "exact hypergeometric bound"):
        if words not in help_text:
            failures.append("help: no %r" % words)
    if "mus size|select|worksheet|evaluate" not in run(tool, ["--help"]).stdout:
        failures.append("the tool's help does not name ornivel mus")

    size = ["mus", "size", "--book-value", "1000000", "--materiality", "5%", "--confidence", "95"]
    evaluate = ["mus", "evaluate", "--drawn", "145", "--taints", "1,0.2", "--confidence", "95"]
    refusals = [
        (["mus"], "expected size, select, worksheet or evaluate"),
        (["mus", "draw"], "expected size, select, worksheet or evaluate; got 'draw'"),
        (size[:2] + size[4:], "--book-value: expected a value; this option is required"),
        (size + ["--book-value", "2"], "--book-value"),
        (["mus", "size", "--book-value", "-5", "--materiality", "5%", "--confidence", "95"],
         "--book-value: expected a book value above 0"),
        (["mus", "size", "--book-value", "1000000", "--materiality", "1000000",
          "--confidence", "95"], "--materiality: expected an amount above 0 and below the book"),
        (size + ["--expected", "6%"], "--expected: expected a misstatement from 0 to below the "
                                      "materiality 50000"),
        (size + ["--expected", "2 percent"], "--expected: expected an amount or a percentage"),
        (["mus", "size", "--book-value", "1000000", "--materiality", "5%", "--confidence",
          "0"], "--confidence: expected a percentage above 0 and below 100"),
        (size + ["--method", "stringer"], "--method: expected poisson, binomial or hypergeometric"),
        (size + ["--method", "hypergeometric", "--unit", "0.001", "--book-value2", "1"],
         "--book-value2"),
        (["mus", "size", "--book-value", "30000000", "--materiality", "5%", "--confidence", "95",
          "--method", "hypergeometric"], "--book-value: the hypergeometric method counts"),
        (size + ["--unit", "0"], "--unit: expected a currency unit above 0"),
        (size + ["-f", "csv"], "--format: expected text or json; got 'csv'"),
        (size + ["extra"], "takes only options; got 'extra'"),
        (["mus", "size", "--book-value", "1000000", "--materiality", "0.01%", "--expected",
          "0.00999%", "--confidence", "99"], "no sample size up to 100000"),
        (evaluate[:2] + evaluate[4:], "--drawn: expected a value; this option is required"),
        (evaluate + ["--drawn", "1"], "--drawn"),
        (["mus", "evaluate", "--drawn", "0", "--confidence", "95"], "--drawn: expected the "
                                                                    "number of units drawn"),
        (["mus", "evaluate", "--drawn", "1.5", "--confidence", "95"], "--drawn: expected"),
        (["mus", "evaluate", "--drawn", "10", "--taints", "1,,0.2", "--confidence", "95"],
         "--taints: expected taints above 0 and at most 1, separated by commas; got ''"),
        (["mus", "evaluate", "--drawn", "10", "--taints", "1.2", "--confidence", "95"],
         "--taints: expected each taint above 0 and at most 1"),
        (["mus", "evaluate", "--drawn", "10", "--taints", "-0.2", "--confidence", "95"],
         "--taints: expected each taint above 0 and at most 1"),
        (["mus", "evaluate", "--drawn", "10", "--understatement-taints", "0", "--confidence",
          "95"], "--understatement-taints: expected each taint above 0 and at most 1"),
        (["mus", "evaluate", "--drawn", "2", "--taints", "1,1", "--understatement-taints", "1",
          "--confidence", "95"], "--taints: expected at most n = 2 taints in both directions"),
        (["mus", "evaluate", "--drawn", "5000", "--understatement-taints",
          ",".join(["0.5"] * 1001), "--confidence", "95"],
         "--understatement-taints: expected at most 1000 taints of one direction"),
        (evaluate + ["--method", "stringer"], "--method: expected stringer-binomial, "
                                              "stringer-poisson, cell or bayes"),
        (evaluate + ["--top-stratum-misstatement", "500"],
         "--top-stratum-misstatement: the top stratum's misstatements are added in currency"),
        (evaluate + ["--book-value", "1000", "--top-stratum-misstatement", "5OO"],
         "--top-stratum-misstatement: expected an amount"),
        (evaluate + ["--materiality", "50000"], "--materiality: expected a percentage of the "
                                                "book value"),
        (evaluate + ["--book-value", "1000", "--materiality", "2000"],
         "--materiality: expected an amount above 0 and below the book value 1000"),
    ]
    for args, words in refusals:
        answer = run(tool, args)
        if answer.returncode != 2 or words not in answer.stderr or answer.stdout:
            failures.append("%s: status %d, stdout %r, stderr %r; expected %r" % (
                " ".join(args), answer.returncode, answer.stdout, answer.stderr, words))

    for failure in failures:
        print(failure)
    print("%d examples of the guide, %d stored documents, %d refusals checked; %d failures" % (
        examples, len(stored), len(refusals), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
