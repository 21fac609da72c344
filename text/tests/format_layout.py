#!/usr/bin/env python3
"""Reads the default text format records the engine resolved (defaults.bin: the free-text
and the frame-text default, 1184 bytes each) with a struct description of the record
written from its field table, and checks every default value."""
import struct
import sys

# (name, struct code, offset)
FIELDS = [
    ('groupMask', 'I', 0), ('recordFlags', 'I', 4), ('fill', 'I', 8), ('outline', 'I', 12),
    ('fontReserved', 'i', 16), ('face', 'i', 20), ('face2', 'i', 24), ('face3', 'i', 28),
    ('size', 'i', 32), ('styleWord', 'I', 36), ('style2', 'I', 40), ('style3', 'I', 44),
    ('verticalShift', 'i', 48), ('horizontalShift', 'i', 52), ('charAngle', 'i', 56),
    ('alignment', 'I', 60), ('charSpacing', 'i', 64), ('boundarySpacing', 'i', 68),
    ('wordSpacing', 'i', 72), ('lineSpacing', 'I', 76), ('spaceBefore', 'I', 80),
    ('spaceAfter', 'I', 84), ('maxCharSpacing', 'i', 88), ('minWordSpacing', 'i', 92),
    ('maxWordSpacing', 'i', 96), ('spacingUnit', 'I', 100), ('kerning', 'i', 248),
    ('stopCount', 'h', 252), ('leaderSpacing', 'h', 254), ('leaderChar', 'h', 256),
    ('bulletPresent', 'i', 1028), ('bulletValue', 'i', 1032), ('bulletFace', 'i', 1040),
    ('bulletSize', 'i', 1052), ('bulletCode', 'H', 1088),
]
DECORATIONS = 104
TABS = 260
BULLET_ATTRS = (1068, 1088)
INDENTS = 1092
HYPHENATION = 1108
TRAILER = (1132, 1184)

EXPECTED_DECORATIONS = [(-90909, 45455), (-90909, 90909), (-90909, 45455), (-181819, 45455),
                        (845455, 45455), (868182, 90909), (800000, 45455), (890910, 45455),
                        (333333, 45455), (356060, 90909), (378788, 45455), (287878, 45455)]


def check(rec, label):
    assert len(rec) == 1184, label
    v = {name: struct.unpack_from('<' + code, rec, off)[0] for name, code, off in FIELDS}
    problems = []

    def want(name, value):
        if v[name] != value:
            problems.append('%s: %s is %r, not %r' % (label, name, v[name], value))

    want('groupMask', 0xffffffff & ~(0x400000 | 0x800000 | 0x1000000))
    want('recordFlags', 3)
    if not v['fill'] or not v['outline']:
        problems.append('%s: no fill or outline handle' % label)
    want('fontReserved', 0)
    want('face2', v['face'])
    want('face3', v['face'])
    want('size', 84666)
    want('style2', v['styleWord'])
    want('style3', v['styleWord'])
    if v['styleWord'] & 0x3ffff != 0x40:
        problems.append('%s: style word %#x is not plain' % (label, v['styleWord']))
    for name in ('verticalShift', 'horizontalShift', 'charAngle', 'alignment', 'charSpacing',
                 'boundarySpacing', 'spaceAfter', 'spacingUnit', 'kerning'):
        want(name, 0)
    want('wordSpacing', 1000000)
    want('lineSpacing', 1000000)
    want('spaceBefore', 1000000)
    want('maxCharSpacing', 2000000)
    want('minWordSpacing', 600000)
    want('maxWordSpacing', 3000000)
    rows = [struct.unpack_from('<3i', rec, DECORATIONS + 12 * i) for i in range(12)]
    if rows != [(0,) + r for r in EXPECTED_DECORATIONS]:
        problems.append('%s: decoration rows %r' % (label, rows))
    want('stopCount', 12)
    want('leaderSpacing', 1)
    want('leaderChar', 46)
    stops = [struct.unpack_from('<3i', rec, TABS + 12 * i) for i in range(64)]
    if stops != [(0, 0, 127000 * (i + 1)) for i in range(12)] + [(0, 0, 0)] * 52:
        problems.append('%s: tab stops %r' % (label, stops[:13]))
    want('bulletPresent', 0)
    want('bulletValue', 0)
    want('bulletSize', 84666)
    if v['bulletCode'] <= 32:
        problems.append('%s: bullet code %d' % (label, v['bulletCode']))
    if any(rec[BULLET_ATTRS[0]:BULLET_ATTRS[1]]):
        problems.append('%s: bullet bytes 40-59 not zero' % label)
    if struct.unpack_from('<4i', rec, INDENTS) != (0, 0, 0, 0):
        problems.append('%s: indents' % label)
    if struct.unpack_from('<6i', rec, HYPHENATION) != (0, 0, 6, 3, 2, 127000):
        problems.append('%s: hyphenation %r' % (label, struct.unpack_from('<6i', rec, HYPHENATION)))
    if any(rec[TRAILER[0]:TRAILER[1]]):
        problems.append('%s: trailer not zero' % label)
    return problems


def main():
    data = open(sys.argv[1] + '/defaults.bin', 'rb').read()
    assert len(data) == 2 * 1184, len(data)
    problems = check(data[:1184], 'free text') + check(data[1184:], 'frame text')
    # Each style owns its own handles: the records agree but for the handle slots.
    def masked(rec):
        rec = bytearray(rec)
        rec[8:16] = bytes(8)
        rec[1080:1088] = bytes(8)
        return bytes(rec)
    if masked(data[:1184]) != masked(data[1184:]):
        problems.append('the two defaults differ')
    for p in problems:
        print(p)
    print('default records as described' if not problems else '%d problems' % len(problems))
    sys.exit(1 if problems else 0)


main()
