#!/usr/bin/env python3
"""Reads the documents psdsc_test leaves after the structuring-comments rewrite:

- rewritten.ps, a two-sheet job printed through Wine's PostScript driver with the rewrite,
  and plain.ps, the same job printed without it;
- hand_*.ps, the hand-made driver files after the rewrite.

Each rewritten document goes through a DSC reader written here from the conventions
(one header, prolog, setup, pages, one trailer; begin/end pairs; the trailer's page
count and supplied fonts against the document) and through psselect. Ghostscript renders
plain.ps and rewritten.ps, which must give the same pixels.

usage: psdsc_check.py WORKDIR
"""
import os
import subprocess
import sys
import tempfile

PAIRS = {"%%BeginProlog": "%%EndProlog", "%%BeginSetup": "%%EndSetup",
         "%%BeginResource": "%%EndResource", "%%BeginDocument": "%%EndDocument",
         "%%BeginFeature": "%%EndFeature", "%%BeginPageSetup": "%%EndPageSetup",
         "%%BeginFont": "%%EndFont"}
ENDS = {v: k for k, v in PAIRS.items()}


def fail(name, message):
    print("FAIL %s: %s" % (name, message))
    sys.exit(1)


def comment_key(line):
    return line.split(":")[0].rstrip() if line.startswith("%%") else None


def read_dsc(name, text):
    """The document's sections as a dict; fails on anything a DSC 3.0 reader refuses."""
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    while lines and lines[-1] == "":
        lines.pop()
    if not lines or not lines[0].startswith("%!PS-Adobe-3.0"):
        fail(name, "no PostScript header line")
    # Header: comment lines up to %%EndComments (or the first line that is not one).
    end = 1
    while end < len(lines) and lines[end].startswith("%") and lines[end] != "%%EndComments" \
            and not lines[end].startswith("%%Begin"):
        end += 1
    header = lines[1:end]
    pages_header = [l for l in header if l.startswith("%%Pages:")]
    if pages_header != ["%%Pages: (atend)"]:
        fail(name, "header page count %r" % pages_header)

    stack = []
    sections = []
    pages = []
    trailer_at = None
    for i, line in enumerate(lines[end:], end):
        key = comment_key(line)
        if key is None:
            continue
        if key in PAIRS:
            stack.append((key, i))
        elif key in ENDS:
            if not stack or stack[-1][0] != ENDS[key]:
                fail(name, "line %d: %s without its %s (open: %r)" % (i + 1, key, ENDS[key], stack))
            begin = stack.pop()
            if not stack:
                sections.append((begin[0], begin[1], i))
        elif key == "%%Page":
            if stack:
                fail(name, "line %d: page inside %r" % (i + 1, stack))
            if trailer_at is not None:
                fail(name, "page after the trailer")
            pages.append(i)
        elif key == "%%Trailer":
            if trailer_at is not None:
                fail(name, "a second %%Trailer")
            if stack:
                fail(name, "trailer inside %r" % stack)
            trailer_at = i
    if stack:
        fail(name, "left open: %r" % stack)
    if trailer_at is None:
        fail(name, "no trailer")
    if lines[-1] != "%%EOF":
        fail(name, "last line %r" % lines[-1])
    if sum(1 for l in lines if l == "%%EOF") != 1:
        fail(name, "more than one %%EOF")

    top = [s[0] for s in sections]
    for needed in ("%%BeginProlog", "%%BeginSetup"):
        if top.count(needed) != 1:
            fail(name, "%s sections: %d" % (needed, top.count(needed)))
    prolog = sections[top.index("%%BeginProlog")]
    setup = sections[top.index("%%BeginSetup")]
    first_page = pages[0] if pages else trailer_at
    if not prolog[2] < setup[1] < setup[2] < first_page:
        fail(name, "prolog, setup and pages out of order")

    trailer = lines[trailer_at:]
    counts = [l for l in trailer if l.startswith("%%Pages:")]
    if len(counts) != 1:
        fail(name, "trailer page counts %r" % counts)
    supplied = []
    needed = []
    current = None
    for line in trailer:
        if line.startswith("%%DocumentSuppliedResources:"):
            current = supplied
            current.append(line.split(":", 1)[1].strip())
        elif line.startswith("%%DocumentNeededResources:"):
            current = needed
            current.append(line.split(":", 1)[1].strip())
        elif line.startswith("%%+") and current is not None:
            current.append(line[3:].strip())
        else:
            current = None
    body_fonts = sorted({l.split()[2] for l in lines[end:trailer_at]
                         if l.startswith("%%BeginResource: font ")})
    trailer_fonts = sorted(r.split()[1] for r in supplied if r.startswith("font "))
    if body_fonts != trailer_fonts:
        fail(name, "supplied fonts %r, resources %r" % (trailer_fonts, body_fonts))
    if not any(r.startswith("procset NorvaDict") for r in supplied):
        fail(name, "procedure set not listed as supplied: %r" % supplied)
    return {"pages": len(pages), "count": int(counts[0].split(":")[1]), "supplied": supplied,
            "needed": needed}


def psselect_pages(name, path):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "selected.ps")
        run = subprocess.run(["psselect", "-p1-", path, out], capture_output=True, text=True)
        if run.returncode != 0:
            fail(name, "psselect: %s" % run.stderr.strip())
        with open(out, "rb") as f:
            return sum(1 for l in f.read().decode("latin-1").splitlines() if l.startswith("%%Page:"))


def render(path, tmp, stem):
    out = os.path.join(tmp, stem + "-%d.pgm")
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", "-r36",
                    "-sOutputFile=" + out, path], check=True, capture_output=True)
    pictures = []
    n = 1
    while os.path.exists(out % n):
        with open(out % n, "rb") as f:
            pictures.append(f.read())
        n += 1
    return pictures


def main():
    work = sys.argv[1]
    checked = 0
    for entry in sorted(os.listdir(work)):
        if not (entry == "rewritten.ps" or entry.startswith("hand_")):
            continue
        path = os.path.join(work, entry)
        with open(path, "rb") as f:
            text = f.read().decode("latin-1")
        if "%%NorvaEndPages" in text:
            continue  # a file the rewrite refused (the test checks it stayed unchanged)
        dsc = read_dsc(entry, text)
        if dsc["count"] != dsc["pages"]:
            fail(entry, "trailer counts %d pages, the document has %d" % (dsc["count"], dsc["pages"]))
        if psselect_pages(entry, path) != dsc["pages"]:
            fail(entry, "psselect does not find the %d pages" % dsc["pages"])
        if entry.startswith("hand_") and "font Times-Roman" not in dsc["supplied"]:
            fail(entry, "Times-Roman not supplied: %r" % dsc["supplied"])
        checked += 1
    if checked < 2 or not os.path.exists(os.path.join(work, "rewritten.ps")):
        fail(work, "documents missing")

    with tempfile.TemporaryDirectory() as tmp:
        before = render(os.path.join(work, "plain.ps"), tmp, "plain")
        after = render(os.path.join(work, "rewritten.ps"), tmp, "rewritten")
    if len(before) != 2 or len(after) != 2:
        fail("rewritten.ps", "pages rendered: %d before, %d after" % (len(before), len(after)))
    for i, (a, b) in enumerate(zip(before, after)):
        if a != b:
            fail("rewritten.ps", "page %d differs from the job printed without the rewrite" % (i + 1))
        if min(a[a.index(b"255\n") + 4:]) > 64:
            fail("rewritten.ps", "page %d shows no square" % (i + 1))
    print("ok: %d rewritten documents read, pictures equal" % checked)


if __name__ == "__main__":
    main()
