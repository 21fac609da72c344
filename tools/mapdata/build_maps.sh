#!/bin/bash
# Makes the sample maps: atlas2zr.py decodes the atlas packages into feature texts
# (with the class files and the style sheet), then the engine's zrmapbuild writes
# each overlay under Wine. Records the digests that "atlas2zr.py check-text" reads.
#
#     npm install --prefix /tmp/atlas world-atlas us-atlas
#     BUILD_DIR=/path/to/build tools/mapdata/build_maps.sh [MODULES [DATADIR]]
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
MODULES="${1:-/tmp/atlas/node_modules}"
DATA="${2:-$ROOT/data}"
: "${BUILD_DIR:?set BUILD_DIR to the build folder that has engine/zrmapbuild.exe}"
TOOL="$BUILD_DIR/engine/zrmapbuild.exe"
[ -f "$TOOL" ] || { echo "build_maps: no $TOOL (build first)" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
python3 "$HERE/atlas2zr.py" text "$MODULES" "$WORK"
for map in World USStates USCounties; do
    (cd "$WORK" && bash "$ROOT/scripts/wine-run.sh" "$TOOL" "$map.zrm" "$map.zr")
    [ -s "$WORK/$map.zr" ] || { echo "build_maps: $map.zr not made" >&2; exit 1; }
done
# Everything made, so data/ changes all at once or not at all.
for f in World.zr USStates.zr USCounties.zr COUNTRY.ZRC STATE.ZRC COUNTY.ZRC ZrStyleSheet; do
    cp "$WORK/$f" "$DATA/$f"
done
(cd "$WORK" && sha256sum World.zrm USStates.zrm USCounties.zrm World.zr USStates.zr USCounties.zr |
    awk '{print $1, $2}') > "$HERE/atlas.sha256.new"
[ "$DATA" = "$ROOT/data" ] && mv "$HERE/atlas.sha256.new" "$HERE/atlas.sha256" || rm -f "$HERE/atlas.sha256.new"
echo "build_maps: overlays, class files and style sheet written to $DATA"
