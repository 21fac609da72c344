#!/bin/bash
# Sets up the machine, builds everything and runs every test under Wine.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

bash "$ROOT/scripts/setup.sh"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=Debug -DNORVA_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"

source "$ROOT/scripts/wine-session.sh"
wine_session_start
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" "$@"
