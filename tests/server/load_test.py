"""ornivel serve under load on loopback: many clients at once, every answer exact.

    load_test.py TOOL SANITIZED

Fifty clients make 2,000 small requests in all (boundaries, plans, priors,
evaluations, the version), in rounds that connect at the same moment, first
on an idle server and then while one N = 10^6 boundary runs. Every answer
is held byte for byte to what the tool writes for the same inputs. A 503 is
allowed only as the server documents it (Ornivel:busy with Retry-After),
and the client asks again after the time it names until it is answered, so
no request is lost; any other status, or a connection that fails or is
reset, is a fault. The long computation is stopped at the end through its
job, so the test stays bounded. Counts are fixed; time is bounded only by
ctest's timeout (the figures are the benchmark's).
"""

import collections
import http.client
import json
import random
import re
import subprocess
import sys
import threading
import time
import unittest

import served_tool

TOOL, SANITIZED = sys.argv[1], sys.argv[2] != "0"
del sys.argv[1:3]

# Sanitized builds are many times slower: as many clients, fewer rounds.
CLIENTS, REQUESTS = 50, (500 if SANITIZED else 2000)
# Fewer workers and places in the queue than clients, so that a burst is
# refused in part and the refusals are seen to be asked again; the server's
# queue of connections not yet accepted must hold the burst.
WORKERS, QUEUE = 4, 16
BIG = json.dumps({"populationSize": 1000000, "limitPercent": 5, "oddsPercent": 5})


def tool(*args):
    done = subprocess.run([TOOL, *args], capture_output=True, check=True)
    return done.stdout


def version_document():
    version, build = re.fullmatch(r"ornivel (\S+) \((\S+)\)\n", tool("-V").decode()).groups()
    return (json.dumps({"build": build, "version": version}, separators=(",", ":")) + "\n").encode()


CROSSING = [0] * 40 + [1, 0, 1, 1, 0, 1, 1, 1] + [0] * 5
N250 = {"populationSize": 250, "limitPercent": 2.8, "oddsPercent": 5}

# (method, path, body, the tool's arguments for the same answer); the
# version's answer is the tool's -V as the API's JSON.
CASES = [
    ("POST", "/api/boundary", N250, ["-f", "json", "250", "2.8", "5"]),
    ("POST", "/api/boundary?format=csv", {"populationSize": 1000, "limitPercent": 1, "oddsPercent": 10},
     ["-f", "csv", "1000", "1", "10"]),
    ("POST", "/api/boundary?format=values", {"populationSize": 10, "limitPercent": 20, "oddsPercent": 50},
     ["-f", "values", "10", "20", "50"]),
    ("POST", "/api/boundary?format=steps", {**N250, "prior": "sample:2,120"},
     ["-p", "sample:2,120", "-f", "steps", "250", "2.8", "5"]),
    ("POST", "/api/plan", {**N250, "sampleSize": 100}, ["plan", "-f", "json", "-n", "100", "250", "2.8", "5"]),
    ("POST", "/api/plan?format=csv", {"populationSize": 10, "limitPercent": 20, "oddsPercent": 5,
                                      "markedCounts": [0, 2, 3, 5, 10]},
     ["plan", "-f", "csv", "-k", "0,2,3,5,10", "10", "20", "5"]),
    ("POST", "/api/prior", {"populationSize": 250, "limitPercent": 2.8, "prior": "beta-binomial:2,30"},
     ["prior", "-f", "json", "250", "2.8", "beta-binomial:2,30"]),
    ("POST", "/api/prior?format=csv", {"populationSize": 250, "limitPercent": 2.8, "prior": "expected:0.01,0.9"},
     ["prior", "-f", "csv", "250", "2.8", "expected:0.01,0.9"]),
    ("POST", "/api/evaluate", {**N250, "findings": CROSSING},
     ["evaluate", "-f", "json", "-F", ",".join(map(str, CROSSING)), "250", "2.8", "5"]),
    ("POST", "/api/evaluate?format=csv", {**N250, "prior": "sample:2,120", "drawn": 80, "marked": 1},
     ["evaluate", "-f", "csv", "-p", "sample:2,120", "-n", "80", "-k", "1", "250", "2.8", "5"]),
    ("GET", "/api/version", None, None),
]


class Server(served_tool.Server):
    def __init__(self, *options):
        super().__init__(TOOL, *options)


