#!/usr/bin/env python3
"""Reader and writer of the class library's archive format, written from the layout
documented in classlib/clsarchive.h and nothing else (standard library only). It also
decodes what the text engine writes into an archive (text objects and the style block
after them, handles as object references), written from the engine's stream layout
and the record-list and keyed-list block layouts, not from the C++ code.

It checks the bytes that the C++ archive writes:

    archive_reader.py golden OUT        write the small sample archive (the golden file
                                        that the C++ test compares its output with)
    archive_reader.py check-small FILE  decode FILE as the small sample and compare it
                                        with the expected object graph
    archive_reader.py check-big FILE    decode FILE as the big-index sample

Exit status 0 when everything matches, 1 with a message otherwise.
"""

import struct
import sys


class ArchiveError(Exception):
    pass


class Obj:
    """An object of the archive: its class name, the schema stored with its class and
    its fields in order."""

    def __init__(self, cls, schema, **fields):
        self.cls = cls
        self.schema = schema
        self.fields = dict(fields)
        # Set by the reader: where the object's record began, and how often the archive
        # names it (1 for the record itself, one more for every back reference).
        self.offset = None
        self.met = 0

    def __repr__(self):
        return "<%s schema %d %s>" % (self.cls, self.schema, sorted(self.fields))


# ---------------------------------------------------------------- reading


class Reader:
    def __init__(self, data, layouts):
        self.data = data
        self.pos = 0
        self.layouts = layouts  # class name -> function(reader) -> dict of fields
        self.classes = []  # (name, schema), numbered from 1
        self.objects = []  # numbered from 1

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ArchiveError("read past the end at offset %d (%d bytes wanted)" % (self.pos, n))
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def f64(self):
        return struct.unpack("<d", self.take(8))[0]

    def string(self):
        n = self.u8()
        if n == 0xFF:
            n = self.u16()
            if n == 0xFFFE:
                raise ArchiveError("reserved string length 0xFFFE")
            if n == 0xFFFF:
                n = self.u32()
        return self.take(n).decode("latin-1")

    def count(self):
        n = self.u16()
        if n == 0xFFFF:
            n = self.u32()
        return n

    def class_part(self, tag):
        if tag == 0x8000:
            schema = self.u16()
            length = self.u16()
            if not 1 <= length <= 255:
                raise ArchiveError("class name length %d" % length)
            name = self.take(length).decode("ascii")
            self.classes.append((name, schema))
            return name, schema
        number = self.u32() if tag == 0xFFFF else tag - 0x8000
        if not 1 <= number <= len(self.classes):
            raise ArchiveError("class number %d of %d" % (number, len(self.classes)))
        return self.classes[number - 1]

    def obj(self):
        tag = self.u16()
        if tag == 0:
            return None
        if tag < 0x8000:
            number = self.u32() if tag == 0x7FFF else tag
            if not 1 <= number <= len(self.objects):
                raise ArchiveError("object number %d of %d" % (number, len(self.objects)))
            o = self.objects[number - 1]
            o.met += 1
            return o
        start = self.pos - 2
        name, schema = self.class_part(tag)
        if name not in self.layouts:
            raise ArchiveError("unknown class %r" % name)
        o = Obj(name, schema)
        o.offset = start
        o.met = 1
        self.objects.append(o)  # numbered before its data: cycles refer back to it
        o.fields = self.layouts[name](self)
        return o


def read_records(r, layout, count):
    """`count` fixed-size records of struct `layout` (little-endian), refused before
    anything is read when they would pass the end of the data."""
    size = struct.calcsize("<" + layout)
    if count < 0 or count * size > len(r.data) - r.pos:
        raise ArchiveError("%d records of %d bytes at offset %d pass the end" % (count, size, r.pos))
    return [struct.unpack("<" + layout, r.take(size)) for _ in range(count)]


# ---------------------------------------------------------------- text objects in archives
#
# The text engine writes its text objects and, after the last of them, the block of the
# styles they use into its owner's archive through a stream callback: raw bytes as they
# lie in memory (little-endian), and each fill or outline handle of a character attribute
# or a style as an object reference of the archive (a WFillHandle or WOutlineHandle
# object). The readers below follow the engine's full layout; the handle objects are
# read with the Reader's layouts.

ATTR_FILL = 0x10
ATTR_OUTLINE = 0x20
MAX_ATTRS = 4096  # the cells' 12-bit attribute index
STYLE_FILL, STYLE_OUTLINE, STYLE_BULLET = 205, 210, 245


def _flag32(v):
    # The kind bits and the free-text flag are written as 0 or -1.
    if v not in (0, -1):
        raise ArchiveError("flag word %d is neither 0 nor -1" % v)
    return v == -1


