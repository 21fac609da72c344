"""Decodes the text object streams the store test wrote, field by field from the stream
tables (full and compact layouts), and compares frames and paragraphs with what the
test expected. The owner's stream in the test writes fills and outlines as one int32
table index each in the full layout; the compact layout carries none."""
import struct
import sys
from pathlib import Path


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError(f"stream ends at {len(self.data)}, wanted {n} bytes at {self.pos}")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def i16(self):
        return struct.unpack("<h", self.take(2))[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]


def full(data):
    r = Reader(data)
    free, bit8, bit9, bit7, extra = (r.i32() for _ in range(5))
    for flag in (free, bit8, bit9, bit7):
        assert flag in (0, -1), f"kind flag {flag}"
    r.take(max(extra, 0))
    value_a, value_b, path = r.i32(), r.i32(), r.i32()
    assert -8 <= value_a <= 7 and -8 <= value_b <= 7
    if path:
        r.take(32)
    frames = []
    for _ in range(r.i32()):
        frame_id = r.i32()
        struct.unpack("<6d", r.take(48))
        if not free:
            columns, equal = r.i32(), r.i32()
            assert 1 <= columns <= 8, columns
        frames.append(frame_id)
    paragraphs = []
    for _ in range(r.i32()):
        style, count = r.i32(), r.i32()
        used = []
        for _ in range(count):
            entry = r.take(60)
            flags, = struct.unpack_from("<I", entry, 0)
            fill, outline = struct.unpack_from("<II", entry, 20)
            uses, = struct.unpack_from("<h", entry, 56)
            assert fill == 0 and outline == 0, "handle addresses are not stored"
            if uses <= 0:
                assert entry == bytes(60), "a free entry is zero"
            else:
                if flags & 0x10:
                    r.i32()
                if flags & 0x20:
                    r.i32()
            used.append(uses > 0)
        codes = []
        for _ in range(r.i32()):
            advance, code, high, flags = struct.unpack("<iHHI", r.take(12))
            attr = (flags >> 16) & 0xFFF
            assert attr < count and used[attr], f"cell names entry {attr}"
            codes.append(code)
        shaping = r.i32()
        assert shaping in (0, 1)
        if shaping:
            r.take(24 * len(codes))
        paragraphs.append((style, count, shaping, codes))
    assert r.pos == len(data), f"{len(data) - r.pos} bytes left over"
    return free != 0, frames, paragraphs, extra


def compact(data):
    r = Reader(data)
    free = r.i16()
    frames = [r.i32() for _ in range(r.i16())]
    paragraphs = []
    for _ in range(r.i16()):
        style, count = r.u16(), r.i16()
        used = []
        for _ in range(count):
            entry = r.take(36)
            flags, = struct.unpack_from("<H", entry, 0)
            assert flags < 256, "flag bits 8-15 are written as 0"
            used.append(struct.unpack_from("<h", entry, 34)[0] > 0)
        codes = []
        for _ in range(r.i16()):
            advance, code, flags = struct.unpack("<iHH", r.take(8))
            attr = (flags >> 4) & 0xFF
            assert attr < count and used[attr], f"cell names entry {attr}"
            codes.append(code)
        paragraphs.append((style, count, 0, codes))
    assert r.pos == len(data), f"{len(data) - r.pos} bytes left over"
    return free != 0, frames, paragraphs, 0


def expectations(path):
    lines = path.read_text().split("\n")
    out, k = [], 0
    while k < len(lines) and lines[k].strip():
        head = lines[k].split()
        name, layout, free, nframes = head[0], head[1], int(head[2]), int(head[3])
        ids = [int(v) for v in head[4:4 + nframes]]
        count = int(head[4 + nframes])
        paras = []
        for j in range(count):
            v = [int(x) for x in lines[k + 1 + j].split()]
            paras.append((v[0], v[1], v[2], v[3:]))
        out.append((name, layout, free, ids, paras))
        k += 1 + count
    return out


def main():
    folder = Path(sys.argv[1])
    checked = 0
    for listing in ("expected.txt", "expected_compact.txt"):
        for name, layout, free, ids, paras in expectations(folder / listing):
            data = (folder / name).read_bytes()
            got_free, frames, got, extra = (full if layout == "full" else compact)(data)
            assert got_free == bool(free), name
            assert frames == ids, (name, frames, ids)
            assert len(got) == len(paras), name
            for (style, count, shaping, codes), want in zip(got, paras):
                assert (style & 0xFFFF if layout == "compact" else style) == (want[0] & 0xFFFF if layout == "compact" else want[0]), name
                assert count == want[1] and codes == want[3], name
                if layout == "full":
                    assert shaping == want[2], name
            if "extra" in name:
                assert extra == 12, name
            checked += 1
    assert checked >= 5, checked
    print(f"{checked} streams decoded")


if __name__ == "__main__":
    main()
