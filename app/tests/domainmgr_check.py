#!/usr/bin/env python3
"""Reads the overlay catalogue that domainmgr_test installed (installed.ini) with
Python's own ini reader and compares it with what the test asked for
(installed.expected: one "section<TAB>key<TAB>value" a line). Every section and key
must be there once, and no other."""
import configparser
import os
import sys


def main():
    work = sys.argv[1]
    ini_path = os.path.join(work, "installed.ini")
    expected_path = os.path.join(work, "installed.expected")
    for path in (ini_path, expected_path):
        if not os.path.exists(path):
            print("missing %s: domainmgr_test leaves it" % path)
            return 1
    expected = {}
    with open(expected_path, encoding="cp1252") as f:
        for line in f.read().splitlines():
            section, key, value = line.split("\t")
            expected.setdefault(section, {})[key] = value
    # strict: a section or key written twice is an error.
    ini = configparser.ConfigParser(interpolation=None, strict=True)
    ini.optionxform = str
    with open(ini_path, encoding="cp1252") as f:
        ini.read_file(f)
    errors = []
    if sorted(ini.sections()) != sorted(expected):
        errors.append("sections %s, expected %s" % (sorted(ini.sections()), sorted(expected)))
    for section, keys in expected.items():
        if not ini.has_section(section):
            continue
        got = dict(ini.items(section))
        if got != keys:
            errors.append("[%s] %s, expected %s" % (section, got, keys))
    list_section = ini["Domains"] if ini.has_section("Domains") else {}
    count = int(list_section.get("Domains", "0"))
    for n in range(1, count + 1):
        name = list_section.get("Domain%d" % n)
        if name is None or not ini.has_section(name):
            errors.append("Domain%d names no section" % n)
        elif ini[name].get("ZrFiles") != "1" or "ZrFile1" not in ini[name]:
            errors.append("[%s] lacks its overlay file" % name)
    for e in errors:
        print(e)
    print("%d passed, %d failed" % (0 if errors else 1, 1 if errors else 0))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
