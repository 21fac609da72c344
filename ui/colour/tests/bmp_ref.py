#!/usr/bin/env python3
"""Bitmap files for the paint-picture reader and checks of what its writer wrote.

    bmp_ref.py write FOLDER   makes the fixtures and cases.txt (name, code, expected pixels)
    bmp_ref.py check FOLDER   checks the files the writer test left in FOLDER/written

Expected pixels are RGB rows from the top, taken from Pillow where Pillow reads the file
and from the file's own description otherwise.
"""
import random
import struct
import sys
from pathlib import Path

import numpy as np
from PIL import Image


def file_header(size, offset):
    return struct.pack("<2sIHHI", b"BM", size, 0, 0, offset)


def info_header(width, height, bits, compression=0, colours=0, planes=1, image_size=0, ppm=2835):
    return struct.pack("<IiiHHIIiiII", 40, width, height, planes, bits, compression, image_size, ppm, ppm, colours, 0)


def core_header(width, height, bits):
    return struct.pack("<IHHHH", 12, width, height, 1, bits)


def row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


def pack_rows(indices, bits):
    """Rows (top first) of indices or RGB triples into file rows, bottom first."""
    out = []
    for row in indices[::-1]:
        if bits == 24:
            data = b"".join(bytes((b, g, r)) for r, g, b in row)
        elif bits == 8:
            data = bytes(row)
        elif bits == 4:
            data = bytes(((row[i] << 4) | (row[i + 1] if i + 1 < len(row) else 0)) for i in range(0, len(row), 2))
        else:
            data = bytearray((len(row) + 7) // 8)
            for i, v in enumerate(row):
                if v:
                    data[i // 8] |= 0x80 >> (i % 8)
            data = bytes(data)
        out.append(data + b"\0" * (row_bytes(len(row), bits) - len(data)))
    return b"".join(out)


def bmp(header, table, pixels, offset=None, top_down=False):
    body = header + table
    off = 14 + len(body) if offset is None else offset
    return file_header(14 + len(body) + len(pixels), off) + body + pixels


def save_expected(folder, name, rgb):
    rgb = np.asarray(rgb, dtype=np.uint8)
    (folder / (name + ".rgb")).write_bytes(rgb.tobytes())
    return rgb.shape[1], rgb.shape[0]


def pillow_rgb(path):
    with Image.open(path) as im:
        return np.asarray(im.convert("RGB"))


def write(folder):
    folder.mkdir(parents=True, exist_ok=True)
    rnd = random.Random(7)
    cases = []

    def accepted(name, rgb):
        w, h = save_expected(folder, name, rgb)
        cases.append(f"{name}.bmp 0 {w} {h}")

    def refused(name, data, code):
        (folder / (name + ".bmp")).write_bytes(data)
        cases.append(f"{name}.bmp {code}")

    # Pillow's own files: 1, 8 and 24 bits, a chunked tall one and one wider than a chunk.
    mono = Image.fromarray((np.array([[rnd.random() < 0.5 for _ in range(13)] for _ in range(7)]) * 255).astype(np.uint8)).convert("1")
    mono.save(folder / "pil1.bmp")
    accepted("pil1", pillow_rgb(folder / "pil1.bmp"))
    pal = Image.fromarray(np.array([[rnd.randrange(256) for _ in range(17)] for _ in range(9)], dtype=np.uint8), "P")
    pal.putpalette([rnd.randrange(256) for _ in range(768)])
    pal.save(folder / "pil8.bmp")
    accepted("pil8", pillow_rgb(folder / "pil8.bmp"))
    rgb = Image.fromarray(np.array([[[rnd.randrange(256) for _ in range(3)] for _ in range(19)] for _ in range(6)], dtype=np.uint8))
    rgb.save(folder / "pil24.bmp")
    accepted("pil24", pillow_rgb(folder / "pil24.bmp"))
    tall = Image.fromarray(np.array([[(x * 7 + y * 3) % 256 for x in range(300)] for y in range(400)], dtype=np.uint8), "L")
    tall.save(folder / "pilgrey.bmp")
    accepted("pilgrey", pillow_rgb(folder / "pilgrey.bmp"))
    wide = np.zeros((3, 22000, 3), dtype=np.uint8)
    wide[..., 0] = (np.arange(22000) % 251)[None, :]
    wide[..., 1] = np.array([10, 120, 240])[:, None]
    wide[..., 2] = (np.arange(22000) // 100 % 256)[None, :]
    Image.fromarray(wide).save(folder / "pilwide.bmp")
    accepted("pilwide", pillow_rgb(folder / "pilwide.bmp"))

    # 4 bits, written here and also read by Pillow.
    table4 = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(16)]
    idx4 = [[rnd.randrange(16) for _ in range(11)] for _ in range(5)]
    quad = b"".join(bytes((b, g, r, 0)) for r, g, b in table4)
    (folder / "four.bmp").write_bytes(bmp(info_header(11, 5, 4), quad, pack_rows(idx4, 4)))
    expected4 = np.array([[table4[i] for i in row] for row in idx4], dtype=np.uint8)
    assert (pillow_rgb(folder / "four.bmp") == expected4).all()
    accepted("four", expected4)

    # Core (12-byte) headers with 3-byte tables: 1, 8 and 24 bits; Pillow reads them too.
    table8 = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(256)]
    idx8 = [[rnd.randrange(256) for _ in range(10)] for _ in range(4)]
    triple = b"".join(bytes((b, g, r)) for r, g, b in table8)
    (folder / "core8.bmp").write_bytes(bmp(core_header(10, 4, 8), triple, pack_rows(idx8, 8)))
    expected8 = np.array([[table8[i] for i in row] for row in idx8], dtype=np.uint8)
    assert (pillow_rgb(folder / "core8.bmp") == expected8).all()
    accepted("core8", expected8)
    pix24 = [[(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(7)] for _ in range(3)]
    (folder / "core24.bmp").write_bytes(bmp(core_header(7, 3, 24), b"", pack_rows(pix24, 24)))
    assert (pillow_rgb(folder / "core24.bmp") == np.array(pix24, dtype=np.uint8)).all()
    accepted("core24", pix24)

    # A monochrome file whose table starts with white: set bits still read white.
    bits = [[rnd.randrange(2) for _ in range(21)] for _ in range(3)]
    table = bytes((255, 255, 255, 0, 0, 0, 0, 0))
    (folder / "monowhite.bmp").write_bytes(bmp(info_header(21, 3, 1), table, pack_rows(bits, 1)))
    accepted("monowhite", [[(255, 255, 255) if v else (0, 0, 0) for v in row] for row in bits])

    # Indices past a 4-entry table read black.
    small = [(200, 10, 20), (30, 40, 50), (60, 70, 80), (90, 100, 110)]
    idx = [[(x * 37 + y * 11) % 256 for x in range(9)] for y in range(4)]
    quad = b"".join(bytes((b, g, r, 0)) for r, g, b in small)
    (folder / "pasttable.bmp").write_bytes(bmp(info_header(9, 4, 8, colours=4), quad, pack_rows(idx, 8)))
    accepted("pasttable", [[small[i] if i < 4 else (0, 0, 0) for i in row] for row in idx])

    # Top-down rows (negative height).
    pix = [[(x * 20, y * 60, 99) for x in range(6)] for y in range(4)]
    rows = pack_rows(pix, 24)
    top_first = b"".join(rows[i * 20:(i + 1) * 20] for i in reversed(range(4)))
    (folder / "topdown.bmp").write_bytes(bmp(info_header(6, -4, 24), b"", top_first))
    assert (pillow_rgb(folder / "topdown.bmp") == np.array(pix, dtype=np.uint8)).all()
    accepted("topdown", pix)

    # Refused: compression, bit counts, tables, sizes, offsets, truncation.
    good = bmp(info_header(4, 2, 24), b"", pack_rows([[(1, 2, 3)] * 4] * 2, 24))
    refused("rle8", bmp(info_header(4, 2, 8, compression=1), bytes(1024), b"\0\0\0\1" * 4), 2)
    refused("bits16", bmp(info_header(4, 2, 16), b"", bytes(16)), 2)
    refused("bits32", bmp(info_header(4, 2, 32), b"", bytes(32)), 2)
    refused("table300", bmp(info_header(4, 2, 8, colours=300), bytes(1200), bytes(8)), 2)
    refused("planes2", bmp(info_header(4, 2, 24, planes=2), b"", bytes(24)), 2)
    refused("overflow", bmp(info_header(0x40000000, 0x40000000, 24), b"", bytes(16)), 2)
    refused("rowoverflow", bmp(info_header(0x7FFFFFF0, 1, 24), b"", bytes(16)), 2)
    refused("widthzero", bmp(info_header(0, 2, 24), b"", bytes(16)), 2)
    refused("offsetout", bmp(info_header(4, 2, 24), b"", pack_rows([[(1, 2, 3)] * 4] * 2, 24), offset=5000), 2)
    refused("short", good[:-5], 3)
    refused("shorttable", bmp(info_header(4, 2, 8), bytes(40), b""), 3)
    refused("notbmp", b"GIF89a" + bytes(60), 2)
    refused("headersize", good[:14] + struct.pack("<I", 20) + good[18:], 2)
    rgba = Image.fromarray(np.zeros((2, 2, 4), dtype=np.uint8), "RGBA")
    rgba.save(folder / "bitfields.bmp")
    cases.append("bitfields.bmp 2")
    cases.append("missing.bmp 4")
    (folder / "cases.txt").write_text("\n".join(cases) + "\n")


def check(folder):
    written = folder / "written"
    failures = []
    for path in sorted(written.glob("*.bmp")):
        data = path.read_bytes()
        dims = (written / (path.stem + ".txt")).read_text().split()
        width, height = int(dims[0]), int(dims[1])
        stride = (3 * width + 3) // 4 * 4
        fields = struct.unpack("<2sIHHIIiiHHIIiiII", data[:54])
        expected = (b"BM", 54 + stride * height, 0, 0, 54, 40, width, height, 1, 24, 0, stride * height, 0, 0, 0, 0)
        if fields != expected:
            failures.append(f"{path.name}: header {fields} != {expected}")
        if len(data) != 54 + stride * height:
            failures.append(f"{path.name}: {len(data)} bytes")
        # Pixels by the file description, then the same through Pillow.
        mine = np.zeros((height, width, 3), dtype=np.uint8)
        for y in range(height):
            row = data[54 + (height - 1 - y) * stride:][:3 * width]
            mine[y] = np.frombuffer(row, dtype=np.uint8).reshape(width, 3)[:, ::-1]
        xs, ys = np.meshgrid(np.arange(width), np.arange(height))
        pattern = np.stack([(xs * 40) % 256, (ys * 70) % 256, ((xs + ys) * 10) % 256], axis=-1).astype(np.uint8)
        if not (mine == pattern).all():
            failures.append(f"{path.name}: pixels differ from the pattern")
        if not (pillow_rgb(path) == pattern).all():
            failures.append(f"{path.name}: Pillow reads other pixels")
    one = written / "one.bmp"
    if not one.exists() or one.stat().st_size != 58:
        failures.append("one.bmp is not 58 bytes")
    for f in failures:
        print(f)
    print(f"{len(list(written.glob('*.bmp')))} files checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(Path(sys.argv[2]))
    else:
        sys.exit(check(Path(sys.argv[2])))
