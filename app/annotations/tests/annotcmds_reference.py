#!/usr/bin/env python3
"""Reference table of the annotation editing commands' rules, worked out from their
description for annotcmds_test to compare with what the document computes:

    annotcmds_reference.py OUT   write OUT, one case a line:

    style CMD WORD GROUPS NEWWORD   the change record of a style command (33040 bold,
                                    33041 italic, 33042 underline) on a text whose style
                                    word is WORD: its group mask and style word
    check CMD WORD 0|1              the command's check mark for that style word
    tint CMD B0..B11 R0..R11        a colour record (12 bytes, hex) and its tint
    width CMD WIDTH                 outline width of a width command

Style values (low 18 bits): 64 regular, 128 italic, 4096 bold, 8192 bold italic;
underline kind in bits 18-20.
"""

import struct
import sys

REGULAR, ITALIC, BOLD, BOLD_ITALIC = 64, 128, 4096, 8192
BOLD_CMD, ITALIC_CMD, UNDERLINE_CMD = 33040, 33041, 33042
STYLE_GROUP, UNDERLINE_GROUP = 0x8, 0x10

BOLD_TOGGLE = {BOLD: REGULAR, BOLD_ITALIC: ITALIC, 0: BOLD, REGULAR: BOLD, ITALIC: BOLD_ITALIC}
ITALIC_TOGGLE = {ITALIC: REGULAR, BOLD_ITALIC: BOLD, 0: ITALIC, REGULAR: ITALIC, BOLD: BOLD_ITALIC}

OUTLINE_TINTS = dict(zip(range(33074, 33081), [0, 10, 30, 50, 70, 90, 100]))
FILL_TINTS = dict(zip(range(33091, 33097), [0, 10, 30, 50, 70, 100]))
WIDTHS = {33063: 762, 33064: 7112, 33065: 28194, 33072: 56388}


def style_change(cmd, word):
    value = word & 0x3FFFF
    if cmd == UNDERLINE_CMD:
        kind = (word >> 18) & 7
        kind = {1: 0, 0: 1}.get(kind, kind)
        return UNDERLINE_GROUP, kind << 18
    toggle = BOLD_TOGGLE if cmd == BOLD_CMD else ITALIC_TOGGLE
    if value in toggle:
        return STYLE_GROUP, toggle[value]
    return 0, 0


def checked(cmd, word):
    value = word & 0x3FFFF
    if cmd == BOLD_CMD:
        return value in (BOLD, BOLD_ITALIC)
    if cmd == ITALIC_CMD:
        return value in (ITALIC, BOLD_ITALIC)
    return (word >> 18) & 7 == 1


def record(model, palette, extra, comp):
    return struct.pack("<HHi4B", model, palette, extra, *comp)


def tint(cmd, colour):
    percent = OUTLINE_TINTS.get(cmd, FILL_TINTS.get(cmd))
    model = struct.unpack_from("<H", colour)[0]
    if model == 1:  # spot ink: first word 0, second the percentage
        return record(1, 3, 0, list(struct.pack("<HH", 0, percent)))
    return record(2, 5, 0, [0, 0, 0, percent])


def main(out):
    lines = []
    words = [0, REGULAR, ITALIC, BOLD, BOLD_ITALIC, 32, 0x10000 | BOLD]
    words += [w | (kind << 18) for w in (REGULAR, BOLD_ITALIC) for kind in (1, 2, 5)]
    for cmd in (BOLD_CMD, ITALIC_CMD, UNDERLINE_CMD):
        for word in words:
            groups, new = style_change(cmd, word)
            lines.append("style %d %d %d %d" % (cmd, word, groups, new))
            lines.append("check %d %d %d" % (cmd, word, int(checked(cmd, word))))
    colours = [
        record(1, 3, 0, list(struct.pack("<HH", 17, 100))),  # spot ink 17 at full strength
        record(5, 5, 0, [10, 20, 200, 0]),                   # an RGB colour
        record(2, 5, 0, [20, 0, 40, 0]),                     # a CMYK colour
        record(0, 0, 0, [0, 0, 0, 0]),                       # nothing to start from
    ]
    for cmd in list(OUTLINE_TINTS) + list(FILL_TINTS):
        for colour in colours:
            lines.append("tint %d %s %s" % (cmd, colour.hex(), tint(cmd, colour).hex()))
    for cmd, width in WIDTHS.items():
        lines.append("width %d %d" % (cmd, width))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
