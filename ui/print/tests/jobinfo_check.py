#!/usr/bin/env python3
"""Checks what jobinfo_test left in WORKDIR.

usage: jobinfo_check.py RESOURCES_DIR WORKDIR

1. Every jobinfo_*.ini names a job-information text file and the settings of its job;
   the file must equal the text built here from the resource scripts' strings by the
   format of the job information (sections, labels, values, five-space indents, lines
   cut at 255 characters, CR LF line ends of a text-mode file).
2. page.ps, the long separations section printed on the stand-in printer, renders in
   Ghostscript as two pages whose heading band (the first line of ink) is the same.
"""
import glob
import os
import re
import subprocess
import sys

import numpy as np

LINE = 255


def load_strings(resources):
    ids = {}
    headers = [os.path.join(resources, "resource.h")] + sorted(glob.glob(os.path.join(resources, "resource_*.h")))
    for header in headers + glob.glob(os.path.join(resources, "staging_*.h")):
        for name, number in re.findall(r"#define\s+(\w+)\s+(\d+)", open(header, encoding="latin-1").read()):
            ids.setdefault(name, int(number))
    strings = {}
    for script in glob.glob(os.path.join(resources, "*.rc")):
        inside = False
        for raw in open(script, encoding="latin-1"):
            line = raw.strip()
            if line == "STRINGTABLE":
                inside = True
                continue
            if inside and line == "END":
                inside = False
                continue
            m = re.match(r'^(\w+)\s+"((?:[^"]|"")*)"$', line) if inside else None
            if m:
                key = int(m.group(1)) if m.group(1).isdigit() else ids.get(m.group(1))
                if key is not None:
                    strings[key] = m.group(2).replace('""', '"')
    return strings


def read_inputs(path):
    values, plates = {}, []
    for line in open(path, encoding="latin-1").read().splitlines():
        key, _, value = line.partition("=")
        if key == "plate":
            angle, frequency, name = value.split(",", 2)
            plates.append((float(angle), float(frequency), name))
        else:
            values[key] = value
    return values, plates


def golden(S, v, plates):
    n = lambda key: int(v[key])
    per = float(v["perunit"])
    unit = v["unit"]
    yes_no = lambda on: S[12603] if on else S[12604]
    none = S[12616]
    seps = n("separations") == 1
    spreading = seps and n("spreading") == 1
    size = lambda label, w, h: S[13291] % (label, w / per, h / per, unit)

    general = [S[12563] + v["document"], S[12564] + v["title"], S[12565] + "Version 6.0",
               size(S[13272], n("pagewidth"), n("pageheight")),
               S[13280] + none]  # a paper of no table entry has no orientation
    printer = [S[12569] + v["device"], S[12570] + v["driver"],  # a printer that cannot be opened
               size(S[13272], n("paperwidth"), n("paperheight")), S[13280] + S[12613], S[12571] + S[12613]]
    marks = [int(x) for x in v["marks"].split(",")]
    settings = [
        S[12580] + v["profile"],
        S[12573] + (S[12605] if seps else S[12297]),
        S[12574] + (S[12607] if n("negative") else S[12606]),
        S[12575] + (S[12609] if n("mirror") else S[12608]),
        "%s%.4f" % (S[12593], (n("flatness") or 100) * 0.01),
        S[12576] + yes_no(n("autoflatness")),
        S[12577] + yes_no(spreading),
    ]
    for label, key in ((12594, "spreadwidth"), (12595, "spreadtext")):
        settings.append(S[12492] % (S[label], n(key) * 72.0 / 254000.0) if spreading else S[label] + none)
    settings += [
        "%s%d" % (S[12578], n("steps")),
        S[12621] + none, S[12622] + none,  # not a PostScript printer
        S[12579] + (S[12601] if n("stream") else S[12602]),
        S[12581] + (S[12610] if seps else ("%d" % n("frequency") if n("frequency") else S[12618])),
        S[13290] % (S[12582], n("clipmargin") / per, unit) if n("clip") else S[12582] + S[12604],
    ]
    for label, on in zip((12583, 12584, 12585, 12962, 12586, 12587), marks):
        settings.append(S[label] + yes_no(on))
    settings += ["%s%d" % (S[12588], n("copies")), S[12619] + none, S[12620] + none]
    separations = ["%.4f         \t%.4f           \t%s" % p for p in plates] if seps else []

    flags = n("flags")
    sections = []
    if flags & 0x01: sections.append((S[12562], general, False))
    if flags & 0x02: sections.append((S[12568], printer, False))
    if flags & 0x04: sections.append((S[12572], settings, False))
    if flags & 0x08 and seps: sections.append((S[12589], separations, True))
    if flags & 0x10: sections.append((S[12596], [], False))  # a GDI job's fonts used: none listed

    out = ("%s: %s" % (S[12561], v["document"]))[:LINE] + "\n\n\n"
    for title, lines, columns in sections:
        out += (title if lines else ("%s\t%s" % (title, S[12600]))[:LINE]) + "\n"
        if columns:
            out += ("     " + S[12591] + S[12592] + S[12590])[:LINE] + "\n"
        for line in lines:
            out += "     " + line[:LINE] + "\n"
        out += "\n"
    return out.replace("\n", "\r\n").encode("latin-1")


def check_text_files(strings, workdir):
    cases = sorted(glob.glob(os.path.join(workdir, "jobinfo_*.ini")))
    assert cases, "no job information settings in %s" % workdir
    for case in cases:
        values, plates = read_inputs(case)
        path = os.path.join(workdir, values["file"].replace("\\", "/"))
        got = open(path, "rb").read()
        want = golden(strings, values, plates)
        if got != want:
            got_lines, want_lines = got.split(b"\r\n"), want.split(b"\r\n")
            for i, (g, w) in enumerate(zip(got_lines, want_lines)):
                if g != w:
                    raise AssertionError("%s line %d:\n got  %r\n want %r" % (path, i + 1, g, w))
            raise AssertionError("%s: %d lines, want %d" % (path, len(got_lines), len(want_lines)))
        print("ok", os.path.basename(case), len(want), "bytes")


def read_pgm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maximum; comments skipped
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + width * height]
    return np.frombuffer(pixels, dtype=np.uint8).reshape(height, width)


def check_pages(workdir):
    ps = os.path.join(workdir, "page.ps")
    pattern = os.path.join(workdir, "page-%d.pgm")
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pgmraw", "-r100",
                    "-sOutputFile=" + pattern, ps], check=True)
    pages = [read_pgm(pattern % i) for i in (1, 2)]
    assert not os.path.exists(pattern % 3), "more than two pages"
    ink = [(p < 128).any(axis=1) for p in pages]
    rows = np.nonzero(ink[0])[0]
    assert rows.size, "page 1 is blank"
    top = rows[0]
    bottom = top
    while bottom < len(ink[0]) and ink[0][bottom]:
        bottom += 1
    band = [p[top:bottom] for p in pages]
    assert (band[1] < 128).any(), "page 2 has no heading"
    differing = int((band[0] != band[1]).sum())
    assert differing == 0, "the heading bands differ in %d pixels" % differing
    # The second page carries more than the heading: the section goes on.
    assert ink[1][bottom + 1:].any(), "page 2 holds nothing after the heading"
    print("ok two pages, heading rows %d-%d on both" % (top, bottom))


def main():
    resources, workdir = sys.argv[1], sys.argv[2]
    check_text_files(load_strings(resources), workdir)
    check_pages(workdir)


if __name__ == "__main__":
    main()
