#!/usr/bin/env python3
"""testsupport/scratch.py: a checker's scratch folders go when it passes, and are kept and
named when it fails, however it says so. Each case runs a checker in a process of its own
with its temporary folder in a folder of this test.

Exit status 0 when every case behaves, 1 otherwise.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

CHECKER = """
import os, sys
sys.path.insert(0, %r)
import scratch

def main():
    for prefix in ("first", "second"):
        open(os.path.join(scratch.folder(prefix), "page.png"), "w").close()
    %s

sys.exit(scratch.run(main))
"""

# How main ends, the exit status, whether the folders are kept.
CASES = [
    ("return 0", 0, False),
    ("pass", 0, False),
    ("return 1", 1, True),
    ("sys.exit(1)", 1, True),
    ("sys.exit('FAIL: no page')", 1, True),
    ("raise AssertionError('no page')", 1, True),
]


def main():
    failures = []
    top = tempfile.mkdtemp(prefix="scratchtest")
    for ending, status, kept in CASES:
        tmp = os.path.join(top, "tmp")
        os.makedirs(tmp)
        result = subprocess.run([sys.executable, "-c", CHECKER % (os.path.join(HERE, ".."), ending)],
                                env=dict(os.environ, TMPDIR=tmp), capture_output=True, text=True)
        left = sorted(os.listdir(tmp))
        named = [line[len("kept: "):] for line in result.stdout.splitlines() if line.startswith("kept: ")]
        if result.returncode != status:
            failures.append("%s: exit status %d, want %d" % (ending, result.returncode, status))
        if kept and (len(left) != 2 or sorted(os.path.basename(p) for p in named) != left):
            failures.append("%s: kept %r, named %r" % (ending, left, named))
        if not kept and (left or named):
            failures.append("%s: left %r, named %r" % (ending, left, named))
        shutil.rmtree(tmp)
    for line in failures:
        print(line)
    if failures:
        print("kept: %s" % top)
        return 1
    shutil.rmtree(top)
    print("%d endings: folders gone on a pass, kept and named on a failure" % len(CASES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
