#!/usr/bin/env python3
"""Writes the filter list NORVAFLT.INI for the shipped filter libraries.

    write_filter_list.py LISTING RC_FILE INI_FILE [APPLICATION]

LISTING is shipped_filters.txt; RC_FILE the resource script holding the key names
(resources/fltlist.rc, texts 24877 to 24886 and 24934 to 24937), which the filter
manager loads from the resource library. The application's section (default
"Tessivane") lists the shipped filters first; its other values and every other
section of an existing file are kept.
"""
import re
import sys


def key_names(rc_path):
    with open(rc_path, encoding="latin-1") as f:
        return {int(n): t for n, t in re.findall(r'^\s*(\d+)\s+"([^"]*)"', f.read(), re.M)}


def read_listing(path):
    rows = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                section, library, entry, fid, name, ext, flags = line.split("|")
                rows.append((section, library, int(entry), int(fid, 0), name, ext, int(flags, 0)))
    return rows


def read_sections(path):
    """Ordered (name, lines) of an existing file; a missing file has none."""
    sections, current = [], None
    try:
        with open(path, encoding="latin-1") as f:
            for line in f.read().splitlines():
                m = re.match(r"\s*\[([^\]]*)\]", line)
                if m:
                    current = (m.group(1), [])
                    sections.append(current)
                elif current and line.strip():
                    current[1].append(line)
    except FileNotFoundError:
        pass
    return sections


def main(listing, rc_path, ini_path, application="Tessivane"):
    k = key_names(rc_path)
    rows = read_listing(listing)
    ours = {r[0].lower() for r in rows}
    sections = read_sections(ini_path)
    # Values of the application's section that name other filters stay, renumbered after ours.
    kept = []
    for name, lines in sections:
        if name.lower() == application.lower():
            for line in lines:
                value = line.split("=", 1)[1] if "=" in line else ""
                if value and value.split(",", 1)[0].strip().lower() not in ours:
                    kept.append(value)
    values = [f"{r[0]},{r[1]}" for r in rows] + kept
    out = [f"[{application}]"] + [f"{k[24886]}{i + 1}={v}" for i, v in enumerate(values)]
    for section, library, entry, fid, name, ext, flags in rows:
        out += [f"[{section}]", f"{k[24877]}=NORVAFILTER - A", f"{k[24878]}={entry}", f"{k[24879]}={name}"]
        out += [f"{k[i]}={t}" for i, t in zip((24934, 24935, 24936, 24937), (name, "Norva", "6.0", name))]
        out += [f"{k[24880]}={ext}", f"{k[24881]}={fid}", f"{k[24882]}={flags}", f"{k[24883]}=0", f"{k[24884]}=0"]
    for name, lines in sections:
        if name.lower() != application.lower() and name.lower() not in ours:
            out += [f"[{name}]"] + lines
    with open(ini_path, "w", newline="", encoding="latin-1") as f:
        f.write("\r\n".join(out) + "\r\n")


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
