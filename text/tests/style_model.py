#!/usr/bin/env python3
"""Resolves stored styles by the group rules and compares with what the engine resolved.

Input (little-endian): int32 style count S; S stored style entries (number, parent, kind,
reserved, keep, built-in, block size M, the keyed-list block of M bytes); then S pairs
(int32 number, 1184-byte resolved text format record). Handle slots keep the writer's
pointer values, which the resolved records must repeat.
"""
import struct
import sys

GROUP_SIZE = {205: 4, 210: 4, 220: 36, 225: 16, 230: 8, 235: 44, 240: 780, 245: 68,
              250: 20, 255: 28, 260: 148, 270: 56}

# Record layout: (name, offset, size).
REC = dict(groupMask=(0, 4), recordFlags=(4, 4), fill=(8, 4), outline=(12, 4), font=(16, 32),
           placement=(48, 12), alignment=(60, 4), spacing=(64, 40), decorations=(104, 144),
           kerning=(248, 4), tabs=(252, 776), bullet=(1028, 64), indents=(1092, 16),
           hyphenation=(1108, 24), trailer=(1132, 52))

STYLE_PARTS = [0x3ffff, 0x1c0000, 0xe00000, 0x7000000, 0x18000000, 0x60000000, 0x80000000]
# Spacing values in record order and the flag bit of each.
SPACING_FLAG = [0, 1, 2, 6, 7, 8, 3, 4, 5, 9]
SPACING_MASK = [0x8000, 0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x400000, 0x800000,
                0x1000000, 0x200000]


def parse_block(block):
    size, n, index, keys = struct.unpack_from('<4I', block)
    assert size == len(block)
    groups = {}
    for i in range(n):
        key = struct.unpack_from('<I', block, keys + 4 * (n - 1 - i))[0]
        at, end = struct.unpack_from('<2I', block, index + 4 * i)
        groups[key] = block[at:end]
    return groups


def read_styles(data):
    pos = 0
    (count,) = struct.unpack_from('<i', data, pos)
    pos += 4
    styles = {}
    for _ in range(count):
        number, parent, kind, _res, keep, builtin, m = struct.unpack_from('<7i', data, pos)
        pos += 28
        groups = parse_block(data[pos:pos + m])
        pos += m
        for key, value in groups.items():
            if key in GROUP_SIZE:
                assert len(value) == GROUP_SIZE[key], (key, len(value))
        styles[number] = dict(parent=parent, groups=groups)
    resolved = {}
    for _ in range(count):
        (number,) = struct.unpack_from('<i', data, pos)
        resolved[number] = data[pos + 4:pos + 4 + 1184]
        pos += 4 + 1184
    assert pos == len(data)
    return styles, resolved


def chain(styles, number):
    out = []
    while number in styles and number not in out:
        out.append(number)
        number = styles[number]['parent']
    return out


