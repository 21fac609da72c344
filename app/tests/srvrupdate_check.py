#!/usr/bin/env python3
"""The container's file that srvrupdate_test's File > Update left, read without Wine:

    srvrupdate_check.py DIR

DIR/updated.stg is opened with olefile; its storage "Object1" holds the presentation
stream the container's cache wrote when the server asked to be saved. Its metafile
must be the one the server handed over right after (DIR/getdata_update.wmf), at the
extent the container logged for it (DIR/update.log, "getdata_update.mfp="), and the
picture the container played from the stored stream (DIR/pres_update.bmp) must show
the rectangle its user dragged ("drawn=", view pixels, scaled by the layout extent the
metafile sets): blue inside, red along its left and top edges. Exit status 0 when
everything matches, 1 otherwise.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "annotations", "tests"))
import annot_check  # noqa: E402
import oleroundtrip_check  # noqa: E402


def log_values(path, key):
    with open(path) as f:
        return [line.rstrip("\n").partition("=")[2] for line in f if line.partition("=")[0] == key]


def check(directory):
    import olefile
    from PIL import Image
    failures = []
    stg = os.path.join(directory, "updated.stg")
    with olefile.OleFileIO(stg) as ole:
        stream = ole.openstream(["Object1", "\x02OlePres000"]).read()
    pres = oleroundtrip_check.presentation(stream)
    with open(os.path.join(directory, "getdata_update.wmf"), "rb") as f:
        served = f.read()
    if pres["cf"] != 3:
        failures.append("stored presentation format %d, not a metafile picture" % pres["cf"])
    if pres["data"] != served:
        failures.append("the stored metafile (%d bytes) is not the server's picture (%d bytes)"
                        % (len(pres["data"]), len(served)))
    log = os.path.join(directory, "update.log")
    mfp = log_values(log, "getdata_update.mfp")
    if not mfp or [int(v) for v in mfp[0].split()[1:]] != [pres["cx"], pres["cy"]]:
        failures.append("stored extent %d x %d, the server's picture %r" % (pres["cx"], pres["cy"], mfp))

    drawn = [tuple(int(v) for v in value.split()) for value in log_values(log, "drawn")]
    extent = annot_check.layout_extent(stg)
    if len(drawn) != 1 or extent is None:
        failures.append("no rectangle (%r) or no layout extent (%r)" % (drawn, extent))
    else:
        image = Image.open(os.path.join(directory, "pres_update.bmp")).convert("RGB")
        w, h = image.size
        px = image.load()
        x0, y0, x1, y1 = drawn[0]
        l, t = round(x0 * w / extent[0]), round(y0 * h / extent[1])
        r, b = round(x1 * w / extent[0]), round(y1 * h / extent[1])
        cx, cy = (l + r) // 2, (t + b) // 2

        def count(colour, xa, ya, xb, yb):
            return sum(1 for y in range(max(0, ya), min(h, yb)) for x in range(max(0, xa), min(w, xb))
                       if px[x, y] == colour)
        blue, red = (0, 0, 255), (255, 0, 0)
        inner = (r - l - 6) * (b - t - 6)
        if count(blue, l + 3, t + 3, r - 3, b - 3) < inner * 9 // 10:
            failures.append("the stored picture is not blue inside the rectangle at %d,%d-%d,%d (%r at "
                            "its centre)" % (l, t, r, b, px[cx, cy]))
        if count(red, l - 2, cy - 5, l + 3, cy + 5) == 0 or count(red, cx - 5, t - 2, cx + 5, t + 3) == 0:
            failures.append("the stored picture has no red outline at %d,%d" % (l, t))
    for line in failures:
        print(line)
    if not failures:
        print("%s: the stored presentation is the server's picture, rectangle and all: OK" % directory)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(check(sys.argv[1]))
