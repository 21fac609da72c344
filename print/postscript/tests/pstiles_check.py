#!/usr/bin/env python3
"""Renders the drawing that pstiles_test wrote tiled (tiles.ps, one tile a page) and whole
(untiled.ps) with Ghostscript, stitches the tiles (the first row is the drawing's bottom
row) and compares the result with the whole rendering.

usage: pstiles_check.py WORKDIR PROLOG

tiles.txt: "across down tileWidth tileHeight" (points). The prolog goes in front of both.
"""
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
from PIL import Image

DPI = 50


def render(prolog, document, width_pt, height_pt, folder, stem):
    ps = "%!PS\n" + prolog + "\nNorvaDict begin\n" + document + "\nend\n"
    source = folder / f"{stem}.ps"
    source.write_text(ps, encoding="latin-1")
    out = subprocess.run(["gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m", f"-r{DPI}",
                          f"-dDEVICEWIDTHPOINTS={width_pt}", f"-dDEVICEHEIGHTPOINTS={height_pt}", "-dFIXEDMEDIA",
                          "-dGraphicsAlphaBits=1", "-dTextAlphaBits=1",
                          f"-sOutputFile={folder}/{stem}-%03d.png", str(source)], capture_output=True)
    if out.returncode != 0:
        print("FAIL: Ghostscript:", out.stderr.decode(errors="replace")[-2000:])
        sys.exit(1)
    return [np.asarray(Image.open(p).convert("RGB")) for p in sorted(folder.glob(f"{stem}-*.png"))]


def main():
    work, prolog = Path(sys.argv[1]), Path(sys.argv[2]).read_text(encoding="latin-1")
    across, down, tile_w, tile_h = (float(v) for v in (work / "tiles.txt").read_text().split())
    across, down = int(across), int(down)
    with tempfile.TemporaryDirectory() as tmp:
        folder = Path(tmp)
        tiles = render(prolog, (work / "tiles.ps").read_text(encoding="latin-1"), tile_w, tile_h, folder, "tile")
        whole = render(prolog, (work / "untiled.ps").read_text(encoding="latin-1"), tile_w * across,
                       tile_h * down, folder, "whole")
    failures = 0
    if len(tiles) != across * down or len(whole) != 1:
        print(f"FAIL: {len(tiles)} tile pages for {across} x {down}, {len(whole)} whole pages")
        return 1
    th, tw = tiles[0].shape[:2]
    stitched = np.zeros((th * down, tw * across, 3), np.uint8)
    for t, tile in enumerate(tiles):
        row, column = divmod(t, across)
        top = (down - 1 - row) * th
        stitched[top:top + th, column * tw:(column + 1) * tw] = tile
        if (tile < 250).any(axis=2).sum() == 0:
            print(f"FAIL: tile {t} is blank")
            failures += 1
    reference = whole[0]
    if reference.shape != stitched.shape:
        print(f"FAIL: whole page {reference.shape}, stitched {stitched.shape}")
        return 1
    differ = (np.abs(reference.astype(int) - stitched.astype(int)).max(axis=2) > 8)
    inked = (reference < 250).any(axis=2).sum()
    # Edges may round to the other pixel at a tile seam; anything more is a misplaced tile.
    if differ.sum() > 0.0005 * differ.size or inked < 0.3 * differ.size:
        ys, xs = np.nonzero(differ)
        print(f"FAIL: {differ.sum()} of {differ.size} pixels differ (first at {list(zip(xs[:5], ys[:5]))}),"
              f" {inked} inked")
        Image.fromarray(stitched).save(work / "stitched.png")
        Image.fromarray(reference).save(work / "whole.png")
        failures += 1
    print(f"{1 - min(failures, 1)} passed, {min(failures, 1)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