def ints(b):
    return list(struct.unpack('<%di' % (len(b) // 4), b))


def per_value(styles, ch, key, count, flag_of):
    """Values from the root down; each style's flagged values replace those above."""
    values = [0] * count
    for k, number in enumerate(reversed(ch)):
        g = styles[number]['groups'].get(key)
        if k == 0:
            values = ints(g[4:]) if g else [0] * count
            continue
        if g is None:
            continue
        flags = struct.unpack_from('<I', g)[0]
        own = ints(g[4:])
        for i in range(count):
            if flags & (1 << flag_of[i]):
                values[i] = own[i]
    g = styles[ch[0]]['groups'].get(key)
    flags = struct.unpack_from('<I', g)[0] if g else 0
    return flags, values


def resolve(styles, number):
    rec = bytearray(1184)
    ch = chain(styles, number)
    mask = 0
    rflags = 0

    def put(name, payload):
        off, size = REC[name]
        assert len(payload) == size
        rec[off:off + size] = payload

    def whole(key):
        for i, n in enumerate(ch):
            g = styles[n]['groups'].get(key)
            if g is not None:
                return g, i == 0
        return None, False

    # fill, outline: only own defines
    for key, name, bit in ((205, 'fill', 0x1), (210, 'outline', 0x2)):
        g, own = whole(key)
        if g is None:
            return finish(rec, mask, rflags)
        put(name, g)
        if own:
            mask |= bit
    # font: face, size and style-word parts by value; other slots own
    root_first = list(reversed(ch))
    font = [0] * 8
    for k, n in enumerate(root_first):
        g = styles[n]['groups'].get(220)
        if k == 0:
            font = ints(g[4:]) if g else [0] * 8
            continue
        if g is None:
            continue
        flags = struct.unpack_from('<I', g)[0]
        own = ints(g[4:])
        if flags & 1:
            font[1] = own[1]
        if flags & 2:
            font[4] = own[4]
        sw = font[5] & 0xffffffff
        osw = own[5] & 0xffffffff
        for p, bits in enumerate(STYLE_PARTS):
            if flags & (4 << p):
                sw = (sw & ~bits) | (osw & bits)
        font[5] = struct.unpack('<i', struct.pack('<I', sw & 0xffffffff))[0]
    g = styles[ch[0]]['groups'].get(220)
    own = ints(g[4:]) if g else [0] * 8
    fflags = struct.unpack_from('<I', g)[0] if g else 0
    for i in (0, 2, 3, 6, 7):
        font[i] = own[i]
    put('font', struct.pack('<8i', *font))
    mask |= (0x4 if fflags & 1 else 0) | (0x400 if fflags & 2 else 0) | ((fflags << 1) & 0x3f8)
    pflags, place = per_value(styles, ch, 225, 3, [0, 1, 2])
    put('placement', struct.pack('<3i', *place))
    mask |= (0x2000 if pflags & 1 else 0) | (0x1000 if pflags & 2 else 0) | (0x800 if pflags & 4 else 0)

    def whole_group(key, name, bit, flagword=False):
        nonlocal mask, rflags
        g, own = whole(key)
        if g is None:
            return False
        put(name, g[4:])
        if own and struct.unpack_from('<I', g)[0] & 1:
            if flagword:
                rflags |= bit
            else:
                mask |= bit
        return True

    if not whole_group(230, 'alignment', 0x4000):
        return finish(rec, mask, rflags)
    sflags, spacing = per_value(styles, ch, 235, 10, SPACING_FLAG)
    put('spacing', struct.pack('<10i', *spacing))
    for i in range(10):
        if sflags & (1 << SPACING_FLAG[i]):
            mask |= SPACING_MASK[i]
    if not whole_group(260, 'decorations', 0x2, True):
        return finish(rec, mask, rflags)
    if not whole_group(240, 'tabs', 0x2000000):
        return finish(rec, mask, rflags)
    if not whole_group(245, 'bullet', 0x4000000):
        return finish(rec, mask, rflags)
    iflags, indents = per_value(styles, ch, 250, 4, [0, 1, 2, 3])
    put('indents', struct.pack('<4i', *indents))
    mask |= (iflags & 0xf) << 27
    if not whole_group(255, 'hyphenation', 0x80000000):
        return finish(rec, mask, rflags)
    whole_group(270, 'trailer', 0x1, True)
    return finish(rec, mask, rflags)


def finish(rec, mask, rflags):
    struct.pack_into('<II', rec, 0, mask & 0xffffffff, rflags)
    return bytes(rec)


def main():
    data = open(sys.argv[1], 'rb').read()
    styles, resolved = read_styles(data)
    failures = 0
    for number, got in resolved.items():
        want = resolve(styles, number)
        for name, (off, size) in REC.items():
            if got[off:off + size] != want[off:off + size]:
                failures += 1
                print('style %d: %s differs: engine %s model %s' % (
                    number, name, got[off:off + size][:16].hex(), want[off:off + size][:16].hex()))
        # The justification limits are never defined by a store.
        assert not (struct.unpack_from('<I', got)[0] & 0x1c00000) or number < 13, number
    print('%d styles resolved alike' % len(resolved) if not failures else '%d differences' % failures)
    sys.exit(1 if failures else 0)


main()
