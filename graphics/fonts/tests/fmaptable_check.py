#!/usr/bin/python3
"""Reads the font-matching table files that fmap_test wrote, with struct and the format
description alone: header words and offsets, the settings block, both record lists.

    fmaptable_check.py WORKDIR"""
import os
import struct
import sys

failures = []


def fail(msg):
    failures.append(msg)


def text(field):
    return field.split(b"\0", 1)[0].decode("latin-1")


def read_list(data, at, kind, size):
    (k, zero, modified, rec_size, capacity) = struct.unpack_from("<hHIHH", data, at)
    used = struct.unpack_from("<4H", data, at + 12)
    allocated = struct.unpack_from("<4H", data, at + 20)
    if (k, rec_size) != (kind, size) or capacity != 256:
        fail("list at %d: kind %d, record size %d, capacity %d" % (at, k, rec_size, capacity))
    records = []
    pos = at + 92
    for c in range(4):
        for slot in range(allocated[c]):
            if slot < used[c]:
                records.append(data[pos:pos + size])
            pos += size
    return dict(modified=modified, records=records, end=pos, used=used, allocated=allocated)


def read_table(path):
    data = open(path, "rb").read()
    m1, m2, w4, w6, settings_at, subs_at, alias_at = struct.unpack_from("<HHHHIII", data)
    if (m1, m2, settings_at, subs_at) != (0x1204, 0x1002, 20, 200):
        fail("%s header %r" % (path, (hex(m1), hex(m2), settings_at, subs_at)))
    enabled, ask, threshold = struct.unpack_from("<IIh", data, settings_at)
    face = text(data[settings_at + 10:settings_at + 74])
    label = text(data[settings_at + 74:settings_at + 138])
    zero = data[settings_at + 138:settings_at + 170]
    panose = list(data[settings_at + 170:settings_at + 180])
    subs = read_list(data, subs_at, 0, 129)
    if alias_at != subs["end"]:
        fail("%s alias list at %d, substitution list ends at %d" % (path, alias_at, subs["end"]))
    aliases = read_list(data, alias_at, 1, 128)
    if aliases["end"] != len(data):
        fail("%s: %d bytes after the alias list" % (path, len(data) - aliases["end"]))
    return dict(enabled=enabled, ask=ask, threshold=threshold, face=face, label=label, zero=zero, panose=panose,
                subs=[(text(r[:64]), text(r[64:128]), r[128]) for r in subs["records"]], subs_modified=subs["modified"],
                aliases=[(text(r[:64]), text(r[64:128])) for r in aliases["records"]])


def main():
    work = sys.argv[1]
    t = read_table(os.path.join(work, "created_copy.tbl"))
    if (t["enabled"], t["ask"], t["threshold"]) != (1, 0, -1):
        fail("default settings %r" % ((t["enabled"], t["ask"], t["threshold"]),))
    if t["face"] != "DejaVu Sans,Regular" or t["label"] != "DejaVu Sans,Regular (table default)":
        fail("default face %r label %r" % (t["face"], t["label"]))
    if t["panose"] != [2, 11, 6, 3, 3, 8, 4, 2, 2, 4] or any(t["zero"]):
        fail("default face number %r" % t["panose"])
    if t["subs"][0] != ("Helvetica,Regular", "Liberation Sans,Regular", 2) or len(t["subs"]) != 4:
        fail("default substitutions %r" % t["subs"])
    if t["aliases"] != [("Helv", "Helvetica"), ("Tms Rmn", "Times")]:
        fail("default aliases %r" % t["aliases"])
    e = read_table(os.path.join(work, "edited.tbl"))
    if e["subs"][-1] != ("Foo  Face,Regular", "Liberation Sans,Bold", 2) or len(e["subs"]) != 5:
        fail("added record %r" % e["subs"][-1:])
    if not e["subs_modified"]:
        fail("the modified flag of the changed list is stored")
    for f in failures:
        print("FAIL:", f)
    print("%d failures" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