def _count(r, what, size):
    n = r.i32()
    if n < 0 or n * size > len(r.data) - r.pos:
        raise ArchiveError("%s count %d at offset %d passes the end" % (what, n, r.pos - 4))
    return n


def read_text_paragraph(r):
    p = {"style": r.i32(), "attrs": [], "cells": [], "placements": None}
    n = _count(r, "attribute", 60)
    if n > MAX_ATTRS:
        raise ArchiveError("%d attribute entries" % n)
    for _ in range(n):
        raw = r.take(60)
        flags = struct.unpack_from("<I", raw, 0)[0]
        use = struct.unpack_from("<h", raw, 56)[0]
        entry = {"flags": flags, "use": use, "raw": raw, "fill": None, "outline": None}
        if flags & (ATTR_FILL | ATTR_OUTLINE) and use <= 0:
            # The writer tidies the table first: a free entry is all zero.
            raise ArchiveError("free attribute entry with handle bits 0x%x" % flags)
        if flags & ATTR_FILL:
            entry["fill"] = r.obj()
        if flags & ATTR_OUTLINE:
            entry["outline"] = r.obj()
        p["attrs"].append(entry)
    for advance, code, high, flags in read_records(r, "iHHI", _count(r, "cell", 12)):
        attr = (flags >> 16) & 0xFFF
        if attr >= n:
            raise ArchiveError("cell names attribute entry %d of %d" % (attr, n))
        p["cells"].append({"advance": advance, "code": code, "high": high, "kind": flags & 15, "attr": attr})
    shaping = r.i32()
    if shaping not in (0, 1):
        raise ArchiveError("shaping flag %d" % shaping)
    if shaping:
        p["placements"] = read_records(r, "6i", len(p["cells"]))
    return p


def read_text_object(r):
    """A text object in the engine's full layout."""
    t = {"free": _flag32(r.i32()), "bits": [_flag32(r.i32()) for _ in range(3)]}
    extra = r.i32()
    t["extra"] = r.take(max(extra, 0))
    t["values"] = (r.i32(), r.i32())
    path = r.i32()
    if path not in (0, 1):
        raise ArchiveError("path flag %d" % path)
    t["path"] = list(struct.unpack("<8i", r.take(32))) if path else None
    t["frames"] = []
    for _ in range(_count(r, "frame", 52 if t["free"] else 60)):
        frame = {"id": r.i32(), "matrix": [r.f64() for _ in range(6)], "columns": None}
        if not t["free"]:
            frame["columns"] = (r.i32(), r.i32())
        t["frames"].append(frame)
    t["paragraphs"] = [read_text_paragraph(r) for _ in range(_count(r, "paragraph", 16))]
    return t


def text_of(t):
    """The characters of a decoded text object, paragraphs joined by carriage returns."""
    return "\r".join("".join(chr(c["code"]) for c in p["cells"] if c["kind"] == 0) for p in t["paragraphs"])


def read_rec_list_block(block):
    """The records of a record-list block: total size, count N, index offset 12, N + 1
    offsets, the packed records."""
    if len(block) < 16:
        raise ArchiveError("record list of %d bytes" % len(block))
    total, n, index = struct.unpack_from("<Iii", block, 0)
    if total != len(block) or index != 12 or n < 0 or 12 + 4 * (n + 1) > total:
        raise ArchiveError("record list header %d, %d, %d in %d bytes" % (total, n, index, len(block)))
    offsets = struct.unpack_from("<%dI" % (n + 1), block, 12)
    if offsets[0] < 12 + 4 * (n + 1) or offsets[-1] > total or list(offsets) != sorted(offsets):
        raise ArchiveError("record list offsets %r" % (offsets,))
    return [block[offsets[i]:offsets[i + 1]] for i in range(n)]


def read_key_list_block(block):
    """A keyed-list block as {key: record}: total size, count N, index offset 16 + H,
    key-array offset, the header area of H bytes, N + 1 offsets, the keys (the key of
    record i at key-array offset + 4 (N - 1 - i)), the records in descending key order."""
    if len(block) < 20:
        raise ArchiveError("keyed list of %d bytes" % len(block))
    total, n, index, keys_at = struct.unpack_from("<Iiii", block, 0)
    if total != len(block) or n < 0 or index < 16 or keys_at != index + 4 * (n + 1) or keys_at + 4 * n > total:
        raise ArchiveError("keyed list header %d, %d, %d, %d in %d bytes" % (total, n, index, keys_at, len(block)))
    offsets = struct.unpack_from("<%dI" % (n + 1), block, index)
    keys = struct.unpack_from("<%dI" % n, block, keys_at)
    if offsets[0] < keys_at + 4 * n or offsets[-1] > total or list(offsets) != sorted(offsets):
        raise ArchiveError("keyed list offsets %r" % (offsets,))
    if list(keys) != sorted(set(keys)):
        raise ArchiveError("keys %r not ascending and distinct" % (keys,))
    return {keys[n - 1 - i]: block[offsets[i]:offsets[i + 1]] for i in range(n)}


