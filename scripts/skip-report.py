#!/usr/bin/env python3
"""Lists every test case that skipped in a run, with its reason, and fails on a skip that
the allow-list does not name.

Each test program appends its skipped cases to <build>/test-skips/<program>.txt as lines
"program<TAB>Suite.Case<TAB>reason" (testsupport/testmain.cpp). A ctest entry that skipped
as a whole without such records (a checker script that exited 77) is read from ctest's
JUnit report and counts as case "*" of the entry, its reason the last line it printed.
The allow-list has one entry a line: program or entry, case pattern (fnmatch), when
(always, or emulated: only under the processor emulation), then the reason the skip is
allowed.
"""
import fnmatch
import os
import re
import sys
import xml.etree.ElementTree as ET


def read_allow_list(path):
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split(None, 3)
            if len(fields) < 4 or fields[2] not in ("always", "emulated"):
                sys.exit(f"{path}:{number}: expected 'program case always|emulated reason'")
            entries.append(tuple(fields))
    return entries


def read_skips(folder):
    skips = []
    if not os.path.isdir(folder):
        return skips
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
            for line in f:
                fields = line.rstrip("\r\n").split("\t", 2)
                if len(fields) == 3:
                    skips.append(tuple(fields))
    return skips


def read_whole_skips(junit):
    """ctest entries that skipped without a test program's summary."""
    skips = []
    if not junit or not os.path.exists(junit):
        return skips
    for case in ET.parse(junit).getroot().iter("testcase"):
        skipped = case.find("skipped")
        # Entries not run because a fixture failed are failures, and ctest counts them so.
        if skipped is None or skipped.get("message") == "Fixture dependency failed":
            continue
        out = case.findtext("system-out") or ""
        if re.search(r"^summary: \d+ passed, \d+ failed, \d+ skipped", out, re.M):
            continue  # a test program: its cases are in the records
        lines = [line.strip() for line in out.splitlines() if line.strip()]
        skips.append((case.get("name"), "*", lines[-1] if lines else "(no output)"))
    return skips


def allowed(skip, entries, emulated):
    program, case, _ = skip
    for e_program, e_case, when, _reason in entries:
        if when == "emulated" and not emulated:
            continue
        if fnmatch.fnmatchcase(program, e_program) and fnmatch.fnmatchcase(case, e_case):
            return True
    return False


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: skip-report.py <test-skips folder> <allow-list> [ctest JUnit report]")
    entries = read_allow_list(sys.argv[2])
    skips = sorted(set(read_skips(sys.argv[1]) + read_whole_skips(sys.argv[3] if len(sys.argv) > 3 else None)))
    emulated = os.environ.get("NORVA_CPU_EMULATED") == "1"
    refused = [s for s in skips if not allowed(s, entries, emulated)]
    print(f"Skipped test cases: {len(skips)}" + (" (none)" if not skips else ""))
    for s in skips:
        mark = "NOT ALLOWED" if s in refused else "allowed"
        print(f"  [{mark}] {s[0]} {s[1]}: {s[2]}")
    if refused:
        print(f"{len(refused)} skipped case(s) are not on the allow-list {sys.argv[2]}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
