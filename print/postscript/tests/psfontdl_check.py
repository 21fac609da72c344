"""Renders the documents in which psfontdl_test copied a URW font (as PFB and as PFA) and
showed Latin-1 text in its re-encoded copy, and a hand-written file that shows the same text
in Ghostscript's own copy of the font re-encoded to ISO Latin-1; the pictures must agree.

usage: psfontdl_check.py WORKDIR PROLOG"""
import subprocess
import sys

import numpy as np

WIDTH, HEIGHT, RES = 1100, 1400, 150
HAND = r"""%!PS
/NimbusSans-Regular findfont dup length dict begin
{ 1 index /FID ne { def } { pop pop } ifelse } forall
/Encoding ISOLatin1Encoding def currentdict end /Latin exch definefont pop
/Latin 18 selectfont 72 360 moveto (Gr\374\337e caf\351) show showpage
"""


def render(ps):
    out = subprocess.run(["gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pgmraw", "-r%d" % RES,
                          "-g%dx%d" % (WIDTH, HEIGHT), "-dGraphicsAlphaBits=1", "-dTextAlphaBits=1",
                          "-sOutputFile=-", "-"], input=ps.encode("latin-1"), capture_output=True)
    if out.returncode != 0 or not out.stdout.startswith(b"P5"):
        print("FAIL: Ghostscript:", out.stderr.decode(errors="replace")[-2000:])
        sys.exit(1)
    data, end = out.stdout, 0
    for _ in range(3):  # P5, size, maxval; comment lines do not count
        end = data.index(b"\n", end) + 1
        while data[end:end + 1] == b"#":
            end = data.index(b"\n", end) + 1
    return np.frombuffer(data[end:end + WIDTH * HEIGHT], dtype=np.uint8).reshape(HEIGHT, WIDTH) < 128


def main():
    work, prolog = sys.argv[1], sys.argv[2]
    reference = render(HAND)
    if reference.sum() < 500:
        print("FAIL: the hand-written file shows no text")
        sys.exit(1)
    for kind in ("pfb", "pfa"):
        doc = open("%s/urw-%s.ps" % (work, kind), "rb").read().decode("latin-1")
        if "%%BeginResource: font NimbusSans-Regular" not in doc:
            print("FAIL: %s: no font in the document" % kind)
            sys.exit(1)
        # The document's font replaces Ghostscript's own under the same name.
        picture = render("%!PS\n" + open(prolog, encoding="latin-1").read() +
                         "\nNorvaDict begin\n" + doc + "\nend showpage\n")
        differ = int(np.logical_xor(picture, reference).sum())
        iou = np.logical_and(picture, reference).sum() / np.logical_or(picture, reference).sum()
        print("%s: ink %d against %d, differing pixels %d, IoU %.4f"
              % (kind, picture.sum(), reference.sum(), differ, iou))
        if iou < 0.99:
            sys.exit(1)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
