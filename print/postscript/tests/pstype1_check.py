"""Checks the Type 1 fonts that pstype1_test generated from DejaVu Sans, from outside:
t1disasm decrypts them (only hsbw, rmoveto, rlineto, rrcurveto, closepath and endchar, with
lenIV 4), fontTools reads them, and Ghostscript's rendering of a line of text in the
generated font matches Cairo's filling of the TrueType glyphs read with fontTools.

usage: pstype1_check.py WORKDIR TTFFILE"""
import os
import re
import subprocess
import sys

import cairo
import numpy as np
from fontTools.misc import eexec, psLib
from fontTools.misc.psCharStrings import T1CharString
from fontTools.pens.basePen import BasePen
from fontTools.t1Lib import T1Font
from fontTools.ttLib import TTFont

ALLOWED = {"hsbw", "rmoveto", "rlineto", "rrcurveto", "closepath", "endchar"}
TEXT = "Hamburgefonstiv\u00e9\u00fc\u00df"
SIZE = 100
WIDTH, HEIGHT, X0, BASE = 1100, 200, 20, 60


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def segments(data):
    """The PFB segments as (type, bytes)."""
    at, out = 0, []
    while at + 2 <= len(data):
        if data[at] != 0x80:
            fail("segment marker missing at %d" % at)
        kind = data[at + 1]
        if kind == 3:
            return out
        length = int.from_bytes(data[at + 2:at + 6], "little")
        out.append((kind, data[at + 6:at + 6 + length]))
        at += 6 + length
    fail("no end segment")


def to_pfa(data):
    parts = []
    for kind, body in segments(data):
        if kind == 1:
            parts.append(body.decode("latin-1").replace("\r", "\n"))
        else:
            hexed = body.hex()
            parts.append("\n".join(hexed[i:i + 64] for i in range(0, len(hexed), 64)) + "\n")
    return "".join(parts)


def check_disassembly(path, expected_glyphs):
    out = subprocess.run(["t1disasm", path], capture_output=True, text=True, check=True).stdout
    if "/lenIV 4 def" not in out:
        fail("lenIV 4 missing in %s" % path)
    glyphs = re.findall(r"^/(\S*) \{\n(.*?)\n\s*\} (?:ND|\|-)", out, re.S | re.M)
    names = {name for name, _ in glyphs}
    if names != expected_glyphs:
        fail("%s: charstrings %s, expected %s" % (path, sorted(names), sorted(expected_glyphs)))
    for name, body in glyphs:
        commands = {w for w in body.split() if not re.fullmatch(r"-?\d+", w)}
        if not commands <= ALLOWED:
            fail("%s glyph /%s uses %s" % (path, name, commands - ALLOWED))
        words = body.split()
        if words[2] != "hsbw" or words[-1] != "endchar":
            fail("%s glyph /%s: %s ... %s" % (path, name, words[:3], words[-1]))
    print("%s: %d charstrings, commands %s" % (os.path.basename(path), len(glyphs), sorted(ALLOWED)))
    return {name: int(body.split()[1]) for name, body in glyphs}


def check_fonttools(path, glyph):
    # fontTools' own parse() expects subroutines, which these fonts do not have (they are
    # optional in the format): its PostScript reader is used directly.
    reader = T1Font(path)
    font = psLib.suckfont(reader.data, reader.encoding)
    if font["FontName"] != "DejaVuSans":
        fail("fontTools font name %r" % font["FontName"])
    charstrings = font["CharStrings"]
    if glyph not in charstrings:
        fail("fontTools lacks /%s" % glyph)
    if font["Private"].get("lenIV") != 4:
        fail("fontTools reads lenIV %r" % font["Private"].get("lenIV"))
    plain, _ = eexec.decrypt(charstrings[glyph], 4330)
    cs = T1CharString(plain[4:], subrs=[])
    cs.decompile()
    ops = {t for t in cs.program if isinstance(t, str)}
    if not ops <= ALLOWED:
        fail("fontTools reads operators %s" % ops)
    print("fontTools: %d charstrings, /%s %s" % (len(charstrings), glyph, sorted(ops)))


