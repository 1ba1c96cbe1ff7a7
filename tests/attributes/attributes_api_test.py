"""ornivel serve's /api/attributes/size and /api/attributes/bound against a
server started on a free loopback port: every answer byte for byte what the
tool writes for the same inputs, every refusal with its status, identifier
and a message naming the request's name.

    attributes_api_test.py TOOL SERVED_TOOL_DIRECTORY
"""

import json
import subprocess
import sys
import unittest

TOOL = sys.argv[1]
sys.path.insert(0, sys.argv[2])
del sys.argv[1:3]

import served_tool  # noqa: E402


def tool(*args):
    done = subprocess.run([TOOL, *args], capture_output=True, check=False)
    return done.returncode, done.stdout


def setUpModule():
    global SERVER
    SERVER = served_tool.Server(TOOL, "--workers", "2")


def tearDownModule():
    SERVER.stop()


class SameBytesAsTheTool(unittest.TestCase):
    SIZES = [
        ({"confidencePercent": 95, "tolerablePercent": 5}, ["--confidence", "95", "--tolerable", "5"]),
        ({"confidencePercent": 95, "tolerablePercent": 5, "expectedPercent": 1},
         ["--confidence", "95", "--tolerable", "5", "--expected", "1"]),
        ({"confidencePercent": 90, "tolerablePercent": 5, "expectedPercent": 1.5,
          "populationSize": 1200}, ["--confidence", "90", "--tolerable", "5", "--expected", "1.5",
                                    "--population", "1200"]),
        ({"confidencePercent": "99", "tolerablePercent": "3.5", "method": "poisson"},
         ["--confidence", "99", "--tolerable", "3.5", "--method", "poisson"]),
        # A text is read exactly, as the command line reads it.
        ({"confidencePercent": "19.0000000000000000000000000001", "tolerablePercent": 10},
         ["--confidence", "19.0000000000000000000000000001", "--tolerable", "10"]),
    ]
    BOUNDS = [
        ({"confidencePercent": 95, "drawn": 145, "deviations": 3},
         ["--confidence", "95", "--drawn", "145", "--deviations", "3"]),
        ({"confidencePercent": 90, "drawn": 102, "deviations": 2, "populationSize": 1200,
          "tolerablePercent": 5},
         ["--confidence", "90", "--drawn", "102", "--deviations", "2", "--population", "1200",
          "--tolerable", "5"]),
        ({"confidencePercent": 95, "drawn": 100, "deviations": 2, "method": "poisson",
          "tolerablePercent": 5},
         ["--confidence", "95", "--drawn", "100", "--deviations", "2", "--method", "poisson",
          "--tolerable", "5"]),
    ]

    def test_sizes_and_bounds(self):
        for path, cases, formats in (("/api/attributes/size", self.SIZES, ["json", "text", "csv"]),
                                     ("/api/attributes/bound", self.BOUNDS, ["json", "text"])):
            command = path.rsplit("/", 1)[1]
            for body, args in cases:
                for format_ in formats:
                    with self.subTest(path=path, body=body, format=format_):
                        status, _, answer = SERVER.post(path, body, format_)
                        code, expected = tool("attributes", command, *args, "-f", format_)
                        self.assertEqual((status, code), (200, 0))
                        self.assertEqual(answer, expected)
        # json is the default format.
        self.assertEqual(SERVER.post("/api/attributes/size", self.SIZES[0][0])[2],
                         tool("attributes", "size", *self.SIZES[0][1], "-f", "json")[1])


class Refusals(unittest.TestCase):
    def test_refusals_name_the_request(self):
        size = {"confidencePercent": 95, "tolerablePercent": 5}
        bound = {"confidencePercent": 95, "drawn": 10, "deviations": 1}
        cases = [
            ("/api/attributes/size", {"tolerablePercent": 5}, None, 400,
             "Ornivel:invalidAttributeInput", "confidencePercent: expected a percentage; missing"),
            ("/api/attributes/size", {**size, "expectedPercent": 5}, None, 400,
             "Ornivel:invalidAttributeInput",
             "expectedPercent: expected a percentage from 0 to below the tolerable rate 5"),
            ("/api/attributes/size", {**size, "confidencePercent": 100}, None, 400,
             "Ornivel:invalidAttributeInput",
             "confidencePercent: expected a percentage above 0 and below 100"),
            ("/api/attributes/size", {**size, "confidencePercent": True}, None, 400,
             "Ornivel:invalidAttributeInput", "confidencePercent: expected a percentage"),
            ("/api/attributes/size", {**size, "method": "hypergeometric"}, None, 400,
             "Ornivel:invalidAttributeInput", "populationSize: the hypergeometric method"),
            ("/api/attributes/size", {**size, "method": "exact"}, None, 400,
             "Ornivel:invalidAttributeInput", "method: expected hypergeometric, binomial or"),
            ("/api/attributes/size", {**size, "populationSize": 0}, None, 400,
             "Ornivel:invalidAttributeInput", "populationSize: expected a population size"),
            ("/api/attributes/size", {**size, "expectedPercent": 4.9}, None, 400,
             "Ornivel:noAttributeSampleSize", "no sample size up to 100000"),
            ("/api/attributes/size", {**size, "limitPercent": 5}, None, 400,
             "Ornivel:badRequest", "request body: unknown name \"limitPercent\""),
            ("/api/attributes/size", '{"confidencePercent": 95, "confidencePercent": 90, '
             '"tolerablePercent": 5}', None, 400, "Ornivel:badRequest",
             "request body: confidencePercent is given twice"),
            ("/api/attributes/size", "[1]", None, 400, "Ornivel:badRequest",
             "request body: expected a JSON object"),
            ("/api/attributes/size", "{\"a\":" + "[" * 30000 + "]" * 30000 + "}", None, 400,
             "Ornivel:badRequest", "request body: unknown name \"a\""),
            ("/api/attributes/size", size, "svg", 400, "Ornivel:invalidFormat",
             "format: expected text, csv or json; got 'svg'"),
            ("/api/attributes/bound", {"confidencePercent": 95, "deviations": 1}, None, 400,
             "Ornivel:invalidAttributeInput", "drawn: expected a sample size n from 1 to "
                                              "1000000; missing"),
            ("/api/attributes/bound", {**bound, "deviations": 11}, None, 400,
             "Ornivel:invalidAttributeInput",
             "deviations: expected a number of deviations k from 0 to n = 10; got 11"),
            ("/api/attributes/bound", {**bound, "drawn": 1.5}, None, 400,
             "Ornivel:invalidAttributeInput", "drawn: expected a sample size n from 1 to"),
            ("/api/attributes/bound", {**bound, "populationSize": 5}, None, 400,
             "Ornivel:invalidAttributeInput", "drawn: expected a sample size n of at most the "
                                              "population N = 5"),
            ("/api/attributes/bound", bound, "csv", 400, "Ornivel:invalidFormat",
             "format: expected text or json; got 'csv'"),
        ]
        for path, body, format_, status, identifier, words in cases:
            with self.subTest(path=path, body=body if len(str(body)) < 80 else "deep"):
                got, _, answer = SERVER.post(path, body, format_)
                error = json.loads(answer)["error"]
                self.assertEqual((got, error["id"]), (status, identifier))
                self.assertIn(words, error["message"])


if __name__ == "__main__":
    unittest.main()
