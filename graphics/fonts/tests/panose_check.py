#!/usr/bin/python3
"""Checks what panose_test wrote against fontTools and an independent reading of the formats.

    panose_check.py WORKDIR SOURCEDIR

- font_lookups.txt / db_lookups.txt: each PANOSE number found equals the OS/2 panose that
  fontTools reads from the installed face (no fit where the font's OS/2 version is above 1
  and the number came from the font itself);
- the database file data/NVPANOSE.DAT and the built-in list resources/art/fontpanose.bin,
  read here from the format description: header words, every entry in the bucket of its
  name's hash, names inside their bucket, the list sorted by normalised name;
- penalty.bin: the records, weights, rules and tables the format fixes;
- distances.txt: every distance equals this file's own port of the distance.
Plain Python 3 with fontTools."""
import glob
import os
import struct
import sys

from fontTools.ttLib import TTFont

NOFIT = [1] * 10
failures = []


def fail(msg):
    failures.append(msg)


def norm(name):
    return name.replace(" ", "").replace("-", "").upper()


SUFFIX = {(2, 0): ",Thin", (3, 0): ",ExtraLight", (4, 0): ",Light", (5, 0): ",Regular", (6, 0): ",Medium",
          (7, 0): ",SemiBold", (8, 0): ",Bold", (9, 0): ",ExtraBold", (10, 0): ",Black"}


