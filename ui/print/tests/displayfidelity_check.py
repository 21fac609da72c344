#!/usr/bin/env python3
"""Compares every output of the fidelity scene with the display's picture, element by element.

displayfidelity_test leaves in WORKDIR: elements.txt (one line per element: name and its
pixel box left top right bottom), display.bmp (the reference) and one BMP per output,
and scene.ps (the scene through PrintJobRun); and the same files named library-* for a
second page, the vector patterns and the texture of the fill libraries drawn through
their own tile procedures, checked the same way. The document is rendered by Ghostscript at
the page's 100 dpi with -dUseFastColor (colours converted by the plain formulas the
PostScript itself uses) and the page cut from the sheet where the print manager placed
it (found by where the ink begins, within two pixels either way, the best match taken).

In each element's box a pixel differs when one channel differs by more than 48 from every
pixel of the other picture within one pixel of it (either way: an edge a pixel apart does
not count, a missing line does); an element passes at most 2 % differing pixels (PostScript 4 %: anti-aliasing and colour
rounding), or the limit ALLOWED gives it on one output, with its reason. An element the
display leaves blank fails the scene itself. The enhanced metafile played by the
importer and by the platform must agree within 1 % of the page. The measure itself must
see every element of the display missing, moved 3 pixels, turned over (where that shows)
or with its colours turned round (where it has colour), beyond the element's largest
limit.
An element that changes what lies beneath it (the lens) must differ, on the display, from
display-no-lens.bmp (the same scene without it) in at least a tenth of its box: a lens
that draws nothing would otherwise match on every output. An underlined text must show its
rule on the display (a row of ink across three quarters of its letters' width): a rule no
output draws would otherwise match too.

Left for a person: every picture as PNG, montage.png (one row per output, the display
beside it) and table.txt (element x output, differing per cent, and the allowed limits
with their reasons).

usage: displayfidelity_check.py WORKDIR
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image, ImageDraw

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
import scratch  # noqa: E402

THRESHOLD = 48
TOLERANCE = 0.02
PS_TOLERANCE = 0.04
PLAYERS_TOLERANCE = 0.01
# Elements drawn over others to change them, with the picture of the scene without them.
EFFECTS = {"lens": "display-no-lens.bmp"}
EFFECT_CHANGE = 0.10
# Texts drawn with an underline, and the share of their ink's width the rule must span.
RULED = ("text-underlined", "text-all-styles")
RULE_SPAN = 0.75

# Output name, what it is. The Windows metafile is recorded one record unit a pixel (846
# internal units), and compared with the display's drawing at that scale (display-wmf).
OUTPUTS = [
    ("raster", "raster driver"),
    ("wmf-wine", "metafile DC -> WMF, Wine PlayMetaFile"),
    ("wmf-player", "metafile DC -> WMF, project player"),
    ("emf-wine", "metafile DC -> EMF, Wine PlayEnhMetaFile"),
    ("emf-player", "metafile DC -> EMF, project player"),
    ("nmx-player", "binary metafile writer -> player"),
    ("nmf-player", "token metafile writer -> player"),
    ("printer", "GDI printer driver"),
    ("postscript", "PrintJobRun -> Ghostscript"),
]

# Elements held to a limit of their own on one output, with the reason: (output, element)
# -> (limit, why). Printed with every run and written under the table. Each limit lies
# below what the element's box shows missing, moved, turned over or recoloured (checked
# by check_tolerance), so such an element still fails.
UNSMOOTHED = ("the display's glyph edges are grey (the system smooths them), a printer's glyphs are "
              "filled outlines, never smoothed")
SMALL_TEXT = ("; held below the 4 %% tolerance: the text's ink is only %s of the box, so 4 %% would "
              "not see it recoloured")
ALLOWED = {
    ("printer", "text-plain"): (0.035, UNSMOOTHED),
    ("printer", "text-on-path"): (0.035, UNSMOOTHED),
    ("printer", "text-rotated"): (0.035, UNSMOOTHED),
    ("printer", "text-bold"): (0.035, UNSMOOTHED),
    ("printer", "text-italic"): (0.035, UNSMOOTHED),
    ("printer", "text-underlined"): (0.035, UNSMOOTHED),
    ("printer", "text-all-styles"): (0.035, UNSMOOTHED),
    ("postscript", "text-plain"): (0.05, UNSMOOTHED + "; Ghostscript fills every pixel an outline touches, so "
                                   "stems are a pixel heavier"),
    ("postscript", "text-on-path"): (0.035, UNSMOOTHED + SMALL_TEXT % "4.5 %"),
    ("postscript", "text-rotated"): (0.035, UNSMOOTHED + SMALL_TEXT % "4.9 %"),
    ("printer", "vector-bricks"): (0.18, "the printer driver renders a vector pattern's tile at half its resolution in "
                                   "a raster context, whose fills take in the pixels of their edges: every edge in "
                                   "the tile lies up to two of the stand-in's 100 dpi pixels further out, which the "
                                   "bricks' many joints show (at a printer's resolution it is a fraction of a pixel)"),
}
# A misplaced element: moved this many pixels right and down within its box.
MOVE = 3


def load(path):
    return np.asarray(Image.open(path).convert("RGB")).astype(int)


def close(a, b):
    return ~(np.abs(a - b) > THRESHOLD).any(axis=2)


def unmatched(a, b):
    """Pixels of a that no pixel of b within one pixel matches."""
    h, w = a.shape[:2]
    padded = np.pad(b, ((1, 1), (1, 1), (0, 0)), mode="edge")
    found = np.zeros((h, w), dtype=bool)
    for dy in range(3):
        for dx in range(3):
            found |= close(a, padded[dy:dy + h, dx:dx + w])
    return ~found


def differing(want, got, box):
    """The share of the box's pixels that differ: a pixel of either picture that no pixel
    of the other within one pixel matches (edges a pixel apart do not count)."""
    left, top, right, bottom = box
    a, b = want[top:bottom, left:right], got[top:bottom, left:right]
    return float((unmatched(a, b) | unmatched(b, a)).mean())


def limit_for(output, name):
    if (output, name) in ALLOWED:
        return ALLOWED[(output, name)][0]
    return PS_TOLERANCE if output == "postscript" else TOLERANCE


def longest_rule(picture, box):
    """The longest run of ink in a row of the box, and the width of all its ink."""
    left, top, right, bottom = box
    ink = (np.abs(picture[top:bottom, left:right] - 255) > THRESHOLD).any(axis=2)
    columns = np.nonzero(ink.any(axis=0))[0]
    longest = 0
    for row in ink:
        run = 0
        for v in row:
            run = run + 1 if v else 0
            longest = max(longest, run)
    return longest, (int(columns[-1] - columns[0] + 1) if len(columns) else 0)


def check_tolerance(want, elements, failures):
    """The measure sees an element missing, moved, turned over or recoloured in every box
    that the display drew something into, beyond the largest limit the element has."""
    for name, (left, top, right, bottom) in elements:
        box = want[top:bottom, left:right]
        if (np.abs(box - 255) > THRESHOLD).any(axis=2).mean() < 0.01:
            continue
        limit = max(limit_for(output, name) for output, _ in OUTPUTS)
        moved = np.full_like(box, 255)
        moved[MOVE:, MOVE:] = box[:-MOVE, :-MOVE]
        cases = {"missing": np.full_like(box, 255), "moved": moved}
        # Colours turned round show where the element has colour (not black and white).
        if (box.max(axis=2) - box.min(axis=2) > THRESHOLD).mean() > 0.01:
            cases["recoloured"] = box[:, :, [1, 2, 0]]
        if differing(box, box[::-1], (0, 0, box.shape[1], box.shape[0])) > 0.05:
            cases["flipped"] = box[::-1]
        for what, changed in cases.items():
            got = want.copy()
            got[top:bottom, left:right] = changed
            if differing(want, got, (left, top, right, bottom)) <= limit:
                failures.append("the measure does not see %s %s beyond %.1f %%" % (name, what, 100 * limit))


def render_postscript(path, width, height):
    out = scratch.folder("fidelity")
    png = os.path.join(out, "page.png")
    result = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dUseFastColor", "-sDEVICE=png16m",
                             "-r100", "-dTextAlphaBits=1", "-dGraphicsAlphaBits=1", "-o", png, path],
                            capture_output=True, text=True)
    if result.returncode != 0 or "Error" in result.stdout + result.stderr:
        raise AssertionError("%s: Ghostscript: %s" % (os.path.basename(path), result.stdout + result.stderr))
    return load(png)


def ink_corner(picture):
    ys, xs = np.nonzero((picture < 250).any(axis=2))
    return (int(ys.min()), int(xs.min())) if len(xs) else (0, 0)


def cut_page(sheet, want):
    """The page from the sheet: where the ink of the sheet begins as the display's does,
    then the offset of at most 2 pixels either way that matches the display best."""
    h, w = want.shape[:2]
    (sy, sx), (wy, wx) = ink_corner(sheet), ink_corner(want)
    best = None
    for dy in range(-2, 3):
        for dx in range(-2, 3):
            top, left = sy - wy + dy, sx - wx + dx
            if top < 0 or left < 0 or top + h > sheet.shape[0] or left + w > sheet.shape[1]:
                continue
            page = sheet[top:top + h, left:left + w]
            score = (np.abs(page - want) > THRESHOLD).any(axis=2).mean()
            if best is None or score < best[0]:
                best = (score, page, top, left)
    if best is None:
        return None
    print("postscript: the page lies %d pixels down and %d across the sheet" % (best[2], best[3]))
    return best[1]


def montage(workdir, prefix, pictures, names):
    """One row per output: the display on the left, the output beside it."""
    h, w = pictures[0].shape[:2]
    label = 18
    rows = max(1, len(pictures) - 1)
    sheet = Image.new("RGB", (2 * w + 30, rows * (h + label + 10)), "white")
    draw = ImageDraw.Draw(sheet)
    for row in range(rows):
        y = row * (h + label + 10)
        for column, index in enumerate((0, row + 1)):
            if index >= len(pictures):
                continue
            x = column * (w + 20)
            draw.text((x + 4, y + 2), names[index], fill="black")
            sheet.paste(Image.fromarray(pictures[index].astype(np.uint8)), (x, y + label))
            draw.rectangle([x, y + label, x + w - 1, y + label + h - 1], outline=(180, 180, 180))
    path = os.path.join(workdir, prefix + "montage.png")
    sheet.save(path)
    return path


def check_page(workdir, prefix, effects):
    """The failures of one page whose files are named with prefix: its elements, its
    pictures and its PostScript document (PREFIXscene.ps)."""
    elements = []
    with open(os.path.join(workdir, prefix + "elements.txt")) as f:
        for line in f:
            parts = line.split()
            if parts:
                elements.append((parts[0], tuple(int(v) for v in parts[1:5])))
    want = load(os.path.join(workdir, prefix + "display.bmp"))
    failures = []
    white = np.full_like(want, 255)
    for name, box in elements:
        if differing(white, want, box) < 0.01:
            failures.append("display: %s is blank" % name)
    for name, box in elements:
        if name in effects:
            path = os.path.join(workdir, effects[name])
            if not os.path.exists(path):
                failures.append("display: no picture %s" % effects[name])
                continue
            change = differing(load(path), want, box)
            print("display: %s changes %.1f %% of its box" % (name, 100 * change))
            if change < EFFECT_CHANGE:
                failures.append("display: %s changes only %.1f %% of its box (at least %.0f %%)"
                                % (name, 100 * change, 100 * EFFECT_CHANGE))
    for name, box in elements:
        if name in RULED:
            rule, width = longest_rule(want, box)
            print("display: %s has a rule of %d pixels under %d" % (name, rule, width))
            if rule < RULE_SPAN * width:
                failures.append("display: %s shows no rule under its letters (%d of %d pixels)" % (name, rule, width))
    played = os.path.join(workdir, prefix + "nmx-play.txt")
    if not os.path.exists(played) or open(played).read().strip() != "0":
        failures.append("nmx-player: the binary metafile player answers %s (records left out)"
                        % (open(played).read().strip() if os.path.exists(played) else "nothing"))

    wmf_want = load(os.path.join(workdir, prefix + "display-wmf.bmp"))
    check_tolerance(want, elements, failures)
    pictures, names, table = [want], ["display"], {}
    for output, _ in OUTPUTS:
        if output == "postscript":
            path = os.path.join(workdir, prefix + "scene.ps")
            try:
                got = cut_page(render_postscript(path, *want.shape[1::-1]), want) if os.path.exists(path) else None
            except AssertionError as error:
                failures.append("%s: %s" % (output, error))
                continue
        else:
            path = os.path.join(workdir, prefix + output + ".bmp")
            got = load(path) if os.path.exists(path) else None
        if got is None or got.shape != want.shape:
            failures.append("%s: no picture" % output)
            continue
        Image.fromarray(got.astype(np.uint8)).save(os.path.join(workdir, prefix + output + ".png"))
        pictures.append(got)
        names.append(output)
        reference = wmf_want if output.startswith("wmf") else want
        for name, box in elements:
            d = differing(reference, got, box)
            table[(name, output)] = d
            limit = limit_for(output, name)
            if d > limit:
                failures.append("%s: %s differs in %.1f %% of its box (at most %.1f %%)"
                                % (output, name, 100 * d, 100 * limit))
    Image.fromarray(want.astype(np.uint8)).save(os.path.join(workdir, prefix + "display.png"))

    # The two enhanced-metafile players agree over the whole page.
    if "emf-wine" in names and "emf-player" in names:
        a, b = pictures[names.index("emf-wine")], pictures[names.index("emf-player")]
        whole = (0, 0, want.shape[1], want.shape[0])
        players = differing(a, b, whole)
        print("emf player against Wine over the page: %.2f %%" % (100 * players))
        if players > PLAYERS_TOLERANCE:
            failures.append("the enhanced-metafile player and Wine's differ in %.2f %% of the page" % (100 * players))

    outputs = [o for o, _ in OUTPUTS if o in names]
    lines = ["| element | " + " | ".join(outputs) + " |", "|---|" + "---|" * len(outputs)]
    for name, _ in elements:
        cells = []
        for o in outputs:
            d = table.get((name, o))
            mark = ""
            if d is not None and d > limit_for(o, name):
                mark = " !"
            elif (o, name) in ALLOWED:
                mark = " (limit %.1f)" % (100 * limit_for(o, name))
            cells.append("-" if d is None else "%.1f%s" % (100 * d, mark))
        lines.append("| %s | %s |" % (name, " | ".join(cells)))
    text = "\n".join(lines)
    with open(os.path.join(workdir, prefix + "table.txt"), "w") as f:
        f.write(text + "\n")
        for (o, name), (limit, why) in sorted(ALLOWED.items()):
            if (name, o) not in table:
                continue
            line = "%s / %s: at most %.1f %% (measured %.1f %%): %s" % (o, name, 100 * limit,
                                                                     100 * table[(name, o)], why)
            f.write(line + "\n")
            print(line)
    print(text)
    print("montage: %s" % montage(workdir, prefix, pictures, names))
    return failures


def main(workdir):
    # The scene, then the fills of the libraries (library-*).
    failures = check_page(workdir, "", EFFECTS) + check_page(workdir, "library-", {})
    if failures:
        print("\n".join(failures))
        return 1
    print("every output draws every element as the display does")
    return 0


if __name__ == "__main__":
    sys.exit(scratch.run(main, sys.argv[1]))
