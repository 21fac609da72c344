#!/usr/bin/env python3
"""Fixtures and independent checks of the project's filter libraries.

    fltlibs_check.py bmp-write DIR   BMP files written from the format description (every
                                     depth, both row orders, the old core header, a short
                                     palette, bit fields), each with Pillow's decoding as
                                     NAME.rgb, listed in DIR/manifest.txt
    fltlibs_check.py bmp-check DIR   the BMP writer's files DIR/out/NAME read by Pillow
                                     equal NAME.rgb
    fltlibs_check.py wmf-check FILE  wmf2svg reads the exported Windows metafile and finds
                                     its red rectangle and blue ellipse
    fltlibs_check.py wmf-text-check FILE  wmf2svg reads the exported text and picture: a
                                     black "H" and an image where they were drawn
    fltlibs_check.py wmf-font-check FILE  the font records read from the exported file's
                                     bytes carry each character's face, weight and slant
"""
import os
import random
import re
import struct
import subprocess
import sys


W, H = 13, 7  # rows of odd length: every depth pads


def bmp(depth, top_down, palette, rows, core=False, used=0, bitfields=False):
    """A BMP file: rows top to bottom as packed bytes (unpadded)."""
    stride = (W * depth + 31) // 32 * 4
    data = b"".join(r + b"\0" * (stride - len(r)) for r in (rows if top_down else rows[::-1]))
    if core:
        info = struct.pack("<IHHHH", 12, W, H, 1, depth)
        pal = b"".join(bytes((b, g, r)) for r, g, b in palette)
    else:
        compression = 3 if bitfields else 0
        info = struct.pack("<IiiHHIIiiII", 40, W, -H if top_down else H, 1, depth, compression, len(data),
                           2835, 2835, used, 0)
        if bitfields:
            info += struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)
        pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + len(info) + len(pal)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + pal + data


def pack(indices, depth):
    out = bytearray()
    per = 8 // depth
    for i in range(0, len(indices), per):
        v = 0
        for j, x in enumerate(indices[i:i + per]):
            v |= x << (8 - depth * (j + 1))
        out.append(v)
    return bytes(out)


def cases(rng):
    def colours(n):
        return [tuple(rng.randrange(256) for _ in range(3)) for _ in range(n)]

    def indexed(depth, n):
        return [pack([rng.randrange(n) for _ in range(W)], depth) for _ in range(H)]

    grey = [(i, i, i) for i in range(256)]
    for top_down in (False, True):
        order = "td" if top_down else "bu"
        yield f"d1_bw_{order}", bmp(1, top_down, [(0, 0, 0), (255, 255, 255)], indexed(1, 2))
        yield f"d1_col_{order}", bmp(1, top_down, colours(2), indexed(1, 2))
        yield f"d4_{order}", bmp(4, top_down, colours(16), indexed(4, 16))
        yield f"d8_{order}", bmp(8, top_down, colours(256), indexed(8, 256))
        yield f"d8_grey_{order}", bmp(8, top_down, grey, indexed(8, 256))
        yield f"d24_{order}", bmp(24, top_down, [], [bytes(rng.randrange(256) for _ in range(3 * W)) for _ in range(H)])
        yield f"d32_{order}", bmp(32, top_down, [], [bytes(rng.randrange(256) for _ in range(4 * W)) for _ in range(H)])
    yield "d8_short_palette", bmp(8, False, colours(40), indexed(8, 40), used=40)
    yield "d4_core", bmp(4, False, colours(16), indexed(4, 16), core=True)
    yield "d32_bitfields", bmp(32, True, [], [bytes(rng.randrange(256) for _ in range(4 * W)) for _ in range(H)],
                               bitfields=True)


def bmp_write(folder):
    from PIL import Image
    os.makedirs(folder, exist_ok=True)
    os.makedirs(os.path.join(folder, "out"), exist_ok=True)
    rng = random.Random(1301)
    names = []
    for name, data in cases(rng):
        path = os.path.join(folder, name + ".bmp")
        with open(path, "wb") as f:
            f.write(data)
        with Image.open(path) as image:
            rgb = image.convert("RGB")
            assert rgb.size == (W, H), (name, rgb.size)
            with open(os.path.join(folder, name + ".rgb"), "wb") as f:
                f.write(rgb.tobytes())
        names.append(name)
    with open(os.path.join(folder, "manifest.txt"), "w") as f:
        f.write("".join(f"{n} {W} {H}\n" for n in names))
    print(f"wrote {len(names)} files")
    return 0


def bmp_check(folder):
    from PIL import Image
    with open(os.path.join(folder, "manifest.txt")) as f:
        names = [line.split()[0] for line in f if line.strip()]
    failures = 0
    for name in names:
        path = os.path.join(folder, "out", name + ".bmp")
        if not os.path.exists(path):
            print(f"{name}: the test wrote no file")
            failures += 1
            continue
        with open(os.path.join(folder, name + ".rgb"), "rb") as f:
            want = f.read()
        with Image.open(path) as image:
            got = image.convert("RGB")
            if got.size != (W, H) or got.tobytes() != want:
                bad = sum(a != b for a, b in zip(got.tobytes(), want))
                print(f"{name}: Pillow reads {got.size} with {bad} differing bytes")
                failures += 1
    print(f"{len(names) - failures} passed, {failures} failed")
    return 1 if failures else 0


