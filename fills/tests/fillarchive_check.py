#!/usr/bin/env python3
"""Archive forms of the shared fill and outline objects, their handles and the undo
history, read and written from the byte layouts (fill, outline and arrowhead records,
the shared objects' archive tables) on top of the class library's archive reader.

    fillarchive_check.py write DIR      write DIR/shared.arc: four fill handles, three of
                                        them sharing one stored uniform fill, and an
                                        outline handle of width 777
    fillarchive_check.py check FILE     decode the fills archive the C++ test wrote
    fillarchive_check.py history FILE   decode the stored undo history

Exit status 0 when everything matches, 1 with a message otherwise.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "classlib", "tests"))
from archive_reader import ArchiveError, Obj, Reader, Writer  # noqa: E402

PIECE = 0x4FFF
ALLOC = {0: 4, 1: 32, 2: 1668, 6: 18, 7: 64, 8: 64, 9: 48, 10: 48, 11: 252}


def used_size(record):
    rtype = struct.unpack_from("<H", record)[0]
    if rtype == 2:
        stops = struct.unpack_from("<H", record, 48)[0]
        if not 1 <= stops <= 101:
            raise ArchiveError("%d fountain stops" % stops)
        return 52 + 16 * stops
    return ALLOC.get(rtype, 4)


def arrowhead_sound(block):
    if len(block) < 20:
        return False
    n, offset = struct.unpack_from("<HH", block, 4)
    return n >= 1 and offset in (n + 6, n + 7) and len(block) == 9 * n + 11


def read_fill(r):
    rtype, length, value = r.u32(), r.u32(), r.u32()
    f = {"type": rtype, "length": length, "value": value, "record": b"", "extra": None}
    if length == 0:
        return f
    record = r.take(length)
    f["record"] = record
    if struct.unpack_from("<H", record)[0] != rtype:
        raise ArchiveError("stored type %d, record says %d" % (rtype, struct.unpack_from("<H", record)[0]))
    if length != used_size(record):
        raise ArchiveError("type %d: length %d, used size %d" % (rtype, length, used_size(record)))
    if rtype in (7, 8) and struct.unpack_from("<I", record, 4)[0] != 0:
        f["extra"] = r.take(r.u32())
    elif rtype == 9:
        f["extra"] = r.take(r.u32())
    elif rtype == 10 and struct.unpack_from("<I", record, 44)[0] != 0:
        f["extra"] = r.take(r.u32())
    elif rtype == 11:
        f["extra"] = r.u32()
    return f


def read_outline(r):
    record = r.take(136)
    o = {"record": record, "arrows": []}
    for at in (124, 128):
        if struct.unpack_from("<I", record, at)[0] != 0:
            block = r.take(r.u32())
            if not arrowhead_sound(block):
                raise ArchiveError("arrowhead block of %d bytes is not sound" % len(block))
            o["arrows"].append(block)
    return o


LAYOUTS = {
    "WRefCountFill": read_fill,
    "WRefCountOutline": read_outline,
    "WFillHandle": lambda r: {"shared": r.obj()},
    "WOutlineHandle": lambda r: {"shared": r.obj()},
}


def expect(what, got, want):
    if got != want:
        raise ArchiveError("%s: %r, expected %r" % (what, got, want))


def dib_pixels(dib):
    size, width, height, planes, bits = struct.unpack_from("<IiiHH", dib)
    expect("DIB header size", size, 40)
    expect("DIB planes and bits", (planes, bits), (1, 24))
    stride = (width * 3 + 3) // 4 * 4
    expect("DIB length", len(dib), 40 + stride * height)
    return {(x, y): tuple(dib[40 + y * stride + 3 * x: 43 + y * stride + 3 * x])
            for y in range(height) for x in range(width)}, width, height


TILED = ((7, "colour bitmap"), (8, "vector"), (9, "texture"))


def check(path):
    data = open(path, "rb").read()
    r = Reader(data, LAYOUTS)
    fills = [r.obj() for _ in range(10)]
    outline = r.obj()
    expect("bytes left over", len(data) - r.pos, 0)
    expect("classes", r.classes, [("WRefCountFill", 1), ("WRefCountOutline", 1)])
    want = [(0, 4, 11), (1, 32, 12), (2, 84, 13), (2, 1668, 13), (6, 18, 14), (7, 64, 15), (8, 64, 15),
            (9, 48, 16), (10, 48, 17), (11, 252, 18)]
    for i, (o, w) in enumerate(zip(fills, want)):
        expect("fill %d class" % i, o.cls, "WRefCountFill")
        f = o.fields
        expect("fill %d type, length, value" % i, (f["type"], f["length"], f["value"]), w)
    uniform = fills[1].fields["record"]
    expect("uniform colour", struct.unpack_from("<HHi4B", uniform, 4), (5, 5, 0, 1, 2, 3, 0))
    expect("uniform screen switch", struct.unpack_from("<I", uniform, 20)[0], 1)
    for i, stops in ((2, 2), (3, 101)):
        rec = fills[i].fields["record"]
        expect("fountain %d stop count" % i, struct.unpack_from("<H", rec, 48)[0], stops)
        last = 52 + 16 * (stops - 1)
        expect("fountain %d last stop" % i, (rec[last + 8], struct.unpack_from("<H", rec, last + 12)[0]),
               (stops - 1, 100))
    ps = fills[4].fields["record"]
    expect("PostScript parameters", struct.unpack_from("<Hh5h", ps, 4), (0, 3, -5, 0, 300, 0, 0))
    for i, rtype in ((5, 7), (6, 8)):
        pattern = fills[i].fields["extra"]
        expect("pattern %d size" % i, len(pattern), 0x5123)
        expect("pattern %d bytes" % i, pattern, bytes((k * rtype + 3) & 255 for k in range(0x5123)))
        expect("pattern %d first x offset" % i, struct.unpack_from("<h", fills[i].fields["record"], 16)[0], 25)
    pixels, width, height = dib_pixels(fills[7].fields["extra"])
    expect("tile size", (width, height), (5, 3))
    for (x, y), bgr in pixels.items():
        expect("tile pixel %d,%d" % (x, y), bgr, ((x * y * 13) & 255, (70 * y + 5) & 255, (40 * x + 10) & 255))
    vector = fills[8].fields
    expect("vector extra word", struct.unpack_from("<H", vector["record"], 2)[0], 0x1234)
    expect("vector picture", vector["extra"], bytes((k * 7) & 255 for k in range(3000)))
    texture = fills[9].fields
    expect("texture extra", texture["extra"], 0)
    expect("texture library name", texture["record"][56:64], b"Samples\0")
    expect("texture resolution", struct.unpack_from("<H", texture["record"], 52)[0], 150)
    expect("texture padding", texture["record"][250:252], b"\0\0")
    o = outline.fields
    expect("outline kind, width", struct.unpack_from("<H6xi", o["record"]), (0x26, 762))
    expect("arrowhead points", [struct.unpack_from("<H", a, 4)[0] for a in o["arrows"]], [3, 4])
    # A handle field says whether its block follows (1) or not (0); the handle itself
    # belongs to the writer's process. The tile data is rebuilt by the reader, and a
    # texture's picture drawn anew from its description.
    fields = [("pattern %d" % i, fills[i].fields["record"], 4, 1) for i in (5, 6)]
    fields += [("%s tile data" % name, fills[i].fields["record"], 4, 0) for i, name in TILED]
    fields += [("%s picture" % name, fills[i].fields["record"], 44, int(name != "texture")) for i, name in TILED]
    fields += [("outline arrowhead at %d" % at, o["record"], at, 1) for at in (124, 128)]
    for what, record, at, want in fields:
        expect(what, struct.unpack_from("<I", record, at)[0], want)
    print("%s: %d objects OK" % (path, len(r.objects)))


def write_shared(directory):
    record = struct.pack("<HHHHi4B", 1, 0, 5, 5, 0, 10, 20, 30, 0) + bytes(16)
    other = struct.pack("<HHHHi4B", 1, 0, 5, 5, 0, 99, 20, 30, 0) + bytes(16)
    outline = bytearray(136)
    struct.pack_into("<HHHH", outline, 0, 2, 0, 0, 0)
    struct.pack_into("<ih", outline, 8, 777, 100)
    struct.pack_into("<dddddd", outline, 24, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0)

    def write_fill(w, o):
        w.u32(1)
        w.u32(len(o.fields["record"]))
        w.u32(0)
        w.out += o.fields["record"]

    def write_outline(w, o):
        w.out += o.fields["record"]

    writers = {
        "WFillHandle": lambda w, o: w.obj(o.fields["shared"]),
        "WOutlineHandle": lambda w, o: w.obj(o.fields["shared"]),
        "WRefCountFill": write_fill,
        "WRefCountOutline": write_outline,
    }
    shared = Obj("WRefCountFill", 1, record=record)
    handles = [Obj("WFillHandle", 1, shared=shared) for _ in range(3)]
    handles.append(Obj("WFillHandle", 1, shared=Obj("WRefCountFill", 1, record=other)))
    w = Writer(writers)
    for h in handles:
        w.obj(h)
    w.obj(Obj("WOutlineHandle", 1, shared=Obj("WRefCountOutline", 1, record=bytes(outline))))
    data = bytes(w.out)
    # What was written decodes as intended before anything is kept.
    r = Reader(data, LAYOUTS)
    back = [r.obj() for _ in range(4)]
    expect("shared fill", [b.fields["shared"] is back[0].fields["shared"] for b in back], [True, True, True, False])
    r.obj()
    expect("bytes left over", len(data) - r.pos, 0)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "shared.arc"), "wb") as f:
        f.write(data)
    print("wrote %d bytes" % len(data))


def read_step(r):
    return {"id": r.i32(), "locked": r.i32()}


def check_history(path):
    data = open(path, "rb").read()

    def read_list(r):
        limit = r.i32()
        count = r.u16()
        return {"limit": limit, "steps": [r.obj() for _ in range(count)]}

    r = Reader(data, {"WTransactionList": read_list, "WTransaction": read_step})
    h = r.obj()
    expect("bytes left over", len(data) - r.pos, 0)
    # The list's class is versionable: the stored schema is the number without the flag.
    expect("classes", r.classes, [("WTransactionList", 1), ("WTransaction", 0xFFFF)])
    expect("limit", h.fields["limit"], 4)
    expect("steps", [(s.fields["id"], s.fields["locked"]) for s in h.fields["steps"]], [(62517, 0), (62518, 1)])
    print("%s: history OK" % path)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("write", "check", "history"):
        sys.stderr.write(__doc__)
        return 2
    try:
        if argv[1] == "write":
            write_shared(argv[2])
        elif argv[1] == "check":
            check(argv[2])
        else:
            check_history(argv[2])
    except (ArchiveError, OSError, struct.error) as e:
        print("%s: %s" % (argv[2], e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
