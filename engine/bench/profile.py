#!/usr/bin/env python3
"""Turns the addresses zrbench samples (ZRBENCH_PROFILE=file) into a profile by function.

    profile.py zrbench.exe samples.txt [top]

Symbols come from the cross toolchain's nm; addresses outside the program are counted by
system library, from the modules zrbench lists after the samples, and those outside every
module (Wine's Unix side) as one line."""
import bisect
import collections
import subprocess
import sys


def symbols(exe):
    out = subprocess.run(["i686-w64-mingw32-nm", "-C", "-n", exe], capture_output=True, text=True, check=True).stdout
    table = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1].lower() == "t":
            table.append((int(parts[0], 16), parts[2]))
    return table


def main():
    exe, samples = sys.argv[1], sys.argv[2]
    top = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    table = symbols(exe)
    starts = [a for a, _ in table]
    end = table[-1][0] + 0x10000 if table else 0
    lines = open(samples).read().splitlines()
    # "# base size name": the modules loaded, which zrbench appends.
    modules = [(int(b, 16), int(n, 16), name) for _, b, n, name in
               (l.split(" ", 3) for l in lines if l.startswith("# "))]
    counts = collections.Counter()
    total = 0
    for line in lines:
        if line.startswith("#"):
            continue
        a = int(line, 16)
        total += 1
        i = bisect.bisect_right(starts, a) - 1
        if 0 <= i and a < end:
            counts[table[i][1]] += 1
            continue
        where = [name for base, size, name in modules if base <= a < base + size]
        counts["(%s)" % where[0] if where else "(outside the program and its modules: Wine's Unix side)"] += 1
    for name, n in counts.most_common(top):
        print(f"{100.0 * n / total:6.2f}%  {n:6d}  {name}")
    print(f"{total} samples")


if __name__ == "__main__":
    main()
