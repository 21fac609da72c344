#!/usr/bin/env python3
"""Auto-correct list files for acorrect_test, written from the file format alone.

A list is a list file (base/tests/fixtures/listfile.py writes and reads that
form) whose value is the list type (4098 sorted, 4097 older and unsorted). Record 0
is the 32-bit option word; each further record is a pair: key and replacement, each
a zero-terminated string of 16-bit codes. A record whose key or replacement has no
terminator inside the record is no pair and is skipped.

    acorrect_files.py OUTDIR

writes OUTDIR/*.acl and OUTDIR/manifest.txt, one line per expectation (fields
tab-separated, code strings as 4-digit hex codes joined by ".", "~" for empty):
    LIST  file  options  pairs     the list loads with these option bits and pairs
    PAIR  file  key  replacement   the pairs of a sorted list, in order
    LOOK  file  word  result       the replacement of a typed word, "-" for none
    MUT   file  options  pairs     a mutated list: options and count of its pairs
    REC   hex                      the next record (raw bytes) of the last MUT
"""
import os
import random
import string
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "base", "tests",
                                "fixtures"))
import listfile  # noqa: E402

CURRENT, OLDER = 4098, 4097
ALL_OPTIONS = 0x02 | 0x04 | 0x08 | 0x10 | 0x20
KEY_CODES = 63


def codes(text):
    """16-bit codes of a text: characters of cp1252 as their byte, others as given."""
    out = []
    for ch in text:
        try:
            out.append(ch.encode("cp1252")[0])
        except UnicodeEncodeError:
            out.append(ord(ch))
    return out


def lower_code(c):
    if c > 0xFF:
        return c
    try:
        return bytes([c]).decode("cp1252").lower().encode("cp1252")[0]
    except (UnicodeDecodeError, UnicodeEncodeError):
        return c


def compare_key(cs):
    return tuple(lower_code(c) for c in cs[:KEY_CODES])


def pair_record(key, replacement):
    return struct.pack("<%dH" % (len(key) + len(replacement) + 2), *(key + [0] + replacement + [0]))


def option_record(bits):
    return struct.pack("<I", bits)


def view_pair(record):
    """(key, replacement) of a record, or None when a string runs out of the record."""
    n = len(record) // 2
    cs = list(struct.unpack_from("<%dH" % n, record, 0))
    try:
        a = cs.index(0)
        b = cs.index(0, a + 1)
    except ValueError:
        return None
    return cs[:a], cs[a + 1:b]


def hexcodes(cs):
    return ".".join("%04x" % c for c in cs) if cs else "~"


def reference_lookup(pairs, word):
    """What typing `word` gives: the pair of the whole word, else of the word without
    its trailing ASCII punctuation, followed by that punctuation."""
    table = {}
    for key, replacement in pairs:
        table.setdefault(compare_key(key), replacement)
    if compare_key(word) in table:
        return table[compare_key(word)]
    kept = len(word)
    while kept > 0 and word[kept - 1] <= 127 and chr(word[kept - 1]) in string.punctuation:
        kept -= 1
    if kept == len(word) or compare_key(word[:kept]) not in table:
        return None
    return table[compare_key(word[:kept])] + word[kept:]


class Writer:
    def __init__(self, out):
        self.out = out
        self.lines = []

    def file(self, name, data):
        with open(os.path.join(self.out, name), "wb") as f:
            f.write(data)

    def sorted_list(self, name, options, pairs, lookups, kind=CURRENT):
        pairs = sorted(pairs, key=lambda p: compare_key(p[0]))
        records = [option_record(options)] + [pair_record(k, r) for k, r in pairs]
        self.file(name, listfile.write_current(kind, records))
        self.lines.append("LIST\t%s\t%d\t%d" % (name, options, len(pairs)))
        if kind == CURRENT:
            for k, r in pairs:
                self.lines.append("PAIR\t%s\t%s\t%s" % (name, hexcodes(k), hexcodes(r)))
        self.look(name, pairs, lookups)

    def look(self, name, pairs, lookups):
        for word in lookups:
            result = reference_lookup(pairs, word)
            self.lines.append("LOOK\t%s\t%s\t%s" % (name, hexcodes(word), "-" if result is None else hexcodes(result)))