class Load:
    """REQUESTS requests of a shuffled list of the cases from CLIENTS threads,
    in rounds that start together (each client's next request, all connecting
    at the same moment); every answer checked. A request refused 503 is asked
    again in the first round after its Retry-After, or after the rounds."""

    def __init__(self, server, expected):
        self.server, self.expected = server, expected
        order = [i % len(CASES) for i in range(REQUESTS)]
        random.Random(22).shuffle(order)
        self.order = order
        self.start = threading.Barrier(CLIENTS)
        self.lock = threading.Lock()
        self.answered, self.busy, self.faults = 0, 0, []

    def ask(self, case):
        """None when answered exactly, the seconds to wait when refused
        503, or the fault."""
        method, path, body, _ = CASES[case]
        text = json.dumps(body) if body is not None else None
        try:
            status, headers, answer = self.server.request(method, path, text)
        except (OSError, http.client.HTTPException) as error:
            return f"{path}: {error!r}"
        if status == 503:
            refusal = json.loads(answer)["error"]["id"]
            if refusal != "Ornivel:busy" or not headers.get("Retry-After", "").isdigit():
                return f"{path}: 503 {refusal} with Retry-After {headers.get('Retry-After')!r}"
            return int(headers["Retry-After"])
        if status != 200:
            return f"{path}: {status} {answer[:200]!r}"
        if answer != self.expected[case]:
            return f"{path} {body}: {len(answer)} bytes unlike the tool's {len(self.expected[case])}"
        return None

    def settle(self, case, outcome, refused):
        with self.lock:
            if outcome is None:
                self.answered += 1
            elif isinstance(outcome, int):
                self.busy += 1
                refused.append((time.monotonic() + outcome, case))
            else:
                self.faults.append(outcome)

    def client(self, number):
        cases = collections.deque(self.order[number::CLIENTS])
        refused = collections.deque()  # (when it may be asked again, case)
        for _ in range(len(cases)):
            self.start.wait()
            if refused and refused[0][0] <= time.monotonic():
                case = refused.popleft()[1]
            elif cases:
                case = cases.popleft()
            else:
                continue
            self.settle(case, self.ask(case), refused)
        while cases or refused:
            if refused:
                due, case = refused.popleft()
                time.sleep(max(0.0, due - time.monotonic()))
            else:
                case = cases.popleft()
            self.settle(case, self.ask(case), refused)

    def run(self):
        threads = [threading.Thread(target=self.client, args=(i,)) for i in range(CLIENTS)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        return self


class ManyClientsAtOnce(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.expected = [tool(*args) if args else version_document() for _, _, _, args in CASES]
        cls.server = Server("--workers", str(WORKERS), "--queue", str(QUEUE))

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def check(self, load):
        self.assertEqual(load.faults[:10], [])
        self.assertEqual(load.answered, REQUESTS)
        print(f"{CLIENTS} clients, {REQUESTS} requests: {load.busy} answered 503 and asked again",
              file=sys.stderr)

    def test_small_requests_on_an_idle_server(self):
        self.check(Load(self.server, self.expected).run())

    def test_small_requests_while_a_million_item_boundary_runs(self):
        status, _, issued = self.server.request("POST", "/api/jobs")
        self.assertEqual(status, 201)
        big_job = json.loads(issued)["job"]
        answers = []
        sender = threading.Thread(target=lambda: answers.append(self.server.request(
            "POST", "/api/boundary?format=values", BIG,
            {"Content-Type": "application/json", "X-Ornivel-Job": big_job})))
        sender.start()
        try:
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline:
                status, _, state = self.server.request("GET", "/api/jobs/" + big_job)
                if status == 200 and json.loads(state)["state"] == "running":
                    break
                time.sleep(0.05)
            else:
                self.fail("the N = 10^6 computation never started")
            load = Load(self.server, self.expected).run()
        finally:
            # Stopped at its next progress report; still under way, as its
            # walk takes far longer than the small requests.
            status, _, state = self.server.request("DELETE", "/api/jobs/" + big_job)
            sender.join(timeout=120)
        self.assertEqual((status, json.loads(state).get("state")), (200, "stopping"),
                         "the N = 10^6 computation ended before the small requests did")
        self.check(load)
        status, _, answer = answers[0]
        self.assertEqual((status, json.loads(answer)["error"]["id"]), (409, "Ornivel:interrupted"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
