#!/bin/bash
# The program's main job as far as the system can show it: builds everything and has
# the mapping engine's display device draw into a memory device context under Wine,
# saved as a picture file (out/engine-demo.bmp, and .png when ImageMagick is there).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

bash "$ROOT/scripts/build.sh"

source "$ROOT/scripts/wine-session.sh"
wine_session_start
mkdir -p "$ROOT/out"
cd "$ROOT/out"
wine "$BUILD_DIR/demo/engine_demo.exe" engine-demo.bmp
if command -v convert >/dev/null && convert -version >/dev/null 2>&1; then
    convert engine-demo.bmp engine-demo.png && echo "wrote $ROOT/out/engine-demo.png"
fi
echo "wrote $ROOT/out/engine-demo.bmp"
