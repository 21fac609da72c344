#!/usr/bin/env python3
"""Checks the paths a node-editing test wrote after each command against the structure
rules of node-typed paths, with the independent checker of the curve library's tests
(graphics/curves/tests/fixtures/crvedit_check.py). Lines are

    case NAME n x y node ... result R n x y node ...

Control points written by the path itself carry node type 1 (0xD0), which the curve
library ignores on controls; the type bits of controls are cleared before the check.

    python3 node_paths.py check results.txt
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "graphics", "curves", "tests",
                                "fixtures"))
import crvedit_check  # noqa: E402


def plain(nodes):
    return [b & ~0x30 if b >> 6 == 3 else b for b in nodes]


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "check":
        print(__doc__)
        return 2
    failures, cases = [], 0
    with open(sys.argv[2]) as fh:
        for line in fh:
            tok = line.split()
            if not tok:
                continue
            name = tok[1]
            _, _, at = crvedit_check.read(tok, 2)
            result = int(tok[at + 1])
            pts, nodes, _ = crvedit_check.read(tok, at + 2)
            cases += 1
            if result < 0:
                continue  # refused: the path is the one before
            why = crvedit_check.structure(pts, plain(nodes), False)
            if why:
                failures.append(f"{name}: {why}: {list(zip(pts, nodes))}")
    if cases == 0:
        failures.append("no paths written")
    for f in failures:
        print("FAIL", f)
    print(f"{cases} paths, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
