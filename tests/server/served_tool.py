"""An `ornivel serve` the server tests start on a free loopback port, and
the plain HTTP requests they make to it (standard library only)."""

import http.client
import json
import re
import subprocess


class Server:
    def __init__(self, tool, *options):
        self.process = subprocess.Popen(
            [tool, "serve", "--port", "0", *options],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        match = re.fullmatch(r"ornivel serve: http://127\.0\.0\.1:(\d+)/\n", line)
        assert match, (line, self.process.stderr.read() if self.process.poll() is not None else "")
        self.port = int(match.group(1))

    def request(self, method, path, body=None, headers=None, source="127.0.0.1"):
        """(status, headers, body) of one request on a connection of its own,
        from the loopback address source (any of 127/8 is this machine)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=600,
                                                source_address=(source, 0))
        try:
            sent = {"Content-Type": "application/json"} if body is not None else {}
            sent.update(headers or {})
            connection.request(method, path, body=body, headers=sent)
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def post(self, path, document, format_=None, source="127.0.0.1"):
        body = document if isinstance(document, (bytes, str)) else json.dumps(document)
        return self.request("POST", path + (f"?format={format_}" if format_ else ""), body,
                            source=source)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.process.stdout.close()
        self.process.stderr.close()
