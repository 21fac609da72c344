#!/usr/bin/env python3
"""The two-colour pattern library file, written and read from its layout alone.

write DIR: fixtures for patlib_test: damaged.bpt, count250.bpt, mutated/*.bpt with
           mutated/list.txt and mutated/expected.txt, mutated tiles indexes in
           tiles/*.ini with tiles/list.txt, and the default libraries of
           tools/make_fill_libraries.py in tool/.
check DIR: the libraries patlib_test kept in DIR/out (DIR/out/manifest.txt names the
           patterns each must hold, in order) and its list of what loaded from the
           mutated files, compared with this reader's.

File: uint16 count (200 and more read as 200), 200 uint32 entry offsets, entries from
byte 802. Entry: BITMAPINFOHEADER (40, 1 <= w, h <= 256, 1 plane, 1 bit, compression 0,
no colour counts), two RGBQUADs, h rows of ((w + 15) // 16) * 2 bytes.
"""

import os
import random
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "make_fill_libraries.py")
MAX = 200
ENTRIES_AT = 802
SIZES = [(33, 5), (8, 8), (1, 1), (256, 256), (16, 3), (17, 2), (64, 64), (31, 7)]
# The suite reads the seeded start of these; scripts/long-tests.sh writes and reads all.
LONG = os.environ.get("NORVA_LONG_TESTS") == "1"
MUTATED_LIBRARIES = 100000 if LONG else 1000  # read under the heap checks: patlib_test
MUTATED_INDEXES = 100000 if LONG else 1000  # patlib_tiles_test


def row_bytes(w):
    return (w + 15) // 16 * 2


def pattern(k):
    """Pattern k of the tests, as patlib_test builds it."""
    w, h = SIZES[k % 8]
    n = row_bytes(w) * h
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 1, 0, n, 1000 + k, 0, 0, 0)
    return header + bytes([0, 0, 0, 0, 255, 255, 255, 0]) + bytes((k * 37 + j * 11 + 5) & 0xFF for j in range(n))


def library(entries, count=None, offsets=None):
    at, table, body = ENTRIES_AT, [], b""
    for e in entries:
        table.append(at)
        body += e
        at += len(e)
    if offsets is not None:
        table = offsets
    table += [0] * (MAX - len(table))
    return struct.pack("<H", len(entries) if count is None else count) + struct.pack("<200I", *table) + body


def entry_size(d, off):
    """48 + b of a valid header at off, else 0 (nothing outside d is looked at)."""
    if off < ENTRIES_AT or off + 40 > len(d):
        return 0
    size, w, h, planes, bits, comp, _, _, _, used, important = struct.unpack_from("<IiiHHIIiiII", d, off)
    if size != 40 or not 1 <= w <= 256 or not 1 <= h <= 256 or planes != 1 or bits != 1 or comp != 0 \
            or used != 0 or important != 0:
        return 0
    return 48 + row_bytes(w) * h


def read(d):
    """(count, {index: entry bytes}) as the library reads a file."""
    if len(d) < 2:
        return 0, {}
    count = min(struct.unpack_from("<H", d)[0], MAX)
    found = {}
    for i in range(count):
        slot = 2 + 4 * i
        if slot + 4 > len(d):
            continue
        off = struct.unpack_from("<I", d, slot)[0]
        n = entry_size(d, off)
        if n and off + n <= len(d):
            found[i] = d[off:off + n]
    return count, found


