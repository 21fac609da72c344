#!/usr/bin/env python3
"""Reads the proofing settings files that proofini_test left, with configparser.

    proofini_read.py EXPORTDIR RCFILE

RCFILE is the resource script with the proofing strings; the section, key and
language names are taken from it by their symbolic ids.
"""
import configparser
import os
import re
import sys


def strings(rc):
    """Symbolic id (with "+ n") -> text of the STRINGTABLE lines."""
    out = {}
    for m in re.finditer(r'^\s*(IDS_\w+)(?:\s*\+\s*(\d+))?\s+"((?:[^"]|"")*)"', open(rc, encoding="latin-1").read(), re.M):
        out[(m.group(1), int(m.group(2) or 0))] = m.group(3).replace('""', '"')
    return out


def read(path):
    ini = configparser.ConfigParser(interpolation=None)
    ini.optionxform = str
    with open(path, encoding="latin-1") as f:
        ini.read_file(f)
    return ini


def main(export, rc):
    s = strings(rc)
    section = s[("IDS_PROOF_INI_SECTION", 0)]
    dicts = s[("IDS_PROOF_INI_DICT_SECTION", 0)]
    language_key = s[("IDS_PROOF_INI_LANGUAGE_KEY", 0)]
    failures = []
    names = [s[("IDS_PROOF_LANGUAGE_NAMES", i)] for i in range(20)]
    if len(set(n[:2].upper() for n in names)) == len(names):
        failures.append("no two language names share their first two letters: the check shows nothing")
    for i in range(20):
        ini = read(os.path.join(export, "language%d.ini" % i))
        got = ini.get(section, language_key, fallback=None)
        if got != names[i]:
            failures.append("language %d stored as %r, not %r" % (i, got, names[i]))
    ini = read(os.path.join(export, "values.ini"))
    expected = [
        (section, s[("IDS_PROOF_INI_OPTION_KEY", 0)], "0"),
        (section, s[("IDS_PROOF_INI_DICT_OPTION_KEY", 0)], "1"),
        (section, s[("IDS_PROOF_INI_USER_FILE_KEY", 0)], "USER5"),
        (section, language_key, names[17]),
        (section, "Number", "-42"),
        (dicts, "MYWORDS", "1"),
        (dicts, "OTHER", "0"),
    ]
    for sec, key, value in expected:
        got = ini.get(sec, key, fallback=None)
        if got != value:
            failures.append("[%s] %s = %r, not %r" % (sec, key, got, value))
    for f in failures:
        print("FAIL:", f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
