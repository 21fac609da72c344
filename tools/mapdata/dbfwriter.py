#!/usr/bin/env python3
"""Writes dBASE III tables of character fields (standard library only), as the
catalogue's index files are: a name field and a value field per record.

    table(fields, records[, deleted][, date]) -> bytes
        fields   [(name, width), ...]: names of at most 10 ASCII characters,
                 widths 1 to 254
        records  [(text, ...), ...]: one text per field, at most the field's
                 width once encoded (cp1252, the Windows ANSI code page)
        deleted  indexes of records to mark deleted ('*')
    widths(records) -> the widest text of each field (at least 1)

Layout, all numbers little-endian:
    0      version 0x03 (a table without memo file)
    1..3   date of the last change: year - 1900, month, day
    4..7   number of records (32 bits)
    8..9   header length: 32 + 32 per field + 1
    10..11 record length: 1 (deletion flag) + the field widths
    29     language driver 0x03: Windows ANSI
    32..   one 32-byte descriptor per field: name (11 bytes, NUL-padded), type 'C',
           4 bytes 0, width, decimal count 0, 14 bytes 0
    then   0x0D, the records (flag ' ' or '*', each field padded with blanks to its
           width), and 0x1A after the last record.
"""
import struct

CODEPAGE = 'cp1252'
LANGUAGE_DRIVER_ANSI = 0x03


class DbfError(ValueError):
    pass


def encode(text):
    try:
        return text.encode(CODEPAGE)
    except UnicodeEncodeError as e:
        raise DbfError('%r cannot be written in %s' % (text, CODEPAGE)) from e


def widths(records):
    if not records:
        return []
    return [max(1, max(len(encode(r[i])) for r in records)) for i in range(len(records[0]))]


def table(fields, records, deleted=(), date=(2000, 1, 1)):
    if not fields:
        raise DbfError('a table needs at least one field')
    for name, width in fields:
        if not (1 <= len(name) <= 10) or not name.isascii() or '\0' in name:
            raise DbfError('field name %r: 1 to 10 ASCII characters' % name)
        if not (1 <= width <= 254):
            raise DbfError('field %s: width %d not in 1..254' % (name, width))
    record_length = 1 + sum(w for _, w in fields)
    header_length = 32 + 32 * len(fields) + 1
    if record_length > 0xFFFF or header_length > 0xFFFF:
        raise DbfError('record or header too long')
    year, month, day = date
    out = bytearray(32)
    out[0] = 0x03
    out[1:4] = bytes([year - 1900, month, day])
    struct.pack_into('<IHH', out, 4, len(records), header_length, record_length)
    out[29] = LANGUAGE_DRIVER_ANSI
    for name, width in fields:
        d = bytearray(32)
        d[0:len(name)] = name.encode('ascii')
        d[11] = ord('C')
        d[16] = width
        out += d
    out.append(0x0D)
    deleted = set(deleted)
    for n, values in enumerate(records):
        if len(values) != len(fields):
            raise DbfError('record %d has %d values for %d fields' % (n, len(values), len(fields)))
        out.append(ord('*') if n in deleted else ord(' '))
        for (name, width), text in zip(fields, values):
            data = encode(text)
            if len(data) > width:
                raise DbfError('record %d: %r is wider than field %s (%d)' % (n, text, name, width))
            out += data + b' ' * (width - len(data))
    out.append(0x1A)
    return bytes(out)
