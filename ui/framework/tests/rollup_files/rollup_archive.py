#!/usr/bin/env python3
"""Writes roll-up manager archives from the archive's byte layout, independently of
the program's own writer: one sound arrangement and a few damaged ones that the
program must refuse. Usage: rollup_archive.py <output folder>.

Layout (all numbers little-endian):
  manager: WORD mode, WORD layout value 1, WORD layout value 2, left array, right array
  array:   WORD count (0xFFFF then DWORD count for large ones), then object references
  object reference: WORD 0x8000, WORD schema, WORD name length, name (a class not
           met before); WORD 0x8000 + class number (a class met before); WORD n (the
           object numbered n, met before). Classes and objects are numbered from 1
           in the order they first appear.
  group:   title (BYTE length < 255, else 0xFF and WORD length), 11 WORDs (value 1, id,
           created, value 2, rolled up, value 3, docked, show tree, keep open, side,
           owns roll-ups), saved rectangle (4 WORDs), current roll-up id (WORD), array
           of roll-ups
  roll-up: 19 WORDs (id, template, command, shown, value, resizable, give focus back,
           help id, give focus back, kind, destroy on hide, initial rectangle, window
           rectangle left, top, and right, bottom or left, top again)
"""

import os
import struct
import sys


def word(v):
    return struct.pack("<H", v & 0xFFFF)


def text(s):
    b = s.encode("ascii")
    if len(b) < 255:
        return bytes([len(b)]) + b
    return b"\xff" + word(len(b)) + b


class Writer:
    def __init__(self):
        self.classes = {}
        self.objects = 0

    def new_object(self, name):
        self.objects += 1
        if name in self.classes:
            return word(0x8000 + self.classes[name])
        self.classes[name] = len(self.classes) + 1
        return word(0x8000) + word(1) + word(len(name)) + name.encode("ascii")

    def rollup(self, r):
        out = self.new_object("WRollup")
        left, top, right, bottom = r["saved"]
        if not r["resizable"]:
            right, bottom = left, top
        words = [r["id"], r["template"], r["command"], 0, r["value"], r["resizable"], r["focus"], r["help"],
                 r["focus"], r["kind"], r["destroy"], *r["initial"], left, top, right, bottom]
        return out + b"".join(word(w) for w in words)

    def group(self, g):
        out = self.new_object("WGroup") + text(g["title"])
        words = [g["value1"], g["id"], 0, g["value2"], g["rolled"], g["value3"], g["docked"], g["tree"], g["keep"],
                 g["side"], g["owns"], *g["rect"], g["current"]]
        out += b"".join(word(w) for w in words)
        out += word(len(g["rollups"]))
        for r in g["rollups"]:
            if isinstance(r, bytes):
                out += r
            elif "title" in r:
                out += self.group(r)  # a group where a roll-up belongs
            else:
                out += self.rollup(r)
        return out

    def manager(self, mode, v1, v2, left, right):
        out = word(mode) + word(v1) + word(v2)
        for side in (left, right):
            out += word(len(side))
            for g in side:
                out += g if isinstance(g, bytes) else self.group(g)
        return out


def rollup(id, template, kind=0, resizable=0, saved=(10, 20, 110, 90)):
    return dict(id=id, template=template, command=40000 + id, value=id * 3, resizable=resizable, focus=id % 2,
                help=900 + id, kind=kind, destroy=1 if kind == 0 else 0, initial=(id, 2 * id, 100 + id, 60 + id),
                saved=saved)


def group(title, side=1, rollups=(), current=0, **kw):
    g = dict(title=title, value1=0, id=0, value2=1, rolled=1, value3=0, docked=0, tree=1, keep=1, side=side, owns=1,
             rect=(0, 0, 0, 0), current=current, rollups=list(rollups))
    g.update(kw)
    return g


def sound():
    left = [group("Left A", rollups=[rollup(1, 7201), rollup(2, 7202, kind=999, resizable=1, saved=(0, 0, 120, 80))], current=2, id=3,
                  docked=1, keep=0, value1=11, value3=0xFFFE, rect=(5, 6, 150, 260)),
            group("Left B")]
    right = [group("Right", side=2, rollups=[rollup(7, 7205, resizable=1, saved=(0xFFFC, 3, 96, 83))], current=7,
                   id=0xFFFF, tree=0)]
    return left, right


def fixtures():
    files = {}
    left, right = sound()
    files["sound.bin"] = Writer().manager(2, 4, 0xFFF7, left, right)

    # The first left group again, as a reference to object 1.
    files["group_twice.bin"] = Writer().manager(2, 0, 0, [group("A"), word(1)], [])

    # A roll-up (object 2) listed again in a second group.
    w = Writer()
    files["rollup_twice.bin"] = w.manager(2, 0, 0, [group("A", rollups=[rollup(1, 7201)]),
                                                    group("B", rollups=[word(2)])], [])

    files["side_3.bin"] = Writer().manager(2, 0, 0, [group("A", side=3)], [])
    files["left_group_on_the_right.bin"] = Writer().manager(2, 0, 0, [], [group("A", side=1)])
    files["kind_5.bin"] = Writer().manager(2, 0, 0, [group("A", rollups=[rollup(1, 7201, kind=5)])], [])

    # A group among the roll-ups of a group.
    files["group_in_group.bin"] = Writer().manager(2, 0, 0, [group("A", rollups=[group("inner")])], [])

    # A class the program does not know.
    files["unknown_class.bin"] = word(2) + word(0) + word(0) + word(1) + word(0x8000) + word(1) + word(5) + b"WNone"

    # Counts and lengths far beyond the data.
    files["huge_count.bin"] = word(2) + word(0) + word(0) + word(0xFFFF) + struct.pack("<I", 0x7FFFFFFF)
    big_title = Writer().manager(2, 0, 0, [group("A")], [])
    at = big_title.index(b"\x01A")
    files["huge_title.bin"] = big_title[:at] + b"\xff\xff\xff" + struct.pack("<I", 0x7FFFFFF0) + big_title[at + 2:]
    return files


if __name__ == "__main__":
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in fixtures().items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
