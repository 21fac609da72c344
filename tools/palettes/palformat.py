"""The palette file formats, written from their description: the binary form (magic
0xDCCC: count, then per entry a 12-byte colour record, a name length byte and the name;
magic 0xCCCC: 44-byte entries, the record and a 32-byte zero-terminated name) and the
two text forms (quoted-name lines, ink lines). Little-endian throughout."""
import struct

MAGIC = 0xDCCC
MAGIC_OLD = 0xCCCC


def record(model, comps, ptype=5, extra=0):
    """A 12-byte colour record: model, palette type, extra, four component bytes."""
    return struct.pack("<HHi4B", model, ptype, extra, *comps)


def rgb(r, g, b, ptype=5):
    return record(5, (b, g, r, 0), ptype)


def cmyk(c, m, y, k, ptype=5):
    return record(2, (c, m, y, k), ptype)


def hue_record(model, hue, a, b, ptype=5):
    lo, hi = struct.pack("<h", hue)
    return record(model, (lo, hi, a, b), ptype)


def write_binary(entries, magic=MAGIC, count=None):
    """entries: (record bytes, name bytes or text). count overrides the stored count."""
    out = bytearray(struct.pack("<HH", magic, len(entries) if count is None else count))
    for rec, name in entries:
        if isinstance(name, str):
            name = name.encode("latin-1")
        if magic == MAGIC_OLD:
            out += rec + name[:32].ljust(32, b"\0")
        else:
            out += rec + bytes([len(name)]) + name
    return bytes(out)


def read_binary(data):
    """(magic, stored count, [(record bytes, name bytes)]), reading no further than the
    data; a foreign magic gives no entries."""
    if len(data) < 2:
        return None, 0, []
    magic = struct.unpack_from("<H", data, 0)[0]
    if magic not in (MAGIC, MAGIC_OLD) or len(data) < 4:
        return magic, 0, []
    count = struct.unpack_from("<H", data, 2)[0]
    at, entries = 4, []
    for _ in range(count):
        if magic == MAGIC_OLD:
            if at + 44 > len(data):
                break
            entries.append((data[at:at + 12], data[at + 12:at + 44].split(b"\0")[0]))
            at += 44
        else:
            if at + 13 > len(data):
                break
            n = data[at + 12]
            if at + 13 + n > len(data):
                break
            entries.append((data[at:at + 12], data[at + 13:at + 13 + n]))
            at += 13 + n
    return magic, count, entries


def quoted_line(name, c, m, y, k):
    return '"%s" %d %d %d %d' % (name, c, m, y, k)
