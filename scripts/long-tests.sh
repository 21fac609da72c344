#!/bin/bash
# Runs the full form of every long campaign (mutation runs, exhaustive sweeps): the same
# tests as the suite, labelled "campaign", with NORVA_LONG_TESTS=1 so each runs all its
# cases rather than its seeded sample. Builds first, like test.sh. Ends with a table of
# what each campaign ran (scripts/campaign-summary.py); extra arguments go to ctest
# (-R to pick campaigns, -j for how many run at once). A campaign too long for one
# processor runs as shards side by side (norva_test_campaign_shards), in its entry's place.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

# The full campaigns run for a long time: no test's limit of the suite applies.
NORVA_TEST_TIMEOUT=36000 bash "$ROOT/scripts/build.sh"

source "$ROOT/scripts/wine-session.sh"
wine_session_begin
cd "$BUILD_DIR"
export NORVA_LONG_TESTS=1
# Each campaign runs with a Wine server of its own (scripts/wine-run.sh): one server shared
# by campaigns running side by side held each to a fraction of a processor. Copies a run
# that was stopped left behind go first.
export NORVA_SERVER_PER_PROGRAM=1
rm -rf "$BUILD_DIR/own-prefixes"
# The first campaign finds the session's desktop up.
wine_session_desktop
# Every campaign's whole output goes into the table's file, not only a failed one's.
status=0
ctest --output-on-failure -L campaign -LE campaign-whole -j"$(nproc)" --output-junit "$BUILD_DIR/campaigns.xml" \
      --test-output-size-passed 10000000 --test-output-size-failed 10000000 "$@" || status=$?
python3 "$ROOT/scripts/campaign-summary.py" "$BUILD_DIR/campaigns.xml"
exit "$status"
