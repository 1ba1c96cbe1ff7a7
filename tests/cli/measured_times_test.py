"""The one table of measured times, shown alike by the tool's help, its man
page, the guide's page on how long a call takes and the plug-in's help file.

    measured_times_test.py TOOL MAN_PAGE TIMES_PAGE ORNIVEL_M
"""

import re
import subprocess
import sys
from pathlib import Path

tool, man_page, times_page, help_file = sys.argv[1:5]
help_text = subprocess.run([tool, "--help"], capture_output=True, text=True, check=True).stdout
found = re.search(r"^  N +x86-64 .*?\n(?:  [0-9,]+ .*\n)+", help_text, re.M)
if not found:
    sys.exit("ornivel --help shows no table of measured times")
table = found.group(0)
rows = table.splitlines()
if rows[-1].split()[0] != "1,000,000":
    sys.exit(f"the table's last row is not N = 1,000,000: {rows[-1]!r}")
problems = []
# The page shows it as what a command reading the help prints.
if not re.search(r"^```console\n\$ ornivel --help[^\n]*\n" + re.escape(table) + "```\n",
                 Path(times_page).read_text(encoding="utf-8"), re.M):
    problems.append(f"{times_page} does not show the table of ornivel --help in a console block "
                    "after '$ ornivel --help ...'")
m_lines = "".join(f"%   {row[2:]}\n" for row in rows)
if m_lines not in Path(help_file).read_text(encoding="utf-8"):
    problems.append(f"{help_file} does not show the table of ornivel --help")
if man_page != "-":
    roff = "".join(row[2:].replace("-", "\\-") + "\n" for row in rows)
    if f".nf\n{roff}.fi\n" not in Path(man_page).read_text(encoding="utf-8"):
        problems.append(f"{man_page} does not set the table unfilled")
if problems:
    sys.exit("\n".join(problems) + "\nthe table:\n" + table)
print(f"{len(rows) - 1} rows, the same in the help, the man page, {times_page} and {help_file}")