def main(out):
    os.makedirs(out, exist_ok=True)
    w = Writer(out)
    long_key = codes("a" * KEY_CODES + "bcdefgh")
    main_pairs = [
        (codes("adn"), codes("and")),
        (codes("teh"), codes("the")),
        (codes("recieve"), codes("receive")),
        (codes("äpfel"), codes("Äpfel")),
        (codes("(c)"), codes("©")),
        (codes("Ibm"), codes("IBM")),
        (long_key, codes("LONG")),
        ([0x8140, ord("x")], codes("wide")),
    ]
    lookups = [codes(t) for t in ["teh", "TEH", "Teh", "teh,", "teh?!", "ÄPFEL", "äpfel.", "recieve", "xyz",
                                  "teh»", "(c)", "(c).", "...", "ibm", "IBM;", "adn'", "and"]]
    lookups += [codes("a" * KEY_CODES + "zzz"), codes("A" * KEY_CODES), [0x8140, ord("X")], [0x8140, ord("x"), 0x2E]]
    w.sorted_list("current.acl", ALL_OPTIONS, main_pairs, lookups)

    # Older lists are sorted on loading; the option word 0x3e (">") sorts after "1st".
    older = [(codes("zebra"), codes("Zebra!")), (codes("1st"), codes("first")), (codes("Cafe"), codes("Café")),
             (codes("b"), codes("B"))]
    records = [option_record(ALL_OPTIONS)] + [pair_record(k, r) for k, r in older]
    w.file("older.acl", listfile.write_current(OLDER, records))
    w.lines.append("LIST\tolder.acl\t%d\t%d" % (ALL_OPTIONS, len(older)))
    w.look("older.acl", older, [codes(t) for t in ["1st", "1ST.", "ZEBRA", "cafe", "B", "c"]])

    # Option bits one at a time, and the list with nothing but its option word.
    for bit in (0x02, 0x04, 0x08, 0x10, 0x20):
        w.sorted_list("bit%02x.acl" % bit, bit, [(codes("x"), codes("y"))], [])
    w.sorted_list("optionsonly.acl", 0x22, [], [codes("teh")])

    # Empty and unusable files: an empty list with every option off.
    w.file("empty.acl", listfile.write_current(CURRENT, []))
    w.lines.append("LIST\tempty.acl\t0\t0")
    w.file("badtype.acl", listfile.write_current(4099, [option_record(ALL_OPTIONS), pair_record(codes("teh"), codes("the"))]))
    w.lines.append("LIST\tbadtype.acl\t0\t0")
    cut = listfile.write_current(CURRENT, [option_record(ALL_OPTIONS), pair_record(codes("teh"), codes("the"))])
    w.file("truncated.acl", cut[:-3])
    w.lines.append("LIST\ttruncated.acl\t0\t0")
    w.lines.append("LIST\tmissing.acl\t0\t0")

    # Records whose strings run out of the record: skipped, never read past.
    damaged = [option_record(0x20),
               pair_record(codes("aaa"), codes("x")),
               struct.pack("<3H", *codes("bbb")),
               struct.pack("<5H", *(codes("ccc") + [0] + codes("y"))),
               struct.pack("<4H", *codes("ccc") + [0]) + b"\x41",
               pair_record(codes("ddd"), codes("z"))]
    w.file("unterminated.acl", listfile.write_current(CURRENT, damaged))
    good = [view_pair(r) for r in damaged[1:] if view_pair(r) is not None]
    w.lines.append("LIST\tunterminated.acl\t32\t%d" % len(good))
    for k, r in good:
        w.lines.append("PAIR\tunterminated.acl\t%s\t%s" % (hexcodes(k), hexcodes(r)))
    w.look("unterminated.acl", good, [codes(t) for t in ["aaa", "bbb", "ccc", "ddd", "bbbccc"]])

    # An empty key: a word of punctuation only strips to it.
    w.sorted_list("punct.acl", 0x20, [([], codes("<p>")), (codes("a"), codes("b"))],
                  [codes(t) for t in ["...", "!", "a!", ""]])

    # Mutations of a sorted list: record bytes changed, and the same bytes split into
    # records at other places. The block stays consistent, so the list loads and the
    # damage is all inside the records.
    base = [option_record(ALL_OPTIONS)] + [pair_record(k, r) for k, r in sorted(main_pairs, key=lambda p: compare_key(p[0]))]
    rnd = random.Random(7919)
    for n in range(2000):
        records = [bytearray(r) for r in base]
        if n % 2 == 0:
            for _ in range(rnd.randint(1, 6)):
                r = records[rnd.randrange(len(records))]
                i = rnd.randrange(len(r))
                r[i] = 0x41 if r[i] == 0 and rnd.random() < 0.7 else rnd.randrange(256)
        else:
            joined = b"".join(records)
            cuts = sorted(rnd.sample(range(1, len(joined)), rnd.randint(1, 14)))
            records = [bytearray(joined[a:b]) for a, b in zip([0] + cuts, cuts + [len(joined)])]
        records = [bytes(r) for r in records]
        name = "mut%04d.acl" % n
        w.file(name, listfile.write_current(CURRENT, records))
        kept = [r for r in records[1:] if view_pair(r) is not None]
        options = struct.unpack("<I", (records[0] + b"\0\0\0\0")[:4])[0]
        w.lines.append("MUT\t%s\t%d\t%d" % (name, options, len(kept)))
        for r in kept:
            w.lines.append("REC\t%s" % r.hex())

    with open(os.path.join(out, "manifest.txt"), "w", newline="\n") as f:
        f.write("\n".join(w.lines) + "\n")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
