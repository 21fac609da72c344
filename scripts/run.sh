#!/bin/bash
# The program's main job as far as the system can show it: builds everything and has
# the mapping engine draw the shipped world and US maps through its display device
# into memory device contexts under Wine, saved as pictures in out/ (BMP, and PNG
# when ImageMagick is there), and answer picks at a few places.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

bash "$ROOT/scripts/build.sh"

source "$ROOT/scripts/wine-session.sh"
wine_session_start
mkdir -p "$ROOT/out"
wine "$BUILD_DIR/demo/engine_demo.exe" "$ROOT/data" "$ROOT/out"
if command -v convert >/dev/null && convert -version >/dev/null 2>&1; then
    for picture in world usstates; do
        convert "$ROOT/out/$picture.bmp" "$ROOT/out/$picture.png" && echo "wrote $ROOT/out/$picture.png"
    done
fi
