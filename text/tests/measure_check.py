"""Checks measures.txt (written by textmeasure_test) with fontTools: inside a run of one
font (same face and size) a cell's advance is the scaled hmtx advance plus the 'kern'
pair value with the next character; a run's last cell has its plain scaled width. The
metrics of each entry are the font's ascent and descent and the space advance."""
import os
import sys

from fontTools.ttLib import TTFont

# The font manager's own check reads 'kern' pairs the way a lookup finds them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "graphics", "fonts", "tests", "fixtures"))
from fontcheck import fail, failures, kern_pairs  # noqa: E402


def main(work):
    texts = []
    font = None
    with open(os.path.join(work, "measures.txt")) as f:
        for line in f:
            fields = line.split()
            if fields[0] == "font":
                font = TTFont(os.path.join(work, fields[1]))
            elif fields[0] == "text":
                texts.append([])
            else:
                texts[-1].append([int(v) for v in fields[1:]])
    upem = font["head"].unitsPerEm
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    pairs = kern_pairs(font)
    os2 = font["OS/2"]
    kerned = 0
    for t, cells in enumerate(texts):
        for i, (code, size, advance, ascent, descent, space) in enumerate(cells):
            scale = size / upem
            # The font is realised at a whole device size: a width may be off by the
            # rounding of one font unit at this scale.
            tolerance = scale + 1
            units = hmtx[cmap[code]][0]
            last_of_run = i + 1 == len(cells) or cells[i + 1][1] != size
            if not last_of_run:
                k = pairs.get((cmap[code], cmap[cells[i + 1][0]]), 0)
                kerned += k != 0
                units += k
                if k:
                    # The pair amount is rounded on its own at the realised size.
                    tolerance += scale
            if abs(advance - units * scale) > tolerance:
                fail(f"text {t} cell {i} ({chr(code)}): {advance}, fontTools {units * scale:.1f}")
            for name, got, want in (("ascent", ascent, os2.usWinAscent), ("descent", descent, os2.usWinDescent),
                                    ("space", space, hmtx[cmap[32]][0])):
                if abs(got - want * scale) > tolerance:
                    fail(f"text {t} cell {i}: {name} {got}, fontTools {want * scale:.1f}")
    if kerned < 5:
        fail(f"only {kerned} kerned pairs met")
    if failures:
        print(f"{len(failures)} failures")
        sys.exit(1)
    print(f"{sum(len(c) for c in texts)} advances agree with fontTools ({kerned} kerned)")


if __name__ == "__main__":
    main(sys.argv[1])
