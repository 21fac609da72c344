#!/usr/bin/env python3
"""Writes and reads the data table's archive form, from its layout alone (standard
library only):

    int32  number of rows n
    n times: name, value, label, each a string
    int32  domain index

All numbers little-endian. A string is a length prefix and its bytes without a
terminator: length < 0xFF as one byte; else 0xFF and a 16-bit length when below
0xFFFE; else 0xFF, 0xFFFF and a 32-bit length.

    datatable_archive.py write ARCHIVE MANIFEST   writes the sample table (MANIFEST
                                                  lists what it holds)
    datatable_archive.py check ARCHIVE MANIFEST   decodes ARCHIVE and compares it
                                                  with MANIFEST

A manifest has one line per row, "row NAME VALUE LABEL" with each field in
hexadecimal ("-" for an empty field), then "domain N". Exit status 0 when everything
matches, 1 with a message otherwise.
"""
import struct
import sys


class FormatError(Exception):
    pass


def encode_string(data):
    n = len(data)
    if n < 0xFF:
        prefix = struct.pack('<B', n)
    elif n < 0xFFFE:
        prefix = struct.pack('<BH', 0xFF, n)
    else:
        prefix = struct.pack('<BHI', 0xFF, 0xFFFF, n)
    return prefix + data


def encode_table(rows, domain):
    out = [struct.pack('<i', len(rows))]
    for row in rows:
        for field in row:
            out.append(encode_string(field))
    out.append(struct.pack('<i', domain))
    return b''.join(out)


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise FormatError('read past the end at offset %d (%d bytes wanted)' % (self.pos, n))
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def int32(self):
        return struct.unpack('<i', self.take(4))[0]

    def string(self):
        n = self.take(1)[0]
        if n == 0xFF:
            n = struct.unpack('<H', self.take(2))[0]
            if n == 0xFFFE:
                raise FormatError('length word 0xFFFE at offset %d' % (self.pos - 2))
            if n == 0xFFFF:
                n = struct.unpack('<I', self.take(4))[0]
        return self.take(n)


def decode_table(data):
    r = Reader(data)
    count = r.int32()
    if count < 0:
        raise FormatError('negative row count %d' % count)
    rows = [(r.string(), r.string(), r.string()) for _ in range(count)]
    domain = r.int32()
    if r.pos != len(data):
        raise FormatError('%d bytes after the domain index' % (len(data) - r.pos))
    return rows, domain


def field_text(data):
    return data.hex() if data else '-'


def write_manifest(path, rows, domain):
    with open(path, 'w') as f:
        for row in rows:
            f.write('row %s\n' % ' '.join(field_text(x) for x in row))
        f.write('domain %d\n' % domain)


def read_manifest(path):
    rows, domain = [], None
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == 'row' and len(parts) == 4:
                rows.append(tuple(b'' if p == '-' else bytes.fromhex(p) for p in parts[1:]))
            elif parts[0] == 'domain' and len(parts) == 2:
                domain = int(parts[1])
            else:
                raise FormatError('bad manifest line %r' % line)
    if domain is None:
        raise FormatError('manifest without a domain line')
    return rows, domain


# The table this script writes for the C++ reader: every length form, bytes of the
# upper half of the code page, empty fields and a blank.
SAMPLE_ROWS = [
    (b'France', b'12.5', b'North'),
    (b'Spain', b'7', b''),
    (b' ', b'', b'  '),
    (b'C\xf4te d\'Ivoire', b'-3', b'S\xfcd'),
    (b'a' * 254, b'b' * 255, b'c' * 0xFFFD),
    (b'x', b'y' * 0xFFFE, b'z' * 70000),
]
SAMPLE_DOMAIN = 7


def main(argv):
    if len(argv) != 4 or argv[1] not in ('write', 'check'):
        sys.stderr.write(__doc__)
        return 2
    mode, archive, manifest = argv[1:]
    try:
        if mode == 'write':
            with open(archive, 'wb') as f:
                f.write(encode_table(SAMPLE_ROWS, SAMPLE_DOMAIN))
            write_manifest(manifest, SAMPLE_ROWS, SAMPLE_DOMAIN)
            return 0
        with open(archive, 'rb') as f:
            data = f.read()
        rows, domain = decode_table(data)
        want_rows, want_domain = read_manifest(manifest)
        if len(rows) != len(want_rows):
            raise FormatError('%d rows, manifest has %d' % (len(rows), len(want_rows)))
        for i, (got, want) in enumerate(zip(rows, want_rows)):
            if got != want:
                raise FormatError('row %d: %r, manifest has %r' % (i, got, want))
        if domain != want_domain:
            raise FormatError('domain %d, manifest has %d' % (domain, want_domain))
        # The writer's bytes, rebuilt from the manifest by this script, must be the same.
        if encode_table(want_rows, want_domain) != data:
            raise FormatError('the archive differs from the layout written from the manifest')
    except (FormatError, OSError, ValueError) as e:
        sys.stderr.write('datatable_archive: %s\n' % e)
        return 1
    print('datatable_archive: %s: %d rows, domain %d' % (archive, len(rows), domain))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
