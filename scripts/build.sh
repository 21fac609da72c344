#!/bin/bash
# Sets up the machine, configures and builds everything into $BUILD_DIR.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

bash "$ROOT/scripts/setup.sh"
# Under setup.sh's processor emulation every program runs several times slower.
timeouts=()
if grep -qx enabled /proc/sys/fs/binfmt_misc/norva-i386 2>/dev/null; then
    timeouts=(-DNORVA_TEST_TIMEOUT=1200)
fi
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=ON "${timeouts[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
