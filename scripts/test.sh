#!/bin/bash
# Sets up the machine, builds everything and runs every test under Wine.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

bash "$ROOT/scripts/build.sh"

source "$ROOT/scripts/wine-session.sh"
wine_session_start
cd "$BUILD_DIR"
# Every test carries its own TIMEOUT (cmake/NorvaTesting.cmake); this one is for a test
# added where no default reaches, so that no hang can outlast the run.
ctest --output-on-failure --timeout 300 -j"$(nproc)" "$@"
