#!/usr/bin/env python3
"""Reader and writer of the class library's archive format, written from the layout
documented in classlib/clsarchive.h and nothing else (standard library only).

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
            return self.objects[number - 1]
        name, schema = self.class_part(tag)
        if name not in self.layouts:
            raise ArchiveError("unknown class %r" % name)
        o = Obj(name, schema)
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
