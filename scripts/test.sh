#!/bin/bash
# Sets up the machine, builds everything and runs every test under Wine.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

bash "$ROOT/scripts/build.sh"

source "$ROOT/scripts/wine-session.sh"
wine_session_start
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" "$@"
