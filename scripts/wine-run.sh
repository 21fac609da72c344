#!/bin/bash
# Runs one Windows program under the project's Wine prefix (ctest's emulator).
#
# A test program (testsupport/testmain.cpp) ends its output with
# "summary: P passed, F failed, S skipped" and exits 1 on a failure, 77 on a skip. One that
# started its tests but ended without that line died on the way, whatever its exit code.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

SUMMARY='^summary: [0-9]+ passed, [0-9]+ failed, [0-9]+ skipped'

# The exit code a summary stands for.
judge_by_summary() {
    local line failed skipped
    line="$(grep -E "$SUMMARY" "$1" | tail -n1)"
    [ -n "$line" ] || return 1
    failed="$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")"
    skipped="$(sed -E 's/.* ([0-9]+) skipped.*/\1/' <<<"$line")"
    [ "$failed" = 0 ] || return 1
    [ "$skipped" = 0 ] || return 77
    return 0
}

# The program writes into a file that is shown as it grows: a process it starts (the help
# viewer, say) inherits that file rather than ctest's pipe, so ctest does not wait for that
# process to end.
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
wine "$@" >"$out" 2>&1 &
pid=$!
tail -s 0.1 -n +1 -f --pid="$pid" "$out" &
shown=$!

# Under processor emulation a process now and then never finishes its exit, after its work
# is done and reported. A test program whose summary is out and that is still there a
# minute later is ended, and judged by that summary.
if [ "${NORVA_CPU_EMULATED:-}" = 1 ]; then
    since=""
    while kill -0 "$pid" 2>/dev/null; do
        sleep 0.5
        if [ -z "$since" ] && grep -qE "$SUMMARY" "$out"; then
            since=$SECONDS
        elif [ -n "$since" ] && [ $((SECONDS - since)) -ge 60 ]; then
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            wait "$shown"
            echo "wine-run: the program did not exit within 60 s of its summary; it was ended"
            judge_by_summary "$out"
            exit $?
        fi
    done
fi

wait "$pid"
rc=$?
wait "$shown"
if grep -q '^\[==========\] Running' "$out" && ! grep -qE "$SUMMARY" "$out"; then
    echo "wine-run: the test program ended (exit code $rc) without its summary"
    exit 1
fi
exit $rc
