"""The guide as ornivel serve shows it under /docs: every page of the built
site is reached from the front page, every link and file a page names
resolves on the running server, nothing is loaded from elsewhere, the pages'
policy allows exactly the theme's inline scripts, and no request path leaves
the site's folder.

    guide_site_test.py SITE_DIR TOOL [ARGS...]
"""

import hashlib
import base64
import re
import sys
from html.parser import HTMLParser
from pathlib import Path
from urllib.parse import urljoin, urlsplit

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "server"))
from served_tool import Server  # noqa: E402

site = Path(sys.argv[1]).resolve()
tool = sys.argv[2:]


class Links(HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []
        self.ids = set()
        self.loads = []
        self.scripts = []
        self._in_script = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if attrs.get("id"):
            self.ids.add(attrs["id"])
        if tag == "a" and attrs.get("href"):
            self.links.append(attrs["href"])
        if tag in ("script", "img", "iframe", "source") and attrs.get("src"):
            self.loads.append(attrs["src"])
        if tag == "link" and attrs.get("href"):
            self.loads.append(attrs["href"])
        self._in_script = tag == "script" and "src" not in attrs and attrs.get("type") != "application/json"
        if self._in_script:
            self.scripts.append("")

    def handle_data(self, data):
        if self._in_script:
            self.scripts[-1] += data

    def handle_endtag(self, tag):
        if tag == "script":
            self._in_script = False


failures = []
server = Server(tool[0], *tool[1:], "--docs", str(site))
try:
    status, headers, _ = server.request("GET", "/docs")
    if status != 301 or headers.get("Location") != "/docs/":
        failures.append(f"/docs: expected 301 to /docs/, got {status} {headers.get('Location')}")

    seen = set()
    ids_of = {}
    fragments = []  # (page, address, target page, fragment)
    waiting = ["/docs/"]
    files_checked = set()
    while waiting:
        path = waiting.pop()
        if path in seen:
            continue
        seen.add(path)
        status, headers, body = server.request("GET", path)
        if status != 200:
            failures.append(f"{path}: {status}")
            continue
        if not headers.get("Content-Type", "").startswith("text/html"):
            continue
        policy = headers.get("Content-Security-Policy", "")
        parser = Links()
        parser.feed(body.decode("utf-8"))
        ids_of[path if not path.endswith("/") else path + "index.html"] = parser.ids
        for script in parser.scripts:
            digest = base64.b64encode(hashlib.sha256(script.encode("utf-8")).digest()).decode()
            if f"'sha256-{digest}'" not in policy:
                failures.append(f"{path}: an inline script the policy does not allow")
        for address in parser.loads:
            if urlsplit(address).scheme:
                failures.append(f"{path}: loads {address} from elsewhere")
                continue
            target = urlsplit(urljoin(path, address)).path
            if target not in files_checked:
                files_checked.add(target)
                status, _, _ = server.request("GET", target)
                if status != 200:
                    failures.append(f"{path}: names {address}, which answers {status}")
        for address in parser.links:
            parts = urlsplit(address)
            if parts.scheme:
                continue
            target = urlsplit(urljoin(path, address)).path
            if parts.fragment:
                fragments.append((path, address, target, parts.fragment))
            if address.startswith("#"):
                continue
            if target.startswith("/docs/"):
                waiting.append(target)
            else:
                failures.append(f"{path}: links to {address}, outside the guide")

    # A link to a section must find the section: mkdocs checks pages, not anchors.
    for path, address, target, fragment in fragments:
        page = target if not target.endswith("/") else target + "index.html"
        if page in ids_of and fragment not in ids_of[page]:
            failures.append(f"{path}: links to {address}, a section that page does not have")

    built = {"/docs/" + str(p.relative_to(site)) for p in site.rglob("*.html") if p.name != "404.html"}
    reached = {p if not p.endswith("/") else p + "index.html" for p in seen}
    for page in sorted(built - reached):
        failures.append(f"{page}: built but linked from no page")

    # Paths that would leave the folder, hidden files, and kinds of file the
    # site does not serve.
    for path in ["/docs/../html/index.html", "/docs/assets/../index.html", "/docs/../CMakeCache.txt", "/docs/%2e%2e/CMakeCache.txt", "/docs//etc/passwd",
                 "/docs/.hidden", "/docs/assets/../../x.html", "/docs/index.html%00.png",
                 "/docs/sitemap.xml.gz", "/docsx"]:
        status, _, _ = server.request("GET", path)
        if status == 200:
            failures.append(f"{path}: answered 200")
finally:
    server.stop()

# A folder that holds no built guide is refused before the server starts.
import subprocess  # noqa: E402
done = subprocess.run(tool + ["serve", "--port", "0", "--docs", str(site / "assets")],
                      capture_output=True, text=True, timeout=60)
if done.returncode != 2 or "--docs: expected a folder holding the guide's built site" not in done.stderr:
    failures.append(f"serve --docs without a site: exit {done.returncode}, {done.stderr!r}")
for failure in failures:
    print("FAIL", failure)
print(f"{len(seen)} pages and {len(files_checked)} files of the guide checked")
sys.exit(1 if failures else 0)
