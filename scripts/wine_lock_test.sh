#!/bin/bash
# The prefix's session lock (scripts/wine-env.sh), without Wine: a second session waits, and
# says so, until the first ends; the programs a session runs share it without waiting;
# programs run with no session share the prefix among themselves and hold off a session.
# A process a session left behind, holding the lock after the prefix's server has gone,
# is ended and named by the next session, which starts; a session's end ends its own; a
# caller waits no longer than its limit, then fails naming the holder.
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/shelltest.sh"
export WINEPREFIX="$WORK/prefix"
unset NORVA_WINE_SESSION

shown_on_failure() {
    for f in "$WORK"/*.err; do [ -s "$f" ] && sed "s|^|  $(basename "$f"): |" "$f"; done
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
# NAME.release exists, then gives it back. With LEAVE_STRAY=1 it starts a process of
# its session that outlives it, whose id NAME.got holds.
holder() {
    local name="$1" mode="$2"
    shift 2
    env "$@" bash -c '
        source "$0/wine-env.sh"
        if [ "$2" = child ]; then
            wine_in_session || wine_prefix_lock shared || exit 1
        else
            wine_prefix_lock "$2" || exit 1
        fi
        if [ -n "${LEAVE_STRAY:-}" ]; then
            export NORVA_WINE_SESSION="$WINEPREFIX"
            sleep 3600 &
            echo $! >"$1.part"
            mv "$1.part" "$1.got"
        else
            touch "$1.got"
        fi
        while [ ! -e "$1.release" ]; do sleep 0.1; done
        wine_prefix_unlock' "$HERE" "$WORK/$name" "$mode" 2>"$WORK/$name.err" &
}

waiting() { grep -qs "is in use by $2.*; waiting for it to end" "$WORK/$1.err"; }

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

# A session that left a process of its own behind (as a winedevice.exe outlived its
# server): the process has the session's environment and the lock's descriptor. With
# no server of the prefix left, the next session ends it, naming it and its age, and
# starts.
rm -f "$WORK"/*.got "$WORK"/*.release "$WORK"/*.err
holder left session LEAVE_STRAY=1
await "$WORK/left.got"
stray="$(cat "$WORK/left.got")"
touch "$WORK/left.release"
wait
check "the stray still holds the lock after its session ended" '! flock -n "$WINEPREFIX/.session.lock" true'
holder next session
check "the next session starts" 'await "$WORK/next.got"'
check "it names the process it ended, and its age" 'grep -q "ending process $stray (sleep 3600), started [0-9]* s ago: left by a session" "$WORK/next.err"'
check "the stray is gone" '! kill -0 "$stray" 2>/dev/null'
touch "$WORK/next.release"
wait

# A session's end ends what the session started that outlived its server (a stand-in
# server here: it has nothing to end), and removes the folder Wine's server leaves in the
# temporary folder, with its lock file.
rm -f "$WORK"/*.got "$WORK"/*.release "$WORK"/*.err
mkdir -p "$WORK/bin"
printf '#!/bin/sh\nexit 0\n' >"$WORK/bin/wineserver"
chmod +x "$WORK/bin/wineserver"
echo wine-Ab12Cd >"$WINEPREFIX/wineserver"
server="$WORK/tmp/wine-Ab12Cd/server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")"
mkdir -p "$server"
touch "$server/lock"
TMPDIR="$WORK/tmp" PATH="$WORK/bin:$PATH" bash -c '
    source "$0/wine-session.sh"
    WINE_SESSION_OWNER=$BASHPID
    wine_prefix_lock session
    export NORVA_WINE_SESSION="$WINEPREFIX"
    sleep 3600 &
    echo $! >"$1.got"
    wine_session_stop' "$HERE" "$WORK/stop" 2>"$WORK/stop.err" &
wait $!
stray="$(cat "$WORK/stop.got")"
check "a session's end ends a process it left" '! kill -0 "$stray" 2>/dev/null'
check "and names it" 'grep -q "ending process $stray (sleep 3600).*left running after the session.s server ended" "$WORK/stop.err"'
check "the prefix is free after the session's end" 'flock -n "$WINEPREFIX/.session.lock" true'
check "the server's folder is gone from the temporary folder" '[ -z "$(ls -A "$WORK/tmp")" ]'

# No wait is unbounded: with a limit, a second session gives up, naming the holder.
rm -f "$WORK"/*.got "$WORK"/*.release "$WORK"/*.err
holder first session
await "$WORK/first.got"
holder late session NORVA_PREFIX_LOCK_WAIT=3
late=$!
wait "$late"
check "a session waiting past its limit fails" '[ $? != 0 ] && [ ! -e "$WORK/late.got" ]'
check "naming the holder" 'grep -q "gave up waiting [0-9]* s for the Wine prefix .*, still in use by the session of process [0-9]* (" "$WORK/late.err"'
touch "$WORK/first.release"
wait

shelltest_end
