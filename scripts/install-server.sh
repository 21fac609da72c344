#!/bin/bash
# Installs the map server into folder DEST (made when missing): the server, its resource
# library, the PostScript fill interpreter library, the texture engine and the program's
# outline-font service with its face table, all side by side, where the server's
# LoadLibraryA finds them.
# Registration is left to the caller (the server's /RegServer switch).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
DEST="${1:?usage: install-server.sh DEST}"
mkdir -p "$DEST"
cp "$BUILD_DIR/app/norvamap.exe" "$BUILD_DIR/bin/davevev.dll" "$BUILD_DIR/bin/vkxpsi60.dll" \
    "$BUILD_DIR/bin/vkxtxr60.dll" "$BUILD_DIR/outlinefonts/ATM32T.dll" "$ROOT/dlls/outlinefonts/faces.tab" \
    "$DEST/"
