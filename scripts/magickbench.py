"""ImageMagick as a benchmark anchor, the same way in every benchmark script: held to one
thread, as the code it is compared with runs on one, and timed for the work alone: the
command's time less that of a plain command that reads the same input and writes the same
output format with nothing between (so process start, reading and writing are off its time,
as our side's work is timed in memory).

    PYTHONPATH=scripts /usr/bin/python3 ...   then   import magickbench
"""
import os
import re
import subprocess
import time

# Read by every ImageMagick process started from here, and by its Python library when it loads.
os.environ["MAGICK_THREAD_LIMIT"] = "1"


def threads():
    """The thread limit ImageMagick reports, to show that the limit took effect."""
    out = subprocess.run(["convert", "-list", "resource"], capture_output=True, text=True, check=True).stdout
    found = re.search(r"Thread:\s*(\d+)", out)
    return int(found.group(1)) if found else -1


def timed_ms(args, rounds=3, pick=min, cwd=None):
    """`convert args`, run `rounds` times: the pick (fastest by default) of its milliseconds."""
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        subprocess.run(["convert"] + list(args), check=True, cwd=cwd)
        times.append((time.perf_counter() - start) * 1000)
    return pick(times)


def work_ms(work, plain, rounds=3, pick=min, cwd=None):
    """(the work alone, the plain command) in milliseconds: `convert work` less `convert plain`,
    the two run in turn (a change of the machine's load falls on both), the work at least a
    microsecond. Work small beside the reading and writing needs more rounds."""
    full, bare = [], []
    for _ in range(rounds):
        bare.append(timed_ms(plain, 1, cwd=cwd))
        full.append(timed_ms(work, 1, cwd=cwd))
    return max(pick(full) - pick(bare), 1e-3), pick(bare)
