#!/usr/bin/env python3
"""Authors the program's palette files: the seven fixed palettes (into the data
directory) and the default user palette (into the custom directory), under the file
names the resource library gives them (resources/palettes.rc).

    make_palettes.py DATA_DIR CUSTOM_DIR [--replace-user]

A user palette already in CUSTOM_DIR is the user's and is kept unless --replace-user.
"""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import palformat as pf  # noqa: E402

RC = Path(__file__).resolve().parents[2] / "resources" / "palettes.rc"


def names():
    """File names by resource symbol, read from the resource script."""
    text = RC.read_text(encoding="latin-1")
    return dict(re.findall(r'^\s*(IDS_PAL_(?:FILE_\d+|USER_FILE))\s+"([^"]*)"', text, re.M))


def process():
    steps = (0, 25, 50, 75, 100)
    out = [(pf.cmyk(c, m, y, 0), "C%d M%d Y%d K0" % (c, m, y)) for c in steps for m in steps for y in steps]
    out += [(pf.cmyk(0, 0, 0, k), "C0 M0 Y0 K%d" % k) for k in range(10, 101, 10)]
    return out


BASIC = [("Black", 0, 0, 0), ("White", 255, 255, 255), ("Red", 255, 0, 0), ("Green", 0, 128, 0),
         ("Blue", 0, 0, 255), ("Cyan", 0, 255, 255), ("Magenta", 255, 0, 255), ("Yellow", 255, 255, 0),
         ("Orange", 255, 165, 0), ("Purple", 128, 0, 128), ("Brown", 139, 69, 19), ("Pink", 255, 192, 203),
         ("Navy", 0, 0, 128), ("Teal", 0, 128, 128), ("Olive", 128, 128, 0), ("Maroon", 128, 0, 0),
         ("Lime", 0, 255, 0), ("Sky Blue", 135, 206, 235), ("Grey", 128, 128, 128), ("Light Grey", 192, 192, 192),
         ("Dark Grey", 64, 64, 64), ("Gold", 255, 215, 0), ("Indigo", 75, 0, 130), ("Violet", 238, 130, 238),
         ("Sand", 237, 201, 175), ("Forest", 34, 139, 34), ("Water", 158, 202, 225), ("Brick", 178, 34, 34)]


def basic():
    return [(pf.rgb(r, g, b), name) for name, r, g, b in BASIC]


def greys():
    return [(pf.cmyk(0, 0, 0, k), "%d%% Black" % k) for k in range(0, 101, 5)]


def web():
    levels = range(0, 256, 51)
    return [(pf.rgb(r, g, b), "#%02X%02X%02X" % (r, g, b)) for r in levels for g in levels for b in levels]


def hues():
    out = []
    for hue in range(0, 360, 15):
        out.append((pf.hue_record(6, hue, 255, 255), "%d Bright" % hue))
        out.append((pf.hue_record(6, hue, 255, 160), "%d Deep" % hue))
    return out


def pastels():
    return [(pf.hue_record(7, hue, 200, 255), "Pastel %d" % hue) for hue in range(0, 360, 30)]


def uniform():
    levels = (0, 85, 170, 255)
    return [(pf.rgb(r, g, b), "R%d G%d B%d" % (r, g, b)) for r in levels for g in levels for b in levels]


def user():
    colours = [("Black", (0, 0, 0, 100)), ("White", (0, 0, 0, 0)), ("Cyan", (100, 0, 0, 0)),
               ("Magenta", (0, 100, 0, 0)), ("Yellow", (0, 0, 100, 0)), ("Red", (0, 100, 100, 0)),
               ("Green", (100, 0, 100, 0)), ("Blue", (100, 100, 0, 0)), ("Land", (5, 10, 30, 0)),
               ("Water", (40, 5, 0, 0)), ("Forest", (60, 10, 80, 10)), ("Desert", (0, 15, 40, 5)),
               ("Boundary", (0, 0, 0, 60)), ("Road", (0, 60, 100, 0)), ("Urban", (0, 30, 20, 10)),
               ("Ice", (10, 0, 0, 0))]
    return [(pf.cmyk(*c), name) for name, c in colours]


FIXED = {"IDS_PAL_FILE_1": process, "IDS_PAL_FILE_2": basic, "IDS_PAL_FILE_7": greys, "IDS_PAL_FILE_8": web,
         "IDS_PAL_FILE_9": hues, "IDS_PAL_FILE_10": pastels, "IDS_PAL_FILE_11": uniform}


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    if len(args) != 2:
        sys.exit(__doc__)
    data, custom = Path(args[0]), Path(args[1])
    data.mkdir(parents=True, exist_ok=True)
    custom.mkdir(parents=True, exist_ok=True)
    files = names()
    for symbol, make in FIXED.items():
        (data / files[symbol]).write_bytes(pf.write_binary(make()))
    target = custom / files["IDS_PAL_USER_FILE"]
    # Names on Windows ignore case: an existing user palette in any case is kept.
    existing = [p for p in custom.iterdir() if p.name.lower() == target.name.lower()]
    if not existing or "--replace-user" in argv:
        for p in existing:
            p.unlink()
        target.write_bytes(pf.write_binary(user()))


if __name__ == "__main__":
    main(sys.argv[1:])