def render_gs(pfa, text_codes):
    """Rendered at four times the resolution and reduced to coverage, so that both pictures
    are cut at half coverage."""
    ps = "%!PS\n" + pfa + "\n/DejaVuSans findfont %d scalefont setfont\n%d %d moveto (%s) show showpage\n" % (
        SIZE, X0, BASE, "".join("\\%03o" % c for c in text_codes))
    out = subprocess.run(["gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pgmraw", "-r288",
                          "-g%dx%d" % (4 * WIDTH, 4 * HEIGHT), "-dGraphicsAlphaBits=1", "-dTextAlphaBits=1",
                          "-sOutputFile=-", "-"], input=ps.encode("latin-1"), capture_output=True, check=True).stdout
    end = 0
    for _ in range(3):  # P5, size, maxval; comment lines do not count
        end = out.index(b"\n", end) + 1
        while out[end:end + 1] == b"#":
            end = out.index(b"\n", end) + 1
    ink = np.frombuffer(out[end:end + 16 * WIDTH * HEIGHT], dtype=np.uint8).reshape(4 * HEIGHT, 4 * WIDTH) < 128
    coverage = ink.reshape(HEIGHT, 4, WIDTH, 4).mean(axis=(1, 3))
    return coverage >= 0.5


class CairoPen(BasePen):
    def __init__(self, glyphset, ctx, x, scale):
        super().__init__(glyphset)
        self.ctx, self.x, self.scale = ctx, x, scale

    def _pt(self, p):
        return self.x + p[0] * self.scale, HEIGHT - BASE - p[1] * self.scale

    def _moveTo(self, p):
        self.ctx.move_to(*self._pt(p))

    def _lineTo(self, p):
        self.ctx.line_to(*self._pt(p))

    def _curveToOne(self, p1, p2, p3):
        self.ctx.curve_to(*self._pt(p1), *self._pt(p2), *self._pt(p3))

    def _closePath(self):
        self.ctx.close_path()


T1_NAMES = {"\u00e9": "eacute", "\u00fc": "udieresis", "\u00df": "germandbls"}


def render_cairo(ttf_path, widths):
    """The TrueType glyphs, each placed by the generated font's advance width, so that the
    comparison is of the outlines."""
    font = TTFont(ttf_path)
    glyphset = font.getGlyphSet()
    cmap = font.getBestCmap()
    scale = SIZE / font["head"].unitsPerEm
    surface = cairo.ImageSurface(cairo.FORMAT_A8, WIDTH, HEIGHT)
    ctx = cairo.Context(surface)
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    x = X0
    for ch in TEXT:
        name = cmap[ord(ch)]
        glyphset[name].draw(CairoPen(glyphset, ctx, x, scale))
        x += widths[T1_NAMES.get(ch, ch)] * SIZE / 1000.0
    ctx.fill()
    surface.flush()
    stride = surface.get_stride()
    data = np.frombuffer(surface.get_data(), dtype=np.uint8).reshape(HEIGHT, stride)[:, :WIDTH]
    return data >= 128


def main():
    work, ttf = sys.argv[1], sys.argv[2]
    dejavu = os.path.join(work, "dejavu.pfb")
    # The no-break space (160) has no outline: its name stays in the Encoding only.
    names = {".notdef", "space"} | {n for n in (
        "H a m b u r g e f o n s t i v eacute udieresis germandbls parenleft").split()}
    widths = check_disassembly(dejavu, names)
    check_disassembly(os.path.join(work, "symbol.pfb"), {".notdef", "c32", "c65", "c66"})
    check_fonttools(dejavu, "eacute")
    data = open(dejavu, "rb").read()
    ghost = render_gs(to_pfa(data), [ord(c) for c in TEXT.encode("cp1252").decode("latin-1")])
    reference = render_cairo(ttf, widths)
    union = np.logical_or(ghost, reference).sum()
    inter = np.logical_and(ghost, reference).sum()
    iou = inter / union if union else 0.0
    print("ink: Ghostscript %d, Cairo %d, IoU %.4f" % (ghost.sum(), reference.sum(), iou))
    if reference.sum() < 2000 or iou < 0.97:
        fail("area IoU %.4f below 0.97" % iou)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
