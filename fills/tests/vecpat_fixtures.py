#!/usr/bin/env python3
"""Fixtures of vecpat_test: RIFF drawing files, sound and damaged, and a manifest of
what a reader made from the form description must find in each.

    vecpat_fixtures.py DIRECTORY

Manifest lines: name kind preview width height bits colours imagesize rect l t r b
(kind 0 not a vector-pattern file, 2 version 300, 3 later; preview and rect 0 or 1).
Damaged files come from the sound ones: the form's typical faults, then a thousand seeded
random ones: cuts, byte changes, oversized 32-bit fields, chunk lengths past their list,
values before the preview other than 8, and changed preview header fields.
"""
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "dlls", "filters", "drawing"))
import vpt_writer as w  # noqa: E402

VERSIONS = {b"VKX ": 300, b"VKX4": 404, b"VKST": 404, b"VKX5": 501, b"VKT5": 501, b"vkx6": 600, b"vkt6": 600}


class Short(Exception):
    pass


class Reader:
    """The file as a stream that fails past its end; skipping never fails."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def read(self, n):
        if self.at + n > len(self.data):
            raise Short()
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def u32(self):
        return struct.unpack("<I", self.read(4))[0]

    def skip(self, n):
        self.at += n


def find(r, plain, lists, remaining):
    """(found id or None, size, remaining); raises Short / ValueError on failure."""
    while remaining:
        cid, length = r.read(4), r.u32()
        full = length + (length & 1) + 8
        if full > remaining:
            raise ValueError("chunk past its list")
        remaining -= full
        if cid != b"LIST":
            if cid in plain:
                return cid, length, remaining
            r.skip(length + (length & 1))
            continue
        if length < 4:
            raise ValueError("short list")
        ltype = r.read(4)
        if ltype in lists:
            return ltype, length - 4, remaining
        r.skip(length - 4 + (length & 1))
    return None, 0, 0


def form(r):
    if r.read(4) != b"RIFF":
        return 0, 0
    length = r.u32()
    version = VERSIONS.get(r.read(4), 0)
    return version, (length - 4 if length > 3 else 0)


def bitmap(r, room):
    if room < 4:
        return None
    size = r.u32()
    if size < 12 or size > room:
        return None
    head = (struct.pack("<I", size) + r.read(min(size, 40) - 4)).ljust(40, b"\0")
    r.skip(size - min(size, 40))
    room -= size
    _, width, height, planes, bits, comp, image, _, _, used, _ = struct.unpack("<IiiHHIIiiII", head)
    if width <= 0 or height == 0 or height == -2**31 or planes != 1 or comp != 0:
        return None
    if bits not in (1, 4, 8, 16, 24, 32):
        return None
    colours = used if used else (1 << bits if bits <= 8 else 0)
    if colours * 4 > room:
        return None
    room -= colours * 4
    rows = (width * bits + 31) // 32 * 4 * abs(height)
    if image == 0 or image > room or image < rows:
        return None
    r.read(colours * 4)
    r.read(image)
    return width, height, bits, colours, image


def expect(data):
    """(kind, preview tuple or None, rect or None) of the file."""
    r = Reader(data)
    try:
        version, remaining = form(r)
    except Short:
        version, remaining = 0, 0
    kind = 0 if version == 0 else 2 if version == 300 else 3
    preview = None
    if kind:
        remaining = min(remaining, len(data) - 12)
        try:
            if kind == 2:
                cid, size, remaining = find(r, [], [b"page"], remaining)
                if cid:
                    cid, size, _ = find(r, [b"imhd"], [], size)
                    if cid and size >= 14:
                        r.skip(14)
                        preview = bitmap(r, size - 14)
            else:
                cid, size, remaining = find(r, [b"DISP"], [], remaining)
                if cid and size >= 4 and r.u32() == 8:
                    preview = bitmap(r, size - 4)
        except (Short, ValueError):
            preview = None
    rect = None
    r = Reader(data)
    try:
        version, length = form(r)
        if length and version in (501, 600):
            cid, size, _ = find(r, [], [b"doc "], length)
            if cid:
                cid, size, _ = find(r, [b"ptrt"], [], size)
                if cid and size >= (8 if version == 501 else 16):
                    raw = r.read(min(16, size))
                    if version == 501:
                        rect = [v * 254 for v in struct.unpack("<4h", raw[:8])]
                    else:
                        rect = list(struct.unpack("<4i", raw[:16]))
    except (Short, ValueError):
        rect = None
    return kind, preview, rect


def sound_files():
    pal = [(0, 0, 0), (255, 255, 255)]
    grey = [(i * 17, i * 17, i * 17) for i in range(16)]
    pix8 = lambda x, y: (x + y) % 4
    rect = (0, w.INCH, w.INCH, 0)
    square = [w.rectangle(0, w.INCH, w.INCH, 0, fill=(200, 0, 0))]
    files = {
        "bricks.vpt": w.bricks(),
        "waves.vpt": w.waves(),
        "dots.vpt": w.dots(),
        "four_bits.vpt": w.drawing(600, w.dib(9, 5, 4, lambda x, y: (x * y) % 16, grey), square, rect),
        "true_colour.vpt": w.drawing(404, w.dib(7, 3, 24, lambda x, y: (x * 30, y * 80, 5)), square),
        "wide_rect.vpt": w.drawing(501, w.dib(8, 8, 1, lambda x, y: (x ^ y) & 1, pal), square,
                                   (-254000, 508000, 762000, -127000)),
        "template.vpt": w.riff(b"vkt6", [w.chunk(b"DISP", struct.pack("<I", 8) + w.dib(4, 4, 8, pix8, pal * 2)),
                                         w.riff_list(b"doc ", [w.rect_chunk(600, rect)])]),
    }
    # A header longer than 40 bytes: the rest is skipped.
    long_head = bytearray(w.dib(6, 6, 8, pix8, pal * 2))
    long_head[0:4] = struct.pack("<I", 52)
    long_head[40:40] = b"\x77" * 12
    files["long_header.vpt"] = w.drawing(600, bytes(long_head), square, rect)
    # Odd chunks with their pad bytes before the preview.
    files["padded.vpt"] = w.riff(b"VKX5", [w.chunk(b"junk", b"abc"), w.riff_list(b"doc ", [w.chunk(b"xyzw", b"1"),
                                           w.rect_chunk(501, rect)]),
                                           w.chunk(b"DISP", struct.pack("<I", 8) + w.dib(3, 3, 8, pix8, pal * 2))])
    return files


RANDOM_FILES = 1000  # read under the heap checks: vecpat_test

# Header fields of a preview bitmap: offset, format, values that test the reader's bounds.
HEADER_FIELDS = [
    (0, "<I", [0, 4, 11, 12, 16, 39, 41, 64, 0x7FFFFFFF, 0xFFFFFFFF]),
    (4, "<i", [0, 1, -1, 0x7FFF, 0x7FFFFFFF, -0x80000000]),
    (8, "<i", [0, 1, -1, -24, 0x7FFF, 0x7FFFFFFF, -0x80000000]),
    (12, "<H", [0, 2, 0xFFFF]),
    (14, "<H", [0, 1, 2, 4, 8, 16, 24, 32, 64, 0xFFFF]),
    (16, "<I", [1, 2, 3, 0xFFFFFFFF]),
    (20, "<I", [0, 1, 16, 0x7FFFFFF0, 0xFFFFFFFF]),
    (32, "<I", [1, 2, 256, 257, 0x40000000, 0xFFFFFFFF]),
]


def chunk_heads(data):
    """Offsets of the chunk headers of a sound file, those inside lists too."""
    heads = []

    def walk(at, end):
        while at + 8 <= end:
            length = struct.unpack_from("<I", data, at + 4)[0]
            heads.append(at)
            if data[at:at + 4] == b"LIST":
                walk(at + 12, min(at + 8 + length, end))
            at += 8 + length + (length & 1)

    walk(12, len(data))
    return heads


def preview_header(data, heads):
    """Offset of the preview bitmap's header in a sound file."""
    for at in heads:
        if data[at:at + 4] == b"DISP":
            return at + 12
        if data[at:at + 4] == b"imhd":
            return at + 8 + 14
    raise ValueError("no preview")


