# Sourced by the tests of the scripts. WORK is the test's folder: it goes when every check
# passed and is kept, and named, when one failed (or the test ended otherwise). `check NAME CONDITION` counts a check and,
# when it fails, says so and shows what the test's `shown_on_failure` prints;
# `shelltest_end` prints the counts and fails when a check did.
set -uo pipefail
WORK="$(mktemp -d)"
passed=0 failed=0

shown_on_failure() { :; }

shelltest_exit() {
    local status=$? jobs
    jobs="$(jobs -p)"
    [ -z "$jobs" ] || kill $jobs 2>/dev/null
    if [ "$status" = 0 ] && [ "$failed" = 0 ]; then
        rm -rf "$WORK"
    else
        echo "kept: $WORK"
    fi
}
trap shelltest_exit EXIT

check() {
    if eval "$2"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $1"
        shown_on_failure
    fi
}

shelltest_end() {
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ]
}
