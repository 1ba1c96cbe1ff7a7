"""Builds the guide's static site.

    build_site.py SOURCE_DIR OUTPUT_DIR WORK_DIR COMMANDS TOOL [ARGS...]

SOURCE_DIR holds mkdocs.yml and pages/. The pages are copied to WORK_DIR,
the command reference is written there from the tool's own help (TOOL
[ARGS...] is how the tool is run; COMMANDS, comma-separated, are its commands,
"" for the boundary itself), and mkdocs builds the site into OUTPUT_DIR in
strict mode, so a missing page or a broken link fails the build.

The site loads nothing from elsewhere. The theme writes one small inline
script into every page; its SHA-256 goes into OUTPUT_DIR/script-hashes.txt,
which ornivel serve reads to allow exactly those scripts and no others.
"""

import base64
import hashlib
import re
import shutil
import subprocess
import sys
from pathlib import Path


def help_text(tool, command):
    arguments = ([command] if command else []) + ["--help"]
    done = subprocess.run(tool + arguments, capture_output=True, text=True, check=False)
    if done.returncode != 0 or not done.stdout.strip():
        sys.exit(f"'{' '.join(tool + arguments)}' failed ({done.returncode}): {done.stderr}")
    return done.stdout


def command_page(command, text):
    name = f"ornivel {command}" if command else "ornivel"
    # The help is shown as the tool prints it; only its first line, the usage,
    # is lifted into the page's opening sentence.
    fence = "~~~~"
    return (f"# {name}\n\n"
            f"What `{name} --help` prints; `man {name.replace(' ', '-')}` shows the same text.\n\n"
            f"{fence}text\n{text.rstrip()}\n{fence}\n")


def write_reference(work, tool, commands):
    folder = work / "pages" / "reference" / "commands"
    folder.mkdir(parents=True, exist_ok=True)
    index = ["# Commands", "",
             "Every command and option, as the tool's own help states them (this part of the",
             "guide is made from that help when the guide is built, so it cannot drift).", ""]
    for command in commands:
        page = (command or "boundary") + ".md"
        (folder / page).write_text(command_page(command, help_text(tool, command)), encoding="utf-8")
        title = f"ornivel {command}" if command else "ornivel (the boundary)"
        index.append(f"- [{title}]({page})")
    (folder / "index.md").write_text("\n".join(index) + "\n", encoding="utf-8")


def inline_script_hashes(site):
    hashes = set()
    for page in site.rglob("*.html"):
        text = page.read_text(encoding="utf-8")
        for script in re.finditer(r"<script(?![^>]*\bsrc=)([^>]*)>(.*?)</script>", text, re.S):
            if 'type="application/json"' in script.group(1):
                continue  # data, never run
            digest = hashlib.sha256(script.group(2).encode("utf-8")).digest()
            hashes.add("sha256-" + base64.b64encode(digest).decode("ascii"))
    return sorted(hashes)


def main():
    source, output, work = (Path(a).resolve() for a in sys.argv[1:4])
    commands = sys.argv[4].split(",")
    tool = sys.argv[5:]
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    shutil.copy(source / "mkdocs.yml", work / "mkdocs.yml")
    shutil.copytree(source / "pages", work / "pages")
    # The pictures the guide shows are the ones the tests keep in examples/.
    images = work / "pages" / "images"
    images.mkdir()
    for picture in sorted((source.parent / "examples").glob("*.png")):
        shutil.copy(picture, images / picture.name)
    write_reference(work, tool, commands)
    if output.exists():
        shutil.rmtree(output)
    done = subprocess.run(["mkdocs", "build", "--strict", "--quiet", "--config-file",
                           str(work / "mkdocs.yml"), "--site-dir", str(output)],
                          capture_output=True, text=True, check=False)
    sys.stderr.write(done.stderr)
    if done.returncode != 0:
        sys.exit(f"mkdocs build failed ({done.returncode})")
    # A site that names another host would load it at run time.
    for page in output.rglob("*.html"):
        text = page.read_text(encoding="utf-8")
        loads = re.findall(r'<(?:script|img|iframe|source)\b[^>]*\bsrc="(https?://[^"]+)"', text)
        loads += re.findall(r'<link\b[^>]*\bhref="(https?://[^"]+)"', text)
        for address in loads:
            sys.exit(f"{page.relative_to(output)}: loads {address}; the guide loads nothing from elsewhere")
    (output / "script-hashes.txt").write_text("\n".join(inline_script_hashes(output)) + "\n",
                                              encoding="utf-8")


if __name__ == "__main__":
    main()
