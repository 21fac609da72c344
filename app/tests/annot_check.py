#!/usr/bin/env python3
"""The annotation layer's part of a map archive, decoded from the byte layout with the
class library's archive reader and the graphic objects' layouts:

    annot_check.py check DIR   decode DIR/anchored.arc that annotdoc_test stored: a
                               32-bit anchor count, 36-byte records (32-bit id, four
                               doubles), then the frame as the archive's first object

The stored map holds three objects on the map area and one beside it, so the count is
3, the ids are 1, 2, 3 in table order, and while stored each anchored object's
attribute word holds its id. Exit status 0 when everything matches, 1 otherwise.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "classlib", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "objects", "tests"))
from archive_reader import ArchiveError, Reader, read_records  # noqa: E402
import graphics_archive  # noqa: E402


def decode(data):
    r = Reader(data, graphics_archive.LAYOUTS)
    count = r.u32()
    records = read_records(r, "i4d", count)
    frame = r.obj()
    return count, records, frame, len(data) - r.pos


def check(directory):
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: got %r want %r" % (what, got, want))

    with open(os.path.join(directory, "anchored.arc"), "rb") as f:
        data = f.read()
    count, records, frame, left = decode(data)
    expect("anchor count", count, 3)
    expect("ids", [rec[0] for rec in records], [1, 2, 3])
    expect("bytes of the table", 4 + 36 * count, 112)
    expect("frame class", frame.cls if frame else None, "WGraphicFrame")
    expect("bytes after the frame", left, 0)
    children = frame.fields["children"] if frame else []
    expect("children", [c.cls for c in children], ["WGraphicShape"] * 4)
    # Front first: the last one added (anchored), the partly covering one, the one
    # beside the map, the first one.
    expect("stored words", [c.fields["attributes"] for c in children], [1, 2, 0, 3])
    for i, c in enumerate(children):
        expect("shape %d geometry" % i, c.fields["geometry"].cls, "WGeoRect")
    # A damaged table is refused before the frame is read.
    try:
        decode(data[:4 + 36 * 2])
        failures.append("a cut table was read")
    except ArchiveError:
        pass
    for line in failures:
        print(line)
    if not failures:
        print("%s: %d anchors, %d objects OK" % (directory, count, len(children)))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "check":
        print(__doc__)
        sys.exit(2)
    sys.exit(check(sys.argv[2]))
