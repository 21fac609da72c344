#!/bin/bash
# Sets up the machine, builds everything and runs every test under Wine; then lists every
# skipped test case with its reason and fails on one the allow-list does not name
# (testsupport/skips-allowed.txt); checks the tree's layers (scripts/check-deps.py) and that
# the compiler folded no member function with a free one (scripts/check-folds.py).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

bash "$ROOT/scripts/build.sh"

# ImageMagick's temporary files (a conversion cut short leaves its magick-* files) go to a
# folder of the build rather than the system's, and with the run when it leaves none.
export MAGICK_TEMPORARY_PATH="$BUILD_DIR/magick-tmp"
mkdir -p "$MAGICK_TEMPORARY_PATH"

source "$ROOT/scripts/wine-session.sh"
wine_session_begin
# Input tests run side by side on lanes of their own: half the cores, at most four.
jobs="$(nproc)"
lanes="${NORVA_INPUT_LANES:-$(( jobs / 2 < 1 ? 1 : (jobs / 2 > 4 ? 4 : jobs / 2) ))}"
wine_session_lanes "$lanes"
# The first test finds the session's desktop up.
wine_session_desktop

cd "$BUILD_DIR"
rm -rf test-skips
# Every test carries its own TIMEOUT (cmake/NorvaTesting.cmake); this one is for a test
# added where no default reaches, so that no hang can outlast the run. The shards of the
# long campaigns belong to scripts/long-tests.sh.
set +e
ctest --output-on-failure --timeout 300 -j"$jobs" -LE campaign-shard --resource-spec-file "$LANES_SPEC" \
      --output-junit "$BUILD_DIR/ctest-junit.xml" "$@" 2>&1 | tee "$BUILD_DIR/ctest.log"
status=${PIPESTATUS[0]}
set -e

echo
python3 "$ROOT/scripts/skip-report.py" "$BUILD_DIR/test-skips" "$ROOT/testsupport/skips-allowed.txt" \
    "$BUILD_DIR/ctest-junit.xml" || status=1
# The tree stays layered: no library cycle, no CMakeLists reaching into another folder,
# no include running upward.
python3 "$ROOT/scripts/check-deps.py" "$BUILD_DIR" || status=1
# No member function and free function folded into one by the compiler.
python3 "$ROOT/scripts/check-folds.py" "$BUILD_DIR" || status=1
if ! rmdir "$MAGICK_TEMPORARY_PATH" 2>/dev/null; then
    echo "ImageMagick left files in $MAGICK_TEMPORARY_PATH: $(ls "$MAGICK_TEMPORARY_PATH" | head -5 | tr '\n' ' ')"
fi
# The run's own verdict closes its output.
grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$BUILD_DIR/ctest.log" | tail -n1 || true
exit "$status"
