#!/usr/bin/env python3
"""Reader and writer of the toolbar configuration file, written from its format alone.

  barscfg.py fixtures DIR        writes the files barscfg_test loads
  barscfg.py check-saved DIR     decodes what barscfg_test saved and checks it field by field
  barscfg.py dump FILE           prints a file's fields
"""
import os
import struct
import sys

PRODUCT = b"Norva Map Test"
SECOND_ID = b""
TITLE = b"Toolbar Configuration File"
MAGIC = 0x1CC95556
VERSION = 5


def text(b):
    n = len(b)
    if n < 0xFF:
        head = struct.pack("<B", n)
    elif n < 0xFFFE:
        head = struct.pack("<BH", 0xFF, n)
    else:
        head = struct.pack("<BHI", 0xFF, 0xFFFF, n)
    return head + b


def header(product=PRODUCT, second=SECOND_ID, title=TITLE, magic=MAGIC, version=VERSION):
    return text(product) + text(second) + text(title) + struct.pack("<IH", magic, version)


def bar(visible, bar_id, width, mode, title, prev, side, rect, pos, flags, items, item_count=None):
    out = struct.pack("<Iiii", visible, bar_id, width, mode) + text(title)
    out += struct.pack("<ii", prev, side) + struct.pack("<4i", *rect) + struct.pack("<2i", *pos)
    out += struct.pack("<4I", *flags) + struct.pack("<5I", 0, 0, 0, 0, 0)
    out += struct.pack("<I", len(items) if item_count is None else item_count)
    out += b"".join(struct.pack("<I", c) for c in items)
    return out


# The three toolbars of the good file: commands 102, 105, 110 have buttons and 0 is
# a separator in the test's button table; 999 has no row there.
BARS = [
    dict(visible=1, bar_id=1, width=200, mode=0, title=b"Standard", prev=1, side=2, rect=(0, 0, 100, 34),
         pos=(100, 100), flags=(1, 0, 0, 1), items=[102, 0, 105]),
    dict(visible=0, bar_id=7, width=300, mode=1, title=b"Hidden tools", prev=2, side=3, rect=(5, 6, 80, 48),
         pos=(150, 160), flags=(0, 1, 1, 0), items=[110]),
    dict(visible=1, bar_id=9, width=250, mode=2, title=b"Third", prev=1, side=4, rect=(0, 0, 50, 200),
         pos=(300, 310), flags=(1, 1, 0, 0), items=[102, 999, 105]),
]


def body(bars, count=None):
    out = struct.pack("<I", len(bars) if count is None else count)
    return out + b"".join(bar(**b) for b in bars)


def fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    good = header() + body(BARS)
    files = {
        "good.cfg": good,
        "otherproduct.cfg": header(product=b"Another Product") + body(BARS),
        "secondid.cfg": header(second=b"X") + body(BARS),
        "lowertitle.cfg": header(title=TITLE.lower()) + body(BARS),
        "badmagic.cfg": header(magic=0x1CC95557) + body(BARS),
        "version4.cfg": header(version=4) + body(BARS),
        "version6.cfg": header(version=6) + body(BARS),
        "shortheader.cfg": header()[:20],
        "empty.cfg": b"",
        "nobars.cfg": header() + body([]),
        "nocount.cfg": header(),
        "hugecount.cfg": header() + struct.pack("<I", 0xFFFFFFFF) + body(BARS)[4:],
        "count1000.cfg": header() + body([dict(BARS[0], bar_id=i + 1, items=[]) for i in range(1000)]),
        "hugeitems.cfg": header() + body([dict(BARS[0], item_count=0xFFFFFFFF), BARS[1]]),
        "items1001.cfg": header() + body([dict(BARS[0], items=[102] * 1001), BARS[1]]),
        "title300.cfg": header() + body([BARS[0], dict(BARS[1], title=b"T" * 299 + b"E"), BARS[2]]),
    }
    # Cut inside the third record, after its previous side.
    third = len(header()) + 4 + len(bar(**BARS[0])) + len(bar(**BARS[1]))
    files["cut3.cfg"] = good[:third + 16 + 1 + len(BARS[2]["title"]) + 4]
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            raise EOFError("short file at %d" % self.pos)
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return values if len(values) > 1 else values[0]

    def text(self):
        start = self.pos
        n = self.take("<B")
        if n == 0xFF:
            n = self.take("<H")
            if n == 0xFFFF:
                n = self.take("<I")
        if self.pos + n > len(self.data):
            raise EOFError("short text")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b, self.data[start:self.pos - n]


