#!/bin/bash
# Builds one anchor program of the benchmarks as a 32-bit Linux program against Debian's i386
# builds of Cairo, pixman, Clipper, LittleCMS and Ghostscript (scripts/setup.sh installs them and gcc's
# multilib), so the anchor runs under the same processor emulation as the project's code
# under Wine.
# Prints the program's path; rebuilds only when its source is newer.
#
#     scripts/anchors/build.sh cairo_outline|cairo_ps|cairo_psimage|cairo_flat|cairo_turn|clipper_clip|pixman_bench|lcms_rows|gs_render
#         [folder]
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
NAME="$1"
OUT="${2:-${BUILD_DIR:-$HERE/../../build}/anchors}"
mkdir -p "$OUT"
case "$NAME" in
    cairo_outline|cairo_ps|cairo_psimage) SRC="$HERE/$NAME.c"; CC=(gcc); LIBS=(/usr/lib/i386-linux-gnu/libcairo.so.2) ;;
    cairo_flat|cairo_turn) SRC="$HERE/$NAME.c"; CC=(gcc); LIBS=(/usr/lib/i386-linux-gnu/libcairo.so.2 -lm) ;;
    pixman_bench) SRC="$HERE/$NAME.c"; CC=(gcc -I/usr/include/pixman-1); LIBS=(-lpixman-1 -lm) ;;
    clipper_clip) SRC="$HERE/$NAME.cpp"; CC=(g++); LIBS=(-lpolyclipping) ;;
    lcms_rows) SRC="$HERE/$NAME.c"; CC=(gcc); LIBS=(/usr/lib/i386-linux-gnu/liblcms2.so.2) ;;
    gs_render) SRC="$HERE/$NAME.c"; CC=(gcc); LIBS=(/usr/lib/i386-linux-gnu/libgs.so.10) ;;
    *) echo "anchors/build.sh: no anchor $NAME" >&2; exit 2 ;;
esac
EXE="$OUT/$NAME"
if [ ! -x "$EXE" ] || [ "$SRC" -nt "$EXE" ] || [ "$HERE/anchor.h" -nt "$EXE" ]; then
    # Includes are written from the source root, as everywhere in the tree.
    "${CC[@]}" -m32 -O2 -Wall -Wextra -I "$HERE/../.." -o "$EXE" "$SRC" "${LIBS[@]}"
fi
echo "$EXE"
