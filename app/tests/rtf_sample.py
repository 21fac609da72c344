#!/usr/bin/env python3
"""Writes a small rich-text sample for the text clipboard's paste test: two paragraphs,
a bold run in the first, built from the format's control words."""
import os
import sys


def main(path):
    body = [
        r"{\rtf1\ansi\deff0",
        r"{\fonttbl{\f0\fswiss Tahoma;}}",
        r"\pard\plain\f0\fs24 plain {\b bold} end\par",
        r"second\par",
        r"}",
    ]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write("\r\n".join(body).encode("ascii"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
