#!/usr/bin/env python3
"""Compares the layout's booklet order with psbook's.

usage: printlayout_check.py BOOKLET_TXT

BOOKLET_TXT (written by printlayout_test) has one line per page count N: "N: p p p ...",
the 1-based pages of every sheet's front (two cells) then back, 0 for a blank cell.
For each N a document of N marked pages goes through psbook (one signature for the
whole document); the order of the marks in its output, blanks as 0, must be the same.
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path


def document(pages):
    lines = ["%!PS-Adobe-3.0", f"%%Pages: {pages}", "%%EndComments"]
    for n in range(1, pages + 1):
        lines += [f"%%Page: {n} {n}", f"%mark {n}", "showpage"]
    lines += ["%%Trailer", "%%EOF"]
    return "\n".join(lines) + "\n"


def psbook_order(pages, work):
    source, target = work / f"in{pages}.ps", work / f"out{pages}.ps"
    source.write_text(document(pages))
    subprocess.run(["psbook", str(source), str(target)], check=True, capture_output=True)
    order = []
    for page in target.read_text().split("%%Page:")[1:]:
        mark = re.search(r"^%mark (\d+)$", page, re.M)
        order.append(int(mark.group(1)) if mark else 0)
    return order


def main():
    lines = Path(sys.argv[1]).read_text().split("\n")
    failures = checked = 0
    with tempfile.TemporaryDirectory() as tmp:
        for line in filter(None, lines):
            count, cells = line.split(":")
            ours = [int(v) for v in cells.split()]
            theirs = psbook_order(int(count), Path(tmp))
            checked += 1
            if ours != theirs:
                failures += 1
                print(f"{count} pages: layout {ours}, psbook {theirs}")
    if checked < 10:
        print(f"only {checked} page counts in {sys.argv[1]}")
        failures += 1
    print(f"{checked - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