def installed_faces():
    faces = []
    paths = (glob.glob("/usr/share/fonts/truetype/dejavu/*.ttf") + glob.glob("/usr/share/fonts/truetype/liberation/*.ttf")
             + glob.glob("/usr/share/wine/fonts/tahoma*.ttf"))
    for path in paths:
        f = TTFont(path, lazy=True)
        os2 = f["OS/2"]
        p = os2.panose
        digits = [p.bFamilyType, p.bSerifStyle, p.bWeight, p.bProportion, p.bContrast, p.bStrokeVariation,
                  p.bArmStyle, p.bLetterForm, p.bMidline, p.bXHeight]
        wc = max(2, min(11, os2.usWeightClass // 100 + 1))
        slant = 1 if (os2.fsSelection & 1) or (f["head"].macStyle & 2) else 0
        faces.append(dict(family=f["name"].getDebugName(1), wc=wc, slant=slant, panose=digits, version=os2.version))
    return faces


def styled(face):
    s = SUFFIX.get((face["wc"], 0), ",Regular")
    if face["slant"]:
        s = ",Italic" if s == ",Regular" else s + "Italic"
    return face["family"] + s


def candidates(faces, name, wc, slant):
    """Faces a request may stand for: by family name with class and slant, or by styled name."""
    out = []
    for f in faces:
        if norm(styled(f)) == norm(name):
            out.append(f)
        elif norm(f["family"]) == norm(name) and (wc == 0 or f["wc"] == wc) and (slant == -1 or f["slant"] == slant):
            out.append(f)
    return out


def check_lookups(work, faces):
    for fname in ("font_lookups.txt", "db_lookups.txt"):
        for line in open(os.path.join(work, fname), encoding="latin-1"):
            parts = line.rstrip("\n").split("\t")
            if parts[0] == "hash":
                continue
            _, source, name, wc, slant, digits = parts
            got = [int(x) for x in digits.split()]
            cands = candidates(faces, name, int(wc), int(slant))
            if not cands:
                if got != NOFIT:
                    fail("%s: %s unknown face gave %s" % (fname, name, got))
                continue
            if source == "font" and all(c["version"] > 1 for c in cands):
                if got != NOFIT:
                    fail("%s: %s OS/2 version %d should give no fit, got %s" % (fname, name, cands[0]["version"], got))
                continue
            if got not in [c["panose"] for c in cands]:
                fail("%s: %s %s %s gave %s, fontTools %s" % (fname, name, wc, slant, got, [c["panose"] for c in cands]))


def name_hash(normalised):
    h = 0
    for b in normalised:
        c = b - 256 if b > 127 else b
        h = ((h >> 3) + (h << 5) + c) & 0xFFFF
    return h


def check_hashes(work):
    for line in open(os.path.join(work, "db_lookups.txt"), encoding="latin-1"):
        parts = line.rstrip("\n").split("\t")
        if parts[0] == "hash" and name_hash(parts[1].encode("latin-1")) != int(parts[2]):
            fail("hash of %r: program %s, reference %d" % (parts[1], parts[2], name_hash(parts[1].encode("latin-1"))))


def check_database(path, faces):
    data = open(path, "rb").read()
    magic, version, _, nonzero, bucket_size, _, dir_at, dir_size, buckets = struct.unpack_from("<HHHHHHIHH", data)
    if (magic, version) != (0x6512, 4) or not nonzero or not bucket_size or dir_size != 4 * buckets or not buckets:
        fail("database header %r" % ((magic, version, nonzero, bucket_size, dir_size, buckets),))
        return
    seen = 0
    for b in range(buckets):
        (quarter,) = struct.unpack_from("<I", data, dir_at + 4 * b)
        if not quarter:
            continue
        bucket = data[quarter * 4:quarter * 4 + bucket_size]
        (count,) = struct.unpack_from("<H", bucket)
        for i in range(count):
            off, slant, wc = struct.unpack_from("<Hhh", bucket, 2 + 16 * i)
            digits = list(bucket[2 + 16 * i + 6:2 + 16 * i + 16])
            end = bucket.find(b"\0", off)
            if end < 0:
                fail("database bucket %d entry %d: name runs past the bucket" % (b, i))
                continue
            name = bucket[off:end].decode("latin-1")
            if name_hash(norm(name).encode("latin-1")) % buckets != b:
                fail("database: %s in bucket %d, hash says %d" % (name, b, name_hash(norm(name).encode()) % buckets))
            if digits not in [c["panose"] for c in candidates(faces, name, wc, slant)]:
                fail("database: %s %d %d holds %s" % (name, wc, slant, digits))
            seen += 1
    if seen < len(faces):
        fail("database holds %d entries for %d faces" % (seen, len(faces)))


def check_list(path, faces):
    data = open(path, "rb").read()
    (count,) = struct.unpack_from("<H", data, 6)
    names_size, names_at = struct.unpack_from("<HH", data, 20)
    if 24 + 16 * count > len(data) or names_at + names_size > len(data):
        fail("list header: %d entries, names %d+%d, %d bytes" % (count, names_at, names_size, len(data)))
        return
    previous = b""
    for i in range(count):
        off, slant, wc = struct.unpack_from("<Hhh", data, 24 + 16 * i)
        digits = list(data[24 + 16 * i + 6:24 + 16 * i + 16])
        area = data[names_at:names_at + names_size]
        end = area.find(b"\0", off)
        name = area[off:end].decode("latin-1")
        key = norm(name).encode("latin-1")
        if key <= previous:
            fail("list not sorted at %s" % name)
        previous = key
        if digits not in [c["panose"] for c in candidates(faces, name, 0, -1)]:
            fail("list: %s holds %s" % (name, digits))


# ---- The penalty database and a port of the distance ----

def u16(db, at):
    return struct.unpack_from("<H", db, at)[0]


def check_penalty(db):
    if len(db) != 2374 or (u16(db, 0), u16(db, 2), u16(db, 4), u16(db, 6)) != (0x0111, 0x1234, 6, 2374):
        fail("penalty header")
        return
    table = [
        (2, 2, [7, 8, 9, 5, 2, 2, 6, 2, 1], [(2, 15), (2, 11), (2, 9), (1, 9), (2, 9), (2, 11), (2, 15), (2, 13), (2, 7)]),
        (6, 6, [9, 8, 5, 7, 5, 4, 4, 5, 4], [(2, 12), (1, 11), (3, 11), (2, 3), (1, 9), (2, 12), (3, 9), (4, 6), (4, 5)]),
        (6, 2, [9, 8, 6, 4, 4, 5, 4], [(0, 15), (1, 11), (0, 11), (0, 15), (0, 9), (1, 9), (0, 15)]),
        (3, 3, [5, 4, 6, 3, 4, 3, 2, 1, 1], [(2, 9), (1, 11), (0, 9), (2, 7), (4, 9), (2, 10), (2, 13), (2, 13), (4, 6)]),
        (4, 4, [5, 4, 4, 3, 4, 4, 2, 2, 1], [(2, 12), (1, 11), (2, 9), (2, 13), (2, 16), (2, 7), (2, 8), (2, 15), (2, 5)]),
        (5, 5, [5, 0, 4, 0, 4, 1, 1, 1, 1], [(2, 12), (1, 11), (2, 3), (2, 7), (0, 9), (0, 9), (0, 9), (0, 9), (0, 9)]),
    ]
    for i, (fa, fb, weights, rules) in enumerate(table):
        r = 8 + 12 * i
        if tuple(db[r:r + 6]) != (fa, fb, 0, 10, 0, 0):
            fail("record %d head %r" % (i, tuple(db[r:r + 6])))
        w, remap, rl = u16(db, r + 6), u16(db, r + 8), u16(db, r + 10)
        if list(db[w + 1:w + 1 + len(weights)]) != weights:
            fail("record %d weights" % i)
        if (remap != 0) != (i == 2):
            fail("record %d remap offset" % i)
        if i == 2 and [(db[remap + 2 + 2 * k], db[remap + 3 + 2 * k]) for k in range(u16(db, remap))] != \
                [(1, 1), (2, 2), (3, 3), (3, 7), (4, 3), (5, 4), (7, 7)]:
            fail("remap pairs")
        for k, (typ, rng) in enumerate(rules):
            if (db[rl + 6 * k + 1], db[rl + 6 * k]) != (typ, rng):
                fail("record %d step %d rule" % (i, k + 1))
        if i == 0:
            off, ln = u16(db, rl + 6 * 8 + 2), u16(db, rl + 6 * 8 + 4)
            if ln != 15 or list(db[off:off + 15]) != [2, 4, 2, 8, 6, 12, 10, 8, 10, 2, 12, 10, 8, 4, 2]:
                fail("family 2 step 9 table")
        if i == 1:
            for k, v in ((7, 2), (8, 3)):
                off = u16(db, rl + 6 * k + 2)
                if list(db[off:off + 2]) != [v, v] or u16(db, rl + 6 * k + 4) != 2:
                    fail("family 6 step %d table" % (k + 1))
        if i == 5:
            offs = {u16(db, rl + 6 * k + 2) for k in range(4, 9)}
            lens = {u16(db, rl + 6 * k + 4) for k in range(4, 9)}
            off = offs.pop() if len(offs) == 1 else None
            if off is None or lens != {67} or any(db[off + 3 + 8 * d + d] for d in range(8)):
                fail("family 5 shared matrix")


def port_distance(db, a, b, family, no_limit, threshold):
    if not (2 <= a[0] <= 127 and 2 <= b[0] <= 127 and b[0] == family):
        return 0xFFFF
    rec = None
    for i in range(u16(db, 4)):
        r = 8 + 12 * i
        if (db[r], db[r + 1]) == (a[0], b[0]):
            rec = r
            break
        if (db[r], db[r + 1]) == (b[0], a[0]):
            rec = r
            a, b = b, a
            break
    if rec is None:
        return 0 if a == b and 1 not in a else 0xFFFF
    anyp, nofit, match = db[rec + 2], db[rec + 3], db[rec + 4]
    w, remap, rules = u16(db, rec + 6), u16(db, rec + 8), u16(db, rec + 10)
    limit = 0x7FFF if no_limit else threshold
    pairs = [(k, k) for k in range(1, 10)]
    if remap:
        pairs = [(db[remap + 2 + 2 * k], db[remap + 3 + 2 * k]) for k in range(u16(db, remap))]
    dist = 0
    for k, (pa, pb) in enumerate(pairs):
        x, y = a[pa], b[pb]
        rng, typ, off, ln = db[rules + 6 * k], db[rules + 6 * k + 1], u16(db, rules + 6 * k + 2), u16(db, rules + 6 * k + 4)
        if x > rng or y > rng:
            return 0xFFFF
        if (x == 1 or y == 1) and typ != 3:
            pen = nofit
        elif x == 0 or y == 0:
            pen = anyp
        elif x == y and typ != 0:
            pen = match
        elif typ == 1:
            pen = abs(x - y)
        elif typ == 0:
            if x > db[off] or y > db[off + 1]:
                return 0xFFFF
            idx = (x - 2) * (db[off + 1] - 1) + (y - 2)
            if idx >= ln - 3:
                return 0xFFFF
            pen = db[off + 3 + idx]
        elif typ in (2, 3):
            t, tl = (off, ln) if typ == 2 else (off + 1, ln - 1)
            if typ == 3 and (x == 1 or y == 1):
                pen = db[off]
            else:
                m, s = max(x, y), min(x, y)
                idx = (m - 3) * (m - 2) // 2 + s - 2
                if idx >= tl:
                    return 0xFFFF
                pen = db[t + idx]
        elif typ == 4:
            c = abs(x - y)
            pen = 0 if c == 0 else (c - 1) * db[off + 1] + db[off]
        else:
            pen = 0
        dist += db[w + 1 + k] * pen
        if dist > limit:
            return 0xFFFF
    return dist


def check_distances(work, db):
    n = 0
    for line in open(os.path.join(work, "distances.txt")):
        a, b, fam, no_limit, threshold, got = line.rstrip("\n").split("\t")
        a = [int(x) for x in a.split()]
        b = [int(x) for x in b.split()]
        want = port_distance(db, a, b, int(fam), int(no_limit), int(threshold))
        if want != int(got):
            fail("distance %s / %s (limit %s %s): program %s, port %d" % (a, b, no_limit, threshold, got, want))
        n += 1
    if n < 1000:
        fail("only %d distances" % n)


def main():
    work, source = sys.argv[1], sys.argv[2]
    faces = installed_faces()
    check_lookups(work, faces)
    check_hashes(work)
    check_database(os.path.join(source, "data", "NVPANOSE.DAT"), faces)
    check_list(os.path.join(source, "resources", "art", "fontpanose.bin"), faces)
    db = open(os.path.join(work, "penalty.bin"), "rb").read()
    check_penalty(db)
    check_distances(work, db)
    for f in failures[:40]:
        print("FAIL:", f)
    print("%d failures" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