def read_text_styles(r):
    """The style block after the last text object: the font list, the three default
    style numbers and the style entries, each followed by the handles it announces."""
    size = r.i32()
    if size <= 0:
        raise ArchiveError("font list size %d" % size)
    fonts = []
    for rec in read_rec_list_block(r.take(size)):
        if len(rec) != 52:
            raise ArchiveError("font record of %d bytes" % len(rec))
        face, style = struct.unpack_from("<iI", rec, 0)
        name = rec[18:52].split(b"\0", 1)[0].decode("latin-1")
        fonts.append({"face": face, "style": style, "panose": bytes(rec[8:18]), "name": name})
    out = {"fonts": fonts, "defaults": [r.i32() for _ in range(3)], "styles": []}
    for _ in range(_count(r, "style", 28)):
        number, parent, kind, reserved, keep, built_in = (r.i32() for _ in range(6))
        size = r.i32()
        if size < 0:
            raise ArchiveError("style list size %d" % size)
        groups = read_key_list_block(r.take(size))
        style = {"number": number, "parent": parent, "kind": kind, "reserved": reserved, "keep": keep,
                 "built_in": built_in, "groups": groups, "fill": None, "outline": None,
                 "bullet_fill": None, "bullet_outline": None, "slots": {}}
        # Each handle slot as stored: 1 when the handle follows, 0 when none does (older
        # writers stored the handle's address: any other value also announces one).
        for key, name in ((STYLE_FILL, "fill"), (STYLE_OUTLINE, "outline")):
            if len(groups.get(key, b"")) == 4:
                style["slots"][name] = struct.unpack_from("<I", groups[key])[0]
        if STYLE_FILL in groups:
            style["fill"] = r.obj()
        if STYLE_OUTLINE in groups:
            style["outline"] = r.obj()
        bullet = groups.get(STYLE_BULLET)
        if bullet is not None:
            if len(bullet) != 68:
                raise ArchiveError("bullet group of %d bytes" % len(bullet))
            flags = struct.unpack_from("<i", bullet, 0)[0]
            fill_slot, outline_slot = struct.unpack_from("<II", bullet, 56)  # 0 none
            style["slots"]["bullet_fill"], style["slots"]["bullet_outline"] = fill_slot, outline_slot
            if flags & 1 and fill_slot:
                style["bullet_fill"] = r.obj()
            if flags & 1 and outline_slot:
                style["bullet_outline"] = r.obj()
        out["styles"].append(style)
    return out


def read_item(r):
    return {"name": r.string(), "value": r.i32(), "first": r.obj(), "second": r.obj()}


def read_note(r):
    return {"text": r.string(), "flags": r.u16(), "scale": r.f64()}


LAYOUTS = {"CGoldenItem": read_item, "CGoldenNote": read_note}


# ---------------------------------------------------------------- writing


class Writer:
    def __init__(self, layouts):
        self.out = bytearray()
        self.layouts = layouts  # class name -> function(writer, obj)
        self.classes = {}
        self.objects = {}

    def u8(self, v):
        self.out += struct.pack("<B", v)

    def u16(self, v):
        self.out += struct.pack("<H", v)

    def u32(self, v):
        self.out += struct.pack("<I", v)

    def i32(self, v):
        self.out += struct.pack("<i", v)

    def f64(self, v):
        self.out += struct.pack("<d", v)

    def string(self, s):
        b = s.encode("latin-1")
        n = len(b)
        if n < 0xFF:
            self.u8(n)
        elif n < 0xFFFE:
            self.u8(0xFF)
            self.u16(n)
        else:
            self.u8(0xFF)
            self.u16(0xFFFF)
            self.u32(n)
        self.out += b

    def count(self, n):
        if n < 0xFFFF:
            self.u16(n)
        else:
            self.u16(0xFFFF)
            self.u32(n)

    def obj(self, o):
        if o is None:
            self.u16(0)
            return
        if id(o) in self.objects:
            n = self.objects[id(o)]
            if n <= 0x7FFE:
                self.u16(n)
            else:
                self.u16(0x7FFF)
                self.u32(n)
            return
        if o.cls in self.classes:
            c = self.classes[o.cls]
            if c <= 0x7FFE:
                self.u16(0x8000 + c)
            else:
                self.u16(0xFFFF)
                self.u32(c)
        else:
            name = o.cls.encode("ascii")
            self.u16(0x8000)
            self.u16(o.schema)
            self.u16(len(name))
            self.out += name
            self.classes[o.cls] = len(self.classes) + 1
        self.objects[id(o)] = len(self.objects) + 1
        self.layouts[o.cls](self, o)