def wmf_check(path):
    """The exported picture: a 2 by 1 inch red rectangle at the left of a 3.5 by 1 inch
    picture and a 1 inch blue circle at its right end."""
    svg = subprocess.run(["wmf2svg", path], capture_output=True, text=True, timeout=60).stdout
    size = re.search(r'<svg width="([\d.]+)" height="([\d.]+)"', svg)
    shapes = {}
    for d, style in re.findall(r'<path d="([^"]*)"\s*style="([^"]*)"', svg):
        fill = re.search(r"fill:\s*([#\w(),. ]+?)\s*(;|$)", style)
        numbers = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]
        xs, ys = numbers[0::2], numbers[1::2]
        shapes[fill.group(1).lower() if fill else "none"] = (min(xs), min(ys), max(xs), max(ys))
    print(f"wmf2svg: size {size.groups() if size else None}, shapes {shapes}")
    if not size:
        print("0 passed, 1 failed")
        return 1
    w, h = float(size.group(1)), float(size.group(2))
    want = {("red", "#ff0000"): (0, 0, 2 / 3.5, 1), ("blue", "#0000ff"): (2.5 / 3.5, 0, 1, 1)}
    failures = 0
    for names, box in want.items():
        got = next((shapes[n] for n in names if n in shapes), None)
        rel = got and (got[0] / w, got[1] / h, got[2] / w, got[3] / h)
        if not rel or any(abs(a - b) > 0.02 for a, b in zip(rel, box)):
            print(f"{names[0]}: {rel} where {box} was drawn")
            failures += 1
    print(f"{len(want) - failures} passed, {failures} failed")
    return 1 if failures else 0


def wmf_font_check(path):
    """Reads the font records (META_CREATEFONTINDIRECT) of the exported metafile from its
    bytes: a bold italic underlined font in the face named on the first line of the
    .txt file beside it, and a plain struck-through one in the face on its second line."""
    data = open(path, "rb").read()
    names = open(os.path.splitext(path)[0] + ".txt").read().splitlines()
    if data[:4] != bytes.fromhex("d7cdc69a"):
        print("no placeable header")
        return 1
    pos = 22 + struct.unpack_from("<H", data, 22 + 2)[0] * 2  # past the metafile header
    fonts = []
    while pos + 6 <= len(data):
        size, function = struct.unpack_from("<IH", data, pos)
        if size < 3 or function == 0:
            break
        if function == 0x02FB:
            height, width, esc, orient, weight, italic, underline, strike = struct.unpack_from("<hhhhhBBB", data, pos + 6)
            face = data[pos + 6 + 18:pos + size * 2].split(b"\0")[0].decode("latin-1")
            fonts.append((face, weight, italic, underline, strike))
        pos += size * 2
    print(f"fonts {fonts}")
    # (The metafile context also records the stock font it is given back after each
    # character.)
    want = [(names[0], 700, 1, 1, 0), (names[1], 400, 0, 0, 1)]
    missing = [w for w in want if w not in fonts]
    for w in missing:
        print(f"no font record {w}")
    print("passed" if not missing else f"{len(missing)} failed")
    return 1 if missing else 0


def wmf_text_check(path):
    """A 3 by 2 inch white ground, a picture over its top left inch and a black "H" half
    an inch high standing on the middle line 2 inches from the left."""
    # The picture's pixels go to a file beside the metafile, not the current folder.
    path = os.path.abspath(path)
    svg = subprocess.run(["wmf2svg", path], capture_output=True, text=True, timeout=60,
                         cwd=os.path.dirname(path)).stdout
    size = re.search(r'<svg width="([\d.]+)" height="([\d.]+)"', svg)
    images = re.findall(r'<image x="([-\d.]+)" y="([-\d.]+)"', svg)
    texts = re.findall(r'<text [^>]*font-size:([\d.]+);[^>]*fill:(\w+)"[^>]*matrix\(([^)]*)\)[^>]*>\s*([^<]*)</text>', svg)
    print(f"wmf2svg: size {size.groups() if size else None}, images {images}, texts {texts}")
    failures = []
    if not size:
        failures.append("no picture")
    else:
        w, h = float(size.group(1)), float(size.group(2))
        if len(images) != 1 or abs(float(images[0][0])) > 0.02 * w or abs(float(images[0][1])) > 0.02 * h:
            failures.append("the picture is not at the top left corner")
        if len(texts) != 1:
            failures.append("not one text")
        else:
            font, fill, matrix, letters = texts[0]
            x, y = (float(v) for v in matrix.split()[4:6])
            if letters.strip() != "H" or fill != "black":
                failures.append(f"text {letters!r} in {fill}")
            if abs(x / w - 2 / 3) > 0.02 or abs(y / h - 0.5) > 0.02:
                failures.append(f"text at {x / w:.3f}, {y / h:.3f} of the picture")
            if abs(float(font) / h - 0.25) > 0.02:
                failures.append(f"text {float(font) / h:.3f} of the picture high")
    for f in failures:
        print(f)
    print("passed" if not failures else f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    command, argument = sys.argv[1], sys.argv[2]
    sys.exit({"bmp-write": bmp_write, "bmp-check": bmp_check, "wmf-check": wmf_check,
              "wmf-text-check": wmf_text_check, "wmf-font-check": wmf_font_check}[command](argument))
