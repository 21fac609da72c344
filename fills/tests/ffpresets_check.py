"""Fountain presets files from the list-file and record layouts, independent of the code
under test.

write DIR: presets files for ffpresets_test to load:
  v3.ffp     version 3: Sunset (3 stops), a record whose stop count (150) is out of range,
             one whose length does not match its 2 stops, Ocean (101 stops)
  v2.ffp     version 2: Old (radial, angle 45.0 degrees, screen angle 30.0, 3 stops), and
             Short (5 stops stated, 2 present)
  v1.ffp     version 1: Legacy with three stops in the older colour form
  v1ink.ffp  version 1: Inks, three stops of older ink indexes 1, 2 and 0
  big.ffp    version 3: 45 presets of 101 stops (a list block over 64 KiB)
  other.ffp  version 7
check DIR: DIR/TESSIVAN.FFP as the test left it, decoded and compared with DIR/expect.txt
(one line per preset: name, stop count, kind, angle, first stop's four components).
"""
import os
import struct
import sys


def list_file(records, value):
    """A form-2 list file: signature, version 2, 0, the caller's value, the block length,
    then the record-list block (size, count, index offset 12, N + 1 offsets, records)."""
    n = len(records)
    first = 12 + 4 * (n + 1)
    offsets, at = [], first
    for r in records:
        offsets.append(at)
        at += len(r)
    offsets.append(at)
    block = struct.pack("<III", at, n, 12) + b"".join(struct.pack("<I", o) for o in offsets)
    block += b"".join(records)
    assert len(block) == at
    return b"ListIO\0\0" + struct.pack("<HHHI", 2, 0, value, len(block)) + block


def name_field(name):
    raw = name.encode("ascii")[:31]
    return raw + b"\0" * (32 - len(raw))


def colour(model, comps, palette=5):
    return struct.pack("<HHi4B", model, palette, 0, *comps)


def part(kind, angle, stops, steps=0, blend=0, stop_count=None, screen_angle=0):
    """A current fountain part: kind, pad, 16-byte screen, edge pad, pad, angle, centre
    x and y, steps, blend, mid-point switch, mid-point, stop count, pad, 16-byte stops."""
    count = len(stops) if stop_count is None else stop_count
    screen = struct.pack("<hHIihH", 1, 0, 0, screen_angle, 60, 0)
    head = struct.pack("<HH", kind, 0) + screen
    head += struct.pack("<hHiiiHHHHHH", 10, 0, angle, 5, -5, steps, blend, 0, 50, count, 0)
    assert len(head) == 48
    body = b"".join(colour(*c) + struct.pack("<HH", pos, 0) for c, pos in stops)
    return head + body


def ramp(n):
    """n stops of RGB (i, 255 - i, 7) spread from 0 to 100."""
    return [((5, (i % 256, 255 - i % 256, 7, 0)), round(100 * i / (n - 1))) for i in range(n)]


def legacy_head(kind, angle10, screen_angle10, count, steps=0, blend=0):
    screen = struct.pack("<hhhhH", 1, 0, screen_angle10, 53, 0)
    return struct.pack("<h", kind) + screen + struct.pack("<hhhhHHH", 20, angle10, 10, -10, steps, blend, count)


