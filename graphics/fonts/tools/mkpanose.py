#!/usr/bin/python3
"""Writes the PANOSE sources of the font mapper from the OS/2 tables of the installed faces.

    mkpanose.py LIST_OUT DB_OUT [FONT ...]

LIST_OUT is the list built into the resource library (24-byte header: uint16 entry count at
6, uint16 name-area size at 20, uint16 name-area offset at 22; then 16-byte entries sorted
by normalised name; then the names). DB_OUT is the database file (20-byte header, a bucket
directory of uint32 offset/4 per bucket, then buckets of a fixed size: uint16 count, the
entries, the zero-terminated names). An entry is uint16 name offset, int16 slant, int16
weight class, 10 PANOSE bytes, little-endian. Each face gives an entry under its family
name and one under its family name followed by its style suffix. Plain Python 3 with
fontTools."""
import glob
import struct
import sys

from fontTools.ttLib import TTFont

# Style suffixes by (weight class, slant): the texts of strings 27928-27945.
SUFFIX = {
    2: ",Thin", 3: ",ExtraLight", 4: ",Light", 5: ",Regular", 6: ",Medium", 7: ",SemiBold",
    8: ",Bold", 9: ",ExtraBold", 10: ",Black", 11: ",Black",
}

DEFAULT_FONTS = sorted(glob.glob("/usr/share/fonts/truetype/dejavu/*.ttf") +
                       glob.glob("/usr/share/fonts/truetype/liberation/*.ttf") +
                       glob.glob("/usr/share/wine/fonts/tahoma*.ttf"))
BUCKETS = 31
BUCKET_SIZE = 2048


def suffix(weight_class, slant):
    text = SUFFIX.get(weight_class, ",Regular")
    if slant:
        text = ",Italic" if text == ",Regular" else text + "Italic"
    return text


def normalise(name):
    return name.replace(" ", "").replace("-", "").upper()


def name_hash(normalised):
    h = 0
    for byte in normalised.encode("latin-1"):
        c = byte - 256 if byte > 127 else byte
        h = ((h >> 3) + (h << 5) + c) & 0xFFFF
    return h


def faces(paths):
    out = []
    for path in paths:
        font = TTFont(path, lazy=True)
        if "OS/2" not in font:
            continue
        os2 = font["OS/2"]
        family = font["name"].getDebugName(1)
        weight_class = max(2, min(11, os2.usWeightClass // 100 + 1))
        slant = 1 if (os2.fsSelection & 1) or (font["head"].macStyle & 2) else 0
        p = os2.panose
        digits = bytes([p.bFamilyType, p.bSerifStyle, p.bWeight, p.bProportion, p.bContrast,
                        p.bStrokeVariation, p.bArmStyle, p.bLetterForm, p.bMidline, p.bXHeight])
        out.append((family, weight_class, slant, digits))
    # Regular faces first, so that a family's plain name takes its upright normal face.
    out.sort(key=lambda f: (f[0], abs(f[1] - 5), f[2]))
    return out


def entries(face_list):
    seen = set()
    result = []
    for family, weight_class, slant, digits in face_list:
        for name in (family, family + suffix(weight_class, slant)):
            key = (normalise(name), weight_class, slant)
            if key not in seen:
                seen.add(key)
                result.append((name, weight_class, slant, digits))
    return result


def pack_entry(name_offset, weight_class, slant, digits):
    return struct.pack("<Hhh", name_offset, slant, weight_class) + digits


def write_list(path, all_entries):
    unique = {}
    for e in all_entries:
        unique.setdefault(normalise(e[0]), e)
    ordered = [unique[k] for k in sorted(unique, key=lambda k: k.encode("latin-1"))]
    names = b""
    records = b""
    for name, weight_class, slant, digits in ordered:
        records += pack_entry(len(names), weight_class, slant, digits)
        names += name.encode("latin-1") + b"\0"
    names_at = 24 + len(records)
    header = struct.pack("<HHHH12sHH", 0x6512, 1, 0, len(ordered), b"\0" * 12, len(names), names_at)
    with open(path, "wb") as f:
        f.write(header + records + names)


def write_db(path, all_entries):
    buckets = [[] for _ in range(BUCKETS)]
    for e in all_entries:
        n = normalise(e[0])
        buckets[name_hash(n) % BUCKETS if n else 0].append(e)
    directory_at = 20
    data_at = directory_at + 4 * BUCKETS
    blobs = []
    directory = []
    offset = data_at
    for bucket in buckets:
        if not bucket:
            directory.append(0)
            continue
        names = b""
        records = b""
        names_at = 2 + 16 * len(bucket)
        for name, weight_class, slant, digits in bucket:
            records += pack_entry(names_at + len(names), weight_class, slant, digits)
            names += name.encode("latin-1") + b"\0"
        blob = struct.pack("<H", len(bucket)) + records + names
        assert len(blob) <= BUCKET_SIZE, "bucket overflow"
        blobs.append(blob.ljust(BUCKET_SIZE, b"\0"))
        directory.append(offset // 4)
        offset += BUCKET_SIZE
    header = struct.pack("<HHHHHHIHH", 0x6512, 4, 0, 1, BUCKET_SIZE, 0, directory_at, 4 * BUCKETS, BUCKETS)
    with open(path, "wb") as f:
        f.write(header + struct.pack("<%dI" % BUCKETS, *directory) + b"".join(blobs))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    all_entries = entries(faces(sys.argv[3:] or DEFAULT_FONTS))
    write_list(sys.argv[1], all_entries)
    write_db(sys.argv[2], all_entries)


if __name__ == "__main__":
    main()