def decode(data):
    r = Reader(data)
    head = dict(product=r.text()[0], second=r.text()[0], title=r.text()[0], magic_bytes=data[r.pos:r.pos + 4])
    head["magic"] = r.take("<I")
    head["version"] = r.take("<H")
    bars = []
    for _ in range(r.take("<I")):
        b = {}
        b["visible"], b["bar_id"], b["width"], b["mode"] = r.take("<Iiii")
        b["title"], b["title_prefix"] = r.text()
        b["prev"], b["side"] = r.take("<ii")
        b["rect"] = r.take("<4i")
        b["pos"] = r.take("<2i")
        b["flags"] = r.take("<4I")
        b["reserved"] = r.take("<5I")
        b["items"] = [r.take("<I") for _ in range(r.take("<I"))]
        bars.append(b)
    if r.pos != len(data):
        raise ValueError("%d bytes after the last record" % (len(data) - r.pos))
    return head, bars


def check(cond, what):
    if not cond:
        raise SystemExit("FAIL: " + what)


def check_saved(folder):
    """saved.cfg: title300.cfg loaded and saved again; empty.cfg: a frame without toolbars."""
    with open(os.path.join(folder, "saved.cfg"), "rb") as f:
        data = f.read()
    check(data[:1] == bytes([len(PRODUCT)]), "product name length byte")
    head, bars = decode(data)
    check(head["product"] == PRODUCT and head["second"] == SECOND_ID, "product texts")
    check(head["title"] == TITLE, "file title")
    check(head["magic_bytes"] == bytes([0x56, 0x55, 0xC9, 0x1C]), "magic bytes")
    check(head["version"] == 5, "version")
    check(len(bars) == 3, "three toolbars, got %d" % len(bars))
    want = [(1, 1, 200, 0, b"Standard", 2, (1, 0, 0, 1), [102, 0, 105]),
            (0, 7, 300, 1, b"T" * 299 + b"E", 3, (0, 1, 1, 0), [110]),
            (1, 9, 250, 2, b"Third", 4, (1, 1, 0, 0), [102, 105])]
    for b, w in zip(bars, want):
        got = (b["visible"], b["bar_id"], b["width"], b["mode"], b["title"], b["side"], b["flags"], b["items"])
        check(got == w, "toolbar %d: %r != %r" % (w[1], got, w))
        check(b["reserved"] == (0, 0, 0, 0, 0), "reserved words")
    check(bars[1]["title_prefix"] == bytes([0xFF, 0x2C, 0x01]), "300-character title: 0xFF and 16-bit length")
    check(bars[0]["title_prefix"] == bytes([8]), "short title: one length byte")
    with open(os.path.join(folder, "saved_empty.cfg"), "rb") as f:
        data = f.read()
    check(data == header() + struct.pack("<I", 0), "no toolbars: the header and a count of 0")
    print("saved files decode as expected")


def main(argv):
    if len(argv) == 3 and argv[1] == "fixtures":
        fixtures(argv[2])
    elif len(argv) == 3 and argv[1] == "check-saved":
        check_saved(argv[2])
    elif len(argv) == 3 and argv[1] == "dump":
        with open(argv[2], "rb") as f:
            head, bars = decode(f.read())
        print(head)
        for b in bars:
            print(b)
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
