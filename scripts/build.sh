#!/bin/bash
# Sets up the machine, configures and builds everything into $BUILD_DIR.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

bash "$ROOT/scripts/setup.sh"
# The seconds a test may run (each run states it: the cache would keep the last one). Under
# setup.sh's processor emulation every program runs several times slower; the long
# campaigns (scripts/long-tests.sh) set their own.
timeout=300
if grep -qx enabled /proc/sys/fs/binfmt_misc/norva-i386 2>/dev/null; then
    timeout=1200
fi
timeouts=(-DNORVA_TEST_TIMEOUT="${NORVA_TEST_TIMEOUT:-$timeout}")
# The compiler cache lives outside the clone, so a fresh clone on the same machine compiles
# only what changed. Paths under the clone are hashed relative to it.
export CCACHE_DIR="${NORVA_CCACHE_DIR:-/var/cache/norva/ccache}"
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1 CCACHE_COMPILERCHECK=content
mkdir -p "$CCACHE_DIR"
ccache --max-size=10G >/dev/null
# The precompiled headers (cmake/NorvaTesting.cmake): without this the cache passes over
# every compile that uses one. No source reads __DATE__ or __TIME__.
ccache --set-config=sloppiness=pch_defines,time_macros,include_file_mtime,include_file_ctime
# The launcher carries the cache's settings, so a bare `ninja` in the build folder uses the
# same cache as this script. It writes each precompiled header's checksum beside it, which
# the cache hashes in its place (scripts/ccache-compile.sh).
launcher="env;CCACHE_DIR=$CCACHE_DIR;CCACHE_BASEDIR=$ROOT;CCACHE_NOHASHDIR=1;CCACHE_COMPILERCHECK=content"
launcher+=";CCACHE_PCH_EXTSUM=1;/bin/sh;$ROOT/scripts/ccache-compile.sh"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
      -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=ON "${timeouts[@]}" \
      -DNORVA_NPM_DIR="${NORVA_NPM_DIR:-/var/cache/norva/npm}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
