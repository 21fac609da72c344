#!/bin/bash
# Runs one Windows program under the project's Wine prefix (ctest's emulator).
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
if [ "${NORVA_CPU_EMULATED:-}" != 1 ]; then
    # The program writes into a file that is shown as it grows: a process it starts (the
    # help viewer, say) inherits that file rather than ctest's pipe, so ctest does not
    # wait for that process to end.
    out="$(mktemp)"
    trap 'rm -f "$out"' EXIT
    wine "$@" >"$out" 2>&1 &
    pid=$!
    tail -s 0.1 -n +1 -f --pid="$pid" "$out"
    wait "$pid"
    exit $?
fi

# Under processor emulation a process now and then never finishes its exit, after its work
# is done and reported. A test program whose summary is out and that is still there a
# minute later is ended, and judged by that summary.
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
wine "$@" >"$out" 2>&1 &
pid=$!
since=""
while kill -0 "$pid" 2>/dev/null; do
    sleep 0.5
    if [ -z "$since" ] && grep -q '^\[==========\] .* ran\.' "$out"; then
        since=$SECONDS
    elif [ -n "$since" ] && [ $((SECONDS - since)) -ge 60 ]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        cat "$out"
        echo "wine-run: the program did not exit within 60 s of its summary; it was ended"
        grep -q '^\[  FAILED  \]' "$out" && exit 1
        grep -q '^\[  PASSED  \]' "$out" && exit 0
        exit 1
    fi
done
wait "$pid"
rc=$?
cat "$out"
exit $rc