def write(folder):
    os.makedirs(folder, exist_ok=True)
    v3 = [
        name_field("Sunset") + part(1, 30000000, ramp(3)),
        name_field("Bad count") + part(1, 0, ramp(2), stop_count=150),
        name_field("Bad length") + part(1, 0, ramp(2)) + b"\0" * 4,
        name_field("Ocean") + part(2, -90000000, ramp(101)),
    ]
    old_stops = b"".join(colour(5, (10 * i, 20, 30, 0)) + struct.pack("<HH", 50 * i, 0) for i in range(3))
    v2 = [
        name_field("Old") + legacy_head(2, 450, 300, 3) + old_stops,
        name_field("Short") + legacy_head(1, 0, 0, 5) + old_stops[:32],
    ]
    # Older colours: kind (0 black, 1 CMYK, 2 tinted CMYK), ink, tint, CMYK, black, pad.
    v1_stops = [
        (struct.pack("<hhh4BBB", 1, -1, 100, 10, 20, 30, 40, 0, 0), 0),
        (struct.pack("<hhh4BBB", 2, -1, 50, 100, 50, 0, 0, 0, 0), 40),
        (struct.pack("<hhh4BBB", 0, -1, 100, 0, 0, 0, 0, 80, 0), 100),
    ]
    v1 = [name_field("Legacy") + legacy_head(4, -1200, 0, 3) +
          b"".join(c + struct.pack("<H", pos) for c, pos in v1_stops)]
    # Older inks by index: 1 is catalogue ink 11, 2 is ink 123 (in no catalogue of the
    # tests), 0 is the blank ink.
    v1_inks = [
        (struct.pack("<hhh4BBB", 0, 1, 60, 0, 0, 0, 0, 0, 0), 0),
        (struct.pack("<hhh4BBB", 0, 2, 100, 0, 0, 0, 0, 0, 0), 50),
        (struct.pack("<hhh4BBB", 0, 0, 30, 0, 0, 0, 0, 0, 0), 100),
    ]
    v1ink = [name_field("Inks") + legacy_head(1, 0, 0, 3) +
             b"".join(c + struct.pack("<H", pos) for c, pos in v1_inks)]
    big = [name_field("Big %02d" % i) + part(1, i * 1000000, ramp(101)) for i in range(45)]
    files = {"v3.ffp": (v3, 3), "v2.ffp": (v2, 2), "v1.ffp": (v1, 1), "v1ink.ffp": (v1ink, 1),
             "big.ffp": (big, 3), "other.ffp": (v3, 7)}
    for name, (records, value) in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(list_file(records, value))


def read_list_file(path):
    data = open(path, "rb").read()
    assert data[:8] == b"ListIO\0\0", "signature"
    version, zero, value, length = struct.unpack_from("<HHHI", data, 8)
    assert version == 2 and zero == 0, "list file form"
    block = data[18:]
    assert len(block) == length, "block length %d against %d" % (len(block), length)
    size, count, index = struct.unpack_from("<III", block, 0)
    assert size == length and index == 12
    offsets = struct.unpack_from("<%dI" % (count + 1), block, index)
    assert offsets[-1] == size and list(offsets) == sorted(offsets)
    return value, [block[offsets[i]:offsets[i + 1]] for i in range(count)]


def check(folder):
    value, records = read_list_file(os.path.join(folder, "TESSIVAN.FFP"))
    assert value == 3, "saved as version %d" % value
    got = []
    for r in records:
        name = r[:32].split(b"\0")[0].decode("ascii")
        kind, = struct.unpack_from("<H", r, 32)
        angle, = struct.unpack_from("<i", r, 32 + 24)
        stops, = struct.unpack_from("<H", r, 32 + 44)
        assert len(r) == 32 + 16 * (stops + 3), "%s: %d bytes for %d stops" % (name, len(r), stops)
        comps = struct.unpack_from("<4B", r, 32 + 48 + 8)
        got.append("%s|%d|%d|%d|%d,%d,%d,%d" % ((name, stops, kind, angle) + comps))
    want = [line.strip() for line in open(os.path.join(folder, "expect.txt")) if line.strip()]
    if got != want:
        print("decoded:\n  " + "\n  ".join(got) + "\nexpected:\n  " + "\n  ".join(want))
        return 1
    print("%d presets agree" % len(got))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("write", "check"):
        sys.exit("usage: ffpresets_check.py write|check DIR")
    if sys.argv[1] == "write":
        write(sys.argv[2])
        sys.exit(0)
    sys.exit(check(sys.argv[2]))
