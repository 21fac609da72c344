"""Renders the bitmap-font document that pstext_test wrote (the prolog in front, units of
device pixels at 300 dpi) with Ghostscript and compares every pixel with the font manager's
glyph images that the test wrote beside it. Then shows a character in each font the
document of fonts of no size (zerosize.ps) selects: Ghostscript must finish the page.

usage: pstext_check.py WORKDIR PROLOG"""
import subprocess
import sys

import numpy as np

WIDTH, HEIGHT = 320, 150


def main():
    work, prolog = sys.argv[1], sys.argv[2]
    doc = open(work + "/bitmapfont.ps", "rb").read().decode("latin-1")
    ps = ("%!PS\n" + open(prolog, encoding="latin-1").read() +
          "\nNorvaDict begin\n72 300 div dup scale\n" + doc + "\nend showpage\n")
    out = subprocess.run(["gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pgmraw", "-r300",
                          "-g%dx%d" % (WIDTH, HEIGHT), "-dGraphicsAlphaBits=1", "-sOutputFile=-", "-"],
                         input=ps.encode("latin-1"), capture_output=True)
    if out.returncode != 0 or not out.stdout.startswith(b"P5"):
        print("FAIL: Ghostscript:", out.stderr.decode(errors="replace")[-2000:])
        sys.exit(1)
    data = out.stdout
    end = 0
    for _ in range(3):  # P5, size, maxval; comment lines do not count
        end = data.index(b"\n", end) + 1
        while data[end:end + 1] == b"#":
            end = data.index(b"\n", end) + 1
    page = np.frombuffer(data[end:end + WIDTH * HEIGHT], dtype=np.uint8).reshape(HEIGHT, WIDTH) < 128

    expected = np.zeros((HEIGHT, WIDTH), dtype=bool)
    lines = open(work + "/bitmapfont.txt").read().split("\n")
    glyphs = 0
    for i in range(0, len(lines) - 1, 2):
        words = lines[i].split()
        if not words or words[0] != "glyph":
            continue
        left, top, w, h, row, count = map(int, words[1:])
        bits = bytes.fromhex(lines[i + 1])
        if len(bits) != count or row * h > count:
            print("FAIL: glyph record %s" % lines[i])
            sys.exit(1)
        for r in range(h):
            for c in range(w):
                if bits[r * row + c // 8] & (0x80 >> (c % 8)):
                    expected[HEIGHT - top + r, left + c] = True
        glyphs += 1
    differ = int(np.logical_xor(page, expected).sum())
    print("glyphs %d, ink: Ghostscript %d, font manager %d, differing pixels %d"
          % (glyphs, page.sum(), expected.sum(), differ))
    if glyphs != 4 or expected.sum() < 200 or differ > 0:
        sys.exit(1)
    if not shows_in_fonts_of_no_size(work, prolog):
        sys.exit(1)
    print("2 passed, 0 failed")


def shows_in_fonts_of_no_size(work, prolog):
    """True when Ghostscript shows a character after each selection of zerosize.ps."""
    lines = open(work + "/zerosize.ps", "rb").read().decode("latin-1").splitlines()
    shown = "".join(line + "\n72 72 moveto (A) show\n" for line in lines if line.endswith(" z"))
    ps = ("%!PS\n" + open(prolog, encoding="latin-1").read() + "\nNorvaDict begin\n" + shown + "end showpage\n")
    out = subprocess.run(["gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage", "-"],
                         input=ps.encode("latin-1"), capture_output=True)
    print("fonts of no size: %d selections shown, Ghostscript %d" % (shown.count(" show"), out.returncode))
    if out.returncode != 0 or shown.count(" show") != 2:
        print("FAIL: Ghostscript:", (out.stdout + out.stderr).decode(errors="replace")[-800:])
        return False
    return True


if __name__ == "__main__":
    main()
