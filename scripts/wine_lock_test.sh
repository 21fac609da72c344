#!/bin/bash
# The prefix's session lock (scripts/wine-env.sh), without Wine: a second session waits, and
# says so, until the first ends; the programs a session runs share it without waiting;
# programs run with no session share the prefix among themselves and hold off a session.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
WORK="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$WORK"' EXIT
export WINEPREFIX="$WORK/prefix"
unset NORVA_WINE_SESSION
passed=0 failed=0

check() {
    if eval "$2"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $1"
        for f in "$WORK"/*.err; do [ -s "$f" ] && sed "s|^|  $(basename "$f"): |" "$f"; done
    fi
}

# Waits (at most a minute, by polling) until the file exists.
await() {
    local i
    for i in $(seq 600); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# holder NAME MODE [ENV...]: takes the lock as MODE, marks NAME.got, holds it until
# NAME.release exists, then gives it back.
holder() {
    local name="$1" mode="$2"
    shift 2
    env "$@" bash -c '
        source "$0/wine-env.sh"
        if [ "$2" = child ]; then wine_in_session || wine_prefix_lock shared; else wine_prefix_lock "$2"; fi
        touch "$1.got"
        while [ ! -e "$1.release" ]; do sleep 0.1; done
        wine_prefix_unlock' "$HERE" "$WORK/$name" "$mode" 2>"$WORK/$name.err" &
}

waiting() { grep -q "is in use by $2.*; waiting for it to end" "$WORK/$1.err"; }

# A second session waits for the first, naming it, and starts once it ends.
holder a session
await "$WORK/a.got"
check "the session writes its process id into the lock file" '[ -d "/proc/$(head -n1 "$WINEPREFIX/.session.lock")" ]'
holder b session
check "a second session says it waits" 'await "$WORK/b.err" && for i in $(seq 600); do waiting b "the session of process" && break; sleep 0.1; done; waiting b "the session of process"'
check "a second session does not start while the first runs" '[ ! -e "$WORK/b.got" ]'
# A program the session runs (ctest's test through wine-run.sh) is not held up.
holder c child NORVA_WINE_SESSION="$WINEPREFIX"
check "a program inside the session runs at once" 'await "$WORK/c.got"'
touch "$WORK/c.release" "$WORK/a.release"
check "the second session starts when the first ends" 'await "$WORK/b.got"'
touch "$WORK/b.release"
wait
check "a session that ended leaves no process id" '[ ! -s "$WINEPREFIX/.session.lock" ]'

# Programs without a session share the prefix; a session waits for all of them.
rm -f "$WORK"/*.got "$WORK"/*.release "$WORK"/*.err
holder p child
holder q child
check "two programs without a session run side by side" 'await "$WORK/p.got" && await "$WORK/q.got"'
holder s session
check "a session waits for programs run without one" 'for i in $(seq 600); do waiting s "programs run without a session" && break; sleep 0.1; done; waiting s "programs run without a session"'
touch "$WORK/p.release"
check "a session waits until the last of them ends" 'sleep 0.5; [ ! -e "$WORK/s.got" ]'
touch "$WORK/q.release"
check "a session starts once they have ended" 'await "$WORK/s.got"'
holder r child
check "a program without a session waits for a session" 'for i in $(seq 600); do waiting r "the session of process" && break; sleep 0.1; done; waiting r "the session of process"'
touch "$WORK/s.release"
check "the program runs once the session ends" 'await "$WORK/r.got"'
touch "$WORK/r.release"
wait

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