def fnv(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def mutate(rng, base, entries_at):
    d = bytearray(base)
    kind = rng.randrange(7)
    if len(d) < ENTRIES_AT + 48:
        kind = rng.choice([0, 5])  # fields past a cut are not there to change
    if kind == 0 and d:
        for _ in range(rng.randint(1, 8)):
            d[rng.randrange(len(d))] = rng.randrange(256)
    elif kind == 1:
        struct.pack_into("<H", d, 0, rng.choice([0, 1, 5, 6, 7, 199, 200, 201, 250, 0xFFFF, rng.randrange(65536)]))
    elif kind == 2:
        value = rng.choice([0, 1, 801, 802, len(d) - 48, len(d) - 47, len(d) - 1, len(d), len(d) + 1,
                            0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFD0, rng.randrange(1 << 32)])
        struct.pack_into("<I", d, 2 + 4 * rng.randrange(8), value)
    elif kind == 3:
        at = rng.choice(entries_at)
        field, fmt, values = rng.choice([
            (0, "<I", [0, 12, 39, 41, 0xFFFFFFFF]), (4, "<i", [0, 1, 256, 257, -1, 0x7FFFFFFF, -0x80000000]),
            (8, "<i", [0, 1, 256, 257, -1, -256, 0x7FFFFFFF]), (12, "<H", [0, 2, 0xFFFF]),
            (14, "<H", [0, 2, 4, 8, 24, 32]), (16, "<I", [1, 2, 3]), (20, "<I", [0, 0xFFFFFFFF]),
            (32, "<I", [1, 2, 0xFFFFFFFF]), (36, "<I", [1, 0xFFFFFFFF])])
        if at + field + struct.calcsize(fmt) <= len(d):
            struct.pack_into(fmt, d, at + field, rng.choice(values))
    elif kind == 4 and d:
        del d[rng.randrange(len(d)):]
    elif kind == 5:
        d += bytes(rng.randrange(256) for _ in range(rng.randint(1, 64)))
    elif kind == 6:
        # Two entries made to overlap, and the count raised past the table's entries.
        # (An earlier damage may have left the first offset near the top: it wraps as a u32.)
        struct.pack_into("<I", d, 6, (struct.unpack_from("<I", d, 2)[0] + rng.randint(1, 60)) & 0xFFFFFFFF)
        struct.pack_into("<H", d, 0, rng.randint(6, 12))
    if rng.random() < 0.3:
        return mutate(rng, bytes(d), entries_at)
    return bytes(d)


def write_tiles(folder, rng):
    os.makedirs(folder, exist_ok=True)
    names = []
    counts = ["0", "3", "5", "-1", "-2147483648", "2147483647", "4294967295", "99999999999", "abc", "5x", " 7", ""]
    values = ["a.bmp", "b.bmp", "missing.bmp", "", "C:", "C:\\", "x:", ":", "\\\\server\\share\\t.bmp",
              "z" * 300, "c.bmp", "..\\..\\a.bmp", "a.bmp;b.bmp"]
    for n in range(MUTATED_INDEXES):
        lines = ["[Tiles]"]
        if rng.random() < 0.9:
            lines.append("nTiles=" + rng.choice(counts))
        if rng.random() < 0.7:
            lines.append("defaultTile=" + rng.choice(counts))
        for k in rng.sample(range(-2, 9), rng.randint(0, 8)):
            lines.append("%d=%s" % (k, rng.choice(values)))
        if rng.random() < 0.2:
            lines.append("[Other]\r\n3=a.bmp")
        if rng.random() < 0.1:
            lines.append("nTiles=4")  # a second value for the same key
        name = "%04d.ini" % n
        with open(os.path.join(folder, name), "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        names.append(name)
    with open(os.path.join(folder, "list.txt"), "w") as f:
        f.write("\n".join(names) + "\n")


def write(folder):
    os.makedirs(folder, exist_ok=True)
    good = [pattern(0), pattern(1), pattern(2), pattern(3)]
    # Slot 1 has two planes, slot 2 points past the end of the file.
    lib = bytearray(library(good))
    off1 = struct.unpack_from("<I", lib, 6)[0]
    struct.pack_into("<H", lib, off1 + 12, 2)
    struct.pack_into("<I", lib, 10, len(lib) + 100)
    with open(os.path.join(folder, "damaged.bpt"), "wb") as f:
        f.write(lib)
    with open(os.path.join(folder, "count250.bpt"), "wb") as f:
        f.write(library([pattern(k) for k in range(MAX)], count=250))

    rng = random.Random(20261214)
    mutated = os.path.join(folder, "mutated")
    os.makedirs(mutated, exist_ok=True)
    ks = [0, 1, 2, 4, 5, 7]
    base = library([pattern(k) for k in ks])
    starts = list(struct.unpack_from("<%dI" % len(ks), base, 2))
    names = []
    for n in range(MUTATED_LIBRARIES):
        name = "%04d.bpt" % n
        with open(os.path.join(mutated, name), "wb") as f:
            f.write(mutate(rng, base, starts))
        names.append(name)
    with open(os.path.join(mutated, "list.txt"), "w") as f:
        f.write("\n".join(names) + "\n")
    write_tiles(os.path.join(folder, "tiles"), rng)
    return subprocess.call([sys.executable, TOOL, os.path.join(folder, "tool"), "--replace"])


def check_written(path, ks):
    """The file holds exactly patterns ks, compacted from byte 802, table zero after."""
    d = open(path, "rb").read()
    problems = []
    count = struct.unpack_from("<H", d)[0]
    table = struct.unpack_from("<200I", d, 2)
    if count != len(ks):
        problems.append("count %d, expected %d" % (count, len(ks)))
    if any(table[len(ks):]):
        problems.append("offsets past the count are not 0")
    at = ENTRIES_AT
    for i, k in enumerate(ks):
        if table[i] != at:
            problems.append("entry %d at %d, expected %d" % (i, table[i], at))
        n = entry_size(d, table[i])
        want = pattern(k)
        w, h = SIZES[k % 8]
        if w == 33 and n != 48 + 6 * h:
            problems.append("width 33 must give 6-byte rows")
        if n != len(want) or d[table[i]:table[i] + n] != want:
            problems.append("entry %d is not pattern %d" % (i, k))
        at += len(want)
    if len(d) != at:
        problems.append("file has %d bytes, entries end at %d" % (len(d), at))
    return problems


def check(folder):
    out = os.path.join(folder, "out")
    failures = 0
    manifest = os.path.join(out, "manifest.txt")
    seen = 0
    for line in open(manifest):
        parts = line.split()
        if not parts:
            continue
        seen += 1
        problems = check_written(os.path.join(out, parts[0]), [int(k) for k in parts[1:]])
        for p in problems:
            print("%s: %s" % (parts[0], p))
        failures += bool(problems)
    if seen < 6:
        print("manifest lists %d libraries" % seen)
        failures += 1
    mutated = os.path.join(folder, "fixtures", "mutated")
    lines = open(os.path.join(out, "mutated.txt")).read().splitlines()
    names = open(os.path.join(mutated, "list.txt")).read().split()
    # The suite's test reads the list's start, the long run all of it (it counts them).
    read_names = [line.split()[0] for line in lines if line.split()]
    if not read_names or read_names != names[:len(read_names)]:
        print("mutated: %d results, not the start of the %d files in order" % (len(lines), len(names)))
        failures += 1
    for line in lines:
        parts = line.split()
        count, found = read(open(os.path.join(mutated, parts[0]), "rb").read())
        want = [str(count)] + ["%d:%d:%d" % (i, len(e), fnv(e)) for i, e in sorted(found.items())]
        if parts[1:] != want:
            print("%s: library read %s, expected %s" % (parts[0], " ".join(parts[1:]), " ".join(want)))
            failures += 1
    tool = os.path.join(folder, "fixtures", "tool")
    count, found = read(open(os.path.join(tool, "TESSIVAN.BPT"), "rb").read())
    if count == 0 or len(found) != count:
        print("default library: %d of %d patterns read" % (len(found), count))
        failures += 1
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    mode, folder = sys.argv[1], sys.argv[2]
    sys.exit({"write": write, "check": check}[mode](folder))
