#!/bin/bash
# Makes the sample maps: atlas2zr.py decodes the atlas packages into feature texts
# (with the class files, the style sheet and each overlay's region class file and
# index files), then the engine's zrmapbuild writes each overlay under Wine. Records the digests that "atlas2zr.py check-text" reads.
#
#     (scripts/setup.sh installs the atlas packages into /var/cache/norva/npm)
#     BUILD_DIR=/path/to/build tools/mapdata/build_maps.sh [MODULES [DATADIR]]
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
MODULES="${1:-${NORVA_NPM_DIR:-/var/cache/norva/npm}/node_modules}"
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
# Everything made, so data/ changes all at once or not at all: the overlays, class
# files, style sheet, region class files and index files (not the feature texts).
for f in "$WORK"/*; do
    case "$f" in *.zrm) continue ;; esac
    cp "$f" "$DATA/$(basename "$f")"
done
(cd "$WORK" && sha256sum World.zrm USStates.zrm USCounties.zrm World.zr USStates.zr USCounties.zr |
    awk '{print $1, $2}') > "$HERE/atlas.sha256.new"
[ "$DATA" = "$ROOT/data" ] && mv "$HERE/atlas.sha256.new" "$HERE/atlas.sha256" || rm -f "$HERE/atlas.sha256.new"
echo "build_maps: overlays, class files, style sheet and index files written to $DATA"