def damaged(files):
    base = files["bricks.vpt"]
    disp = base.index(b"DISP")
    info = disp + 12  # the bitmap's header
    out = {}

    def put(data, at, fmt, value):
        b = bytearray(data)
        b[at:at + struct.calcsize(fmt)] = struct.pack(fmt, value)
        return bytes(b)

    for v in (0, 7, 9, 0x108):
        out[f"disp_value_{v}.vpt"] = put(base, disp + 8, "<I", v)
    out["header_12.vpt"] = w.drawing(600, struct.pack("<Iii", 12, 4, 4) + b"\0" * 64, [], (0, 1, 1, 0))
    out["image_size_huge.vpt"] = put(base, info + 20, "<I", 0x7FFFFFF0)
    out["image_size_short.vpt"] = put(base, info + 20, "<I", 16)
    out["colours_huge.vpt"] = put(base, info + 32, "<I", 0x40000000)
    out["colours_zero_24.vpt"] = put(files["true_colour.vpt"], files["true_colour.vpt"].index(b"DISP") + 12 + 32, "<I", 0)
    out["disp_past_form.vpt"] = put(base, disp + 4, "<I", 0x7FFFFF00)
    out["form_huge.vpt"] = put(base, 4, "<I", 0xFFFFFFF0)
    out["form_zero.vpt"] = put(base, 4, "<I", 0)
    out["form_unknown.vpt"] = put(base, 8, "<4s", b"ABCD")
    doc = base.index(b"LIST")
    out["list_past_form.vpt"] = put(base, doc + 4, "<I", 0x00FFFFFF)
    # A chunk inside a list that runs past the list's end.
    ptrt = base.index(b"ptrt")
    out["chunk_past_list.vpt"] = put(base, ptrt + 4, "<I", 4000)
    out["rect_short.vpt"] = put(base, ptrt + 4, "<I", 12)
    page = files["dots.vpt"].index(b"imhd")
    out["imhd_past_list.vpt"] = put(files["dots.vpt"], page + 4, "<I", 0x10000)
    out["imhd_short.vpt"] = put(files["dots.vpt"], page + 4, "<I", 10)
    out["width_negative.vpt"] = put(base, info + 4, "<i", -5)
    out["bits_3.vpt"] = put(base, info + 14, "<H", 3)
    out["compressed.vpt"] = put(base, info + 16, "<I", 1)
    out["empty.vpt"] = b""
    out["riff_only.vpt"] = b"RIFF"
    rng = random.Random(83)
    names = list(files)
    for i in range(RANDOM_FILES):
        name = rng.choice(names)
        data = bytearray(files[name])
        heads = chunk_heads(data)
        how = i % 7
        if how == 0:
            data = data[:rng.randrange(len(data))]
        elif how == 1:
            for _ in range(rng.randint(1, 4)):
                data[rng.randrange(len(data))] = rng.randrange(256)
        elif how == 2:
            at = rng.randrange(0, len(data) - 3) & ~3
            data[at:at + 4] = struct.pack("<I", rng.choice((0, 1, 3, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                                           rng.randrange(1 << 32))))
        elif how == 3:
            at = rng.randrange(4, len(data) - 3)
            data[at:at + 4] = struct.pack("<I", rng.randrange(len(data) * 2))
        elif how == 4:
            # A chunk's length: past its list or the form, odd, short, or huge.
            at = rng.choice(heads)
            length = struct.unpack_from("<I", data, at + 4)[0]
            data[at + 4:at + 8] = struct.pack("<I", rng.choice((0, 1, 3, length - 1, length + 1, length + 2,
                                                               length + 8, len(data) - at, 0x7FFFFFF8,
                                                               0xFFFFFFFF, 0xFFFFFFF8, rng.randrange(1 << 32))))
        elif how == 5:
            # The value before the preview bitmap: anything but 8.
            disp = [at for at in heads if data[at:at + 4] == b"DISP"]
            if disp:
                data[disp[0] + 8:disp[0] + 12] = struct.pack("<I", rng.choice((0, 7, 9, 12, 40, 0x108, 0xFFFFFFFF,
                                                                            rng.randrange(1 << 32))))
            else:
                data = data[:rng.randrange(len(data))]
        else:
            # A field of the preview's header: its size (12-byte headers), sizes, planes,
            # bits, compression, image size, colour counts.
            at = preview_header(data, heads)
            field, fmt, values = rng.choice(HEADER_FIELDS)
            data[at + field:at + field + struct.calcsize(fmt)] = struct.pack(fmt, rng.choice(values))
        out[f"random_{i:04d}.vpt"] = bytes(data)
    return out


def main(directory):
    os.makedirs(directory, exist_ok=True)
    files = sound_files()
    every = dict(files)
    every.update(damaged(files))
    lines = []
    for name, data in sorted(every.items()):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
        kind, preview, rect = expect(data)
        p = preview or (0, 0, 0, 0, 0)
        rr = rect or (0, 0, 0, 0)
        lines.append(f"{name} {kind} {1 if preview else 0} {' '.join(map(str, p))} {1 if rect else 0} "
                     f"{' '.join(map(str, rr))}")
    with open(os.path.join(directory, "manifest.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    w.main(os.path.join(directory, "samples"))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