def write_item(w, o):
    w.string(o.fields["name"])
    w.i32(o.fields["value"])
    w.obj(o.fields["first"])
    w.obj(o.fields["second"])


def write_note(w, o):
    w.string(o.fields["text"])
    w.u16(o.fields["flags"])
    w.f64(o.fields["scale"])


WRITERS = {"CGoldenItem": write_item, "CGoldenNote": write_note}


# ---------------------------------------------------------------- the samples

# The small sample: a root item whose first child refers back to it (a cycle) and a
# note with a 300-character text (the 0xFF + WORD length form); then, at the top
# level, a back-reference to the note, a string and two counts (short and escaped).
TEXT_300 = "N" * 300
TOP_STRING = "end"
TOP_COUNTS = (5, 70000)


def small_graph():
    root = Obj("CGoldenItem", 1, name="root", value=-2, first=None, second=None)
    leaf = Obj("CGoldenItem", 1, name="leaf", value=7, first=root, second=None)
    note = Obj("CGoldenNote", 3, text=TEXT_300, flags=0xBEEF, scale=0.5)
    root.fields["first"] = leaf
    root.fields["second"] = note
    return root, note


def write_small():
    root, note = small_graph()
    w = Writer(WRITERS)
    w.obj(root)
    w.obj(note)
    w.string(TOP_STRING)
    for n in TOP_COUNTS:
        w.count(n)
    return bytes(w.out)


def check_small(data):
    r = Reader(data, LAYOUTS)
    root = r.obj()
    note = r.obj()
    top = r.string()
    counts = (r.count(), r.count())
    if r.pos != len(data):
        raise ArchiveError("%d bytes left over" % (len(data) - r.pos))

    def expect(what, got, want):
        if got != want:
            raise ArchiveError("%s: %r, expected %r" % (what, got, want))

    expect("classes", r.classes, [("CGoldenItem", 1), ("CGoldenNote", 3)])
    expect("object count", len(r.objects), 3)
    expect("root class", root.cls, "CGoldenItem")
    expect("root name", root.fields["name"], "root")
    expect("root value", root.fields["value"], -2)
    leaf = root.fields["first"]
    expect("leaf name", leaf.fields["name"], "leaf")
    expect("leaf value", leaf.fields["value"], 7)
    expect("leaf refers back to the root", leaf.fields["first"] is root, True)
    expect("leaf second", leaf.fields["second"], None)
    expect("root second is the note", root.fields["second"] is note, True)
    expect("note text", note.fields["text"], TEXT_300)
    expect("note flags", note.fields["flags"], 0xBEEF)
    expect("note scale", note.fields["scale"], 0.5)
    expect("top string", top, TOP_STRING)
    expect("counts", counts, TOP_COUNTS)


# The big sample: a count n, n new items named "n<i>" with value i and no children,
# a count n again, then the n items as back-references in reverse order. With n above
# 0x7FFE the later numbers need the escaped form.
def check_big(data):
    r = Reader(data, LAYOUTS)
    n = r.count()
    items = [r.obj() for _ in range(n)]
    for i, o in enumerate(items):
        if o is None or o.cls != "CGoldenItem" or o.fields["name"] != "n%d" % i or o.fields["value"] != i:
            raise ArchiveError("item %d is %r" % (i, o))
    if r.count() != n:
        raise ArchiveError("second count differs")
    for i in reversed(range(n)):
        if r.obj() is not items[i]:
            raise ArchiveError("back-reference to item %d does not resolve to it" % i)
    if r.pos != len(data):
        raise ArchiveError("%d bytes left over" % (len(data) - r.pos))
    if n <= 0x7FFE:
        raise ArchiveError("only %d items: the escaped form is not exercised" % n)
    return n


def main(argv):
    if len(argv) != 3 or argv[1] not in ("golden", "check-small", "check-big"):
        sys.stderr.write(__doc__)
        return 2
    try:
        if argv[1] == "golden":
            data = write_small()
            check_small(data)  # the writer and the reader agree before anything is kept
            with open(argv[2], "wb") as f:
                f.write(data)
            print("wrote %d bytes to %s" % (len(data), argv[2]))
        else:
            with open(argv[2], "rb") as f:
                data = f.read()
            if argv[1] == "check-small":
                check_small(data)
                print("%s: small sample OK (%d bytes)" % (argv[2], len(data)))
            else:
                n = check_big(data)
                print("%s: big sample OK (%d items, %d bytes)" % (argv[2], n, len(data)))
    except (ArchiveError, OSError, UnicodeDecodeError) as e:
        print("%s: %s" % (argv[2], e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
