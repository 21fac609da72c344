"""The arrowhead library file from its layout tables, independent of the code under test.

write DIR: library files for arrfile_test to read (base.nah: three records of 4, 5 and 6
points; big.nah: a count word of 250 over 250 one-point records; damaged.nah: five
records, the second with no points and the fourth listed past the end of the file).
check DIR: the files arrfile_test wrote, decoded and compared with what the test did.
tool DIR: the default libraries of tools/make_outline_libraries.py written into DIR, their
records decoded here and their paths checked against the node-byte rules by the curve
library's independent checker; arrfile_test reads the same files (fixtures/tool).
"""
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "make_outline_libraries.py")


def record(k, n, inset=None, offset_extra=None, reserved=None):
    """Record k of the tests: inset 1000 (k + 1), points (1000 k + i, -500 i), points
    offset n + 6 for even k and n + 7 for odd k, reserved word 0x5A00 + k."""
    inset = 1000 * (k + 1) if inset is None else inset
    extra = (6 if k % 2 == 0 else 7) if offset_extra is None else offset_extra
    reserved = 0x5A00 + k if reserved is None else reserved
    nodes = bytes([0x00] + [0x40] * (n - 1))
    points = b"".join(struct.pack("<ii", 1000 * k + i, -500 * i) for i in range(n))
    body = struct.pack("<iHHH", inset, n, n + extra, reserved) + nodes
    body += b"\0" * (4 + n + extra - len(body))  # a gap byte when the points start at n + 7
    body += points
    size = 9 * n + 11
    return (body + b"\0" * size)[:size]


def library(records, count=None):
    count = len(records) if count is None else count
    out = bytearray(struct.pack("<h", count))
    at = 2 + 4 * len(records)
    offsets = []
    for r in records:
        offsets.append(at)
        at += len(r)
    out += b"".join(struct.pack("<I", o) for o in offsets)
    for r in records:
        out += r
    return bytes(out)


def read(path):
    data = open(path, "rb").read()
    count = struct.unpack_from("<h", data, 0)[0]
    offsets = list(struct.unpack_from("<%dI" % count, data, 2))
    recs = []
    for o in offsets:
        inset, n, poff, reserved = struct.unpack_from("<iHHH", data, o)
        assert n >= 1 and poff in (n + 6, n + 7), (path, o, n, poff)
        assert o + 9 * n + 11 <= len(data), (path, o, n, len(data))
        pts = [struct.unpack_from("<ii", data, o + 4 + poff + 8 * i) for i in range(n)]
        nodes = data[o + 10:o + 10 + n]
        recs.append((inset, n, poff, reserved, bytes(nodes), pts, data[o:o + 9 * n + 11]))
    return data, count, offsets, recs


def write(folder):
    os.makedirs(folder, exist_ok=True)
    open(os.path.join(folder, "base.nah"), "wb").write(library([record(0, 4), record(1, 5), record(2, 6)]))
    open(os.path.join(folder, "big.nah"), "wb").write(library([record(k, 1) for k in range(250)]))
    recs = [record(0, 3), record(1, 2), record(2, 4), record(3, 2), record(4, 5)]
    recs[1] = recs[1][:4] + struct.pack("<H", 0) + recs[1][6:]  # no points
    data = bytearray(library(recs))
    struct.pack_into("<I", data, 2 + 4 * 3, len(data) + 100)  # fourth listed past the end
    open(os.path.join(folder, "damaged.nah"), "wb").write(bytes(data))
    return subprocess.call([sys.executable, TOOL, os.path.join(folder, "tool"), "--replace"])


def tool(folder):
    sys.path.insert(0, os.path.join(HERE, "..", "..", "graphics", "curves", "tests", "fixtures"))
    import crvedit_check
    if subprocess.call([sys.executable, TOOL, folder, "--replace"]) != 0:
        return 1
    data, count, offsets, recs = read(os.path.join(folder, "ARROWHDS.NAH"))
    assert 0 < count <= 200 and offsets[0] == 2 + 4 * count, (count, offsets)
    for k, r in enumerate(recs):
        assert r[2] == r[1] + 6, (k, r[2])  # points right after the node bytes
        assert offsets[k] + len(r[6]) == (offsets[k + 1] if k + 1 < count else len(data)), k
        why = crvedit_check.structure(r[5], list(r[4]), False)
        assert why is None, (k, why, [hex(b) for b in r[4]])
    styles = 0
    for line in open(os.path.join(folder, "DASHSTYL.TXT"), "rb").read().decode("ascii").split("\n"):
        numbers = [int(t) for t in line[:80].split()]
        if numbers:
            assert 1 <= numbers[0] <= 10 and len(numbers) == 1 + numbers[0], line
            assert all(0 < v < 65536 for v in numbers[1:]), line
            styles += 1
    assert 0 < styles <= 40, styles
    print("default libraries: %d arrowheads, %d dash styles" % (count, styles))
    return 0


def check(folder):
    # Three records of 4, 5 and 6 points added to an absent file.
    data, count, offsets, recs = read(os.path.join(folder, "three.nah"))
    assert len(data) == 2 + 12 + (47 + 56 + 65), len(data)
    assert offsets == [14, 61, 117], offsets
    assert [r[6] for r in recs] == [record(0, 4), record(1, 5), record(2, 6)]
    # Entry 1 replaced by record 7 of 3 points: the records move up behind it.
    data, count, offsets, recs = read(os.path.join(folder, "replaced.nah"))
    assert [r[6] for r in recs] == [record(0, 4), record(7, 3), record(2, 6)]
    assert offsets == [14, 61, 61 + 38], offsets
    # Entry 0 deleted.
    data, count, offsets, recs = read(os.path.join(folder, "deleted.nah"))
    assert [r[6] for r in recs] == [record(7, 3), record(2, 6)] and offsets == [10, 48], offsets
    # The only entry deleted: the count word alone.
    assert open(os.path.join(folder, "empty.nah"), "rb").read() == struct.pack("<h", 0)
    # Two hundred records, the 201st refused.
    data, count, offsets, recs = read(os.path.join(folder, "full.nah"))
    assert count == 200 and [r[6] for r in recs] == [record(k, 1 + k % 5) for k in range(200)]
    # A caller's block longer than its record: only the record's 9n + 11 bytes are written.
    assert open(os.path.join(folder, "oversized.nah"), "rb").read() == library([record(3, 4)])
    print("arrowhead library files agree")
    return 0


if __name__ == "__main__":
    mode, folder = sys.argv[1], sys.argv[2]
    sys.exit({"write": write, "check": check, "tool": tool}[mode](folder))
