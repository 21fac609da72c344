#!/bin/bash
# A picture (side x side RGB: gradients with a little noise) written as PostScript by the
# driver (psimagebench, under Wine; RGB, level 2, the rows in base-85) against Cairo's
# PostScript surface (level 2) painting the same pixels: Cairo compresses the pixels before
# its base-85, so that row compares our image output with Cairo's at the same picture
# (time and size). The second row is the base-85 work alone on equal bytes: a JPEG of
# noise of the same size (natively, Pillow; about as many bytes as the picture's pixels)
# written by our base-85 writer in the driver's rows on the page of a whole document and by
# Cairo from an image carrying that JPEG, which Cairo writes as it is, a whole document too
# (no compression on either side; each document's prolog and page set-up are its own). Cairo is
# Debian's i386 build under the same processor emulation as our code (scripts/anchors).
#
#     BUILD_DIR=/path/to/build drawing/drivers/postscript/bench/run_psimagebench.sh [side] [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
SIDE="${1:-1000}"
ROUNDS="${2:-3}"
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/scripts/benchorder.sh"
wine_session_start >/dev/null
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
/usr/bin/python3 - "$SIDE" <<'PY'
import sys
import numpy as np
from PIL import Image
side = int(sys.argv[1])
y, x = np.mgrid[0:side, 0:side]
rng = np.random.default_rng(77)
noise = rng.integers(0, 4, (side, side))
rgb = np.stack([(x * 256 // side + noise) & 255, (y * 256 // side + noise) & 255,
                ((x + y) * 128 // side + 2 * noise) & 255], axis=-1).astype(np.uint8)
with open("picture.ppm", "wb") as f:
    f.write(b"P6 %d %d 255\n" % (side, side))
    f.write(rgb.tobytes())
# Noise, so that the JPEG is about as many bytes as the picture's pixels.
Image.fromarray(rng.integers(0, 256, (side, side, 3)).astype(np.uint8), "RGB").save("noise.jpg", quality=100)
PY
NORVA_BINARY_DIR="$(wine_windows_path "$BUILD_DIR")"
NORVA_SOURCE_DIR="$(wine_windows_path "$ROOT")"
export NORVA_BINARY_DIR NORVA_SOURCE_DIR
ANCHOR="$(bash "$ROOT/scripts/anchors/build.sh" cairo_psimage)"
run_ours() {
    ours="$(wine "$BUILD_DIR/bin/psimagebench.exe" picture.ppm noise.jpg "$ROUNDS" </dev/null 2>/dev/null |
            tr -d '\r' | tail -1)"
}
run_anchor() { theirs="$("$ANCHOR" picture.ppm noise.jpg "$ROUNDS")"; }
bench_sides run_ours run_anchor
echo "$ours"
echo "$theirs"
/usr/bin/python3 - "$ours" "$theirs" <<'PY'
import sys
ours = dict(kv.split("=", 1) for kv in sys.argv[1].split())
cairo = dict(kv.split("=", 1) for kv in sys.argv[2].split())
print("picture: time ratio=%.2f size ratio=%.2f (ours / Cairo's)"
      % (float(ours["ours_ms"]) / float(cairo["cairo_ms"]), int(ours["ours_bytes"]) / int(cairo["cairo_bytes"])))
print("base-85 of the %s JPEG bytes: time ratio=%.2f (ours / Cairo's)"
      % (ours["compressed_bytes"], float(ours["ours_base85_ms"]) / float(cairo["cairo_jpeg_ms"])))
PY
