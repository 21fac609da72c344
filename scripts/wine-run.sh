#!/bin/bash
# Runs one Windows program under the project's Wine prefix (ctest's emulator).
#
# A test program (testsupport/testmain.cpp) ends its output with
# "summary: P passed, F failed, S skipped" and exits 1 on a failure, 77 on a skip. One that
# started its tests but ended without that line died on the way, whatever its exit code.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

# With NORVA_SERVER_PER_PROGRAM=1 (scripts/long-tests.sh) a program of a session runs in a
# copy of the session's prefix, with a server of its own. All of a session's programs share
# one server otherwise, and under processor emulation that server is the bottleneck of
# programs that run for hours side by side. Wine's own files are linked, not copied: nothing
# writes them in place; registry, settings and the user's folders are copied.
if [ "${NORVA_SERVER_PER_PROGRAM:-}" = 1 ] && wine_in_session; then
    own_parent="$BUILD_DIR/own-prefixes"
    mkdir -p "$own_parent"
    own="$(mktemp -d "$own_parent/XXXXXXXX")"
    (
        cd "$WINEPREFIX"
        for entry in * .[!.]*; do
            [ -e "$entry" ] || [ -L "$entry" ] || continue
            case "$entry" in
                .session.lock) ;;
                drive_c) ;;
                *) cp -a "$entry" "$own/" ;;
            esac
        done
        mkdir -p "$own/drive_c/windows"
        for entry in drive_c/* drive_c/windows/*; do
            case "$entry" in
                drive_c/windows) ;;
                drive_c/windows/system32 | drive_c/windows/winsxs) cp -al "$entry" "$own/drive_c/windows/" ;;
                *) cp -a "$entry" "$own/$(dirname "$entry")/" ;;
            esac
        done
    )
    # The server and the copy go when the program ends, or when ctest ends it.
    own_end() {
        WINEPREFIX="$own" wineserver -k >/dev/null 2>&1 || true
        WINEPREFIX="$own" wineserver -w >/dev/null 2>&1 || true
        rm -rf "$own"
    }
    trap own_end EXIT
    trap 'exit 143' TERM INT
    WINEPREFIX="$own" NORVA_WINE_SESSION="$own" NORVA_SERVER_PER_PROGRAM=0 bash "${BASH_SOURCE[0]}" "$@" &
    wait $!
    exit $?
fi

# What the run leaves behind goes when it ends.
leftovers=()
trap 'rm -rf "${leftovers[@]}"' EXIT

# One shard of a long campaign (NORVA_CAMPAIGN_SHARD=k/n, cmake's
# norva_test_campaign_shards) runs in a copy of the test's working folder, since its
# sister shards write the same files side by side; the copy goes when it ends. Shards
# belong to the long run only.
if [ -n "${NORVA_CAMPAIGN_SHARD:-}" ]; then
    if [ "${NORVA_LONG_TESTS:-}" != 1 ]; then
        echo "a shard of a long campaign: it runs in scripts/long-tests.sh"
        exit 77
    fi
    shard_work="$PWD.shard-${NORVA_CAMPAIGN_SHARD/\//-of-}"
    rm -rf "$shard_work"
    cp -a "$PWD" "$shard_work"
    cd "$shard_work"
    leftovers+=("$shard_work")
    trap 'exit 143' TERM INT
fi

# Inside a session the program shares the session's server; with none, it shares the
# prefix with the other programs run so, and waits while a session has it.
wine_in_session || wine_prefix_lock shared || exit 1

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

# A test that takes input (norva_test_uses_input) runs on the lane ctest gave it: the lane's
# X display and a Wine desktop of its own, whose foreground, focus, key state and pointer no
# other test shares. Given no lane (ctest without scripts/test.sh's resource file), such tests
# take turns on the one display.
launch=(wine)
if [ -n "${CTEST_RESOURCE_GROUP_0_DISPLAY:-}" ]; then
    lane="$(sed -E 's/^id:([^,]*),.*/\1/' <<<"$CTEST_RESOURCE_GROUP_0_DISPLAY")"
    export DISPLAY=":$lane"
    program="$1"
    shift
    # Windows paths for the launcher's CreateProcess; drive Z: is the Unix root.
    [[ "$program" == /* ]] && program="Z:$program"
    launch=(wine "Z:$NORVA_BINARY_DIR/testsupport/deskrun.exe" "norva-lane-$lane" "$program")
elif [ "${NORVA_INPUT_TEST:-}" = 1 ]; then
    exec 9>"${NORVA_BINARY_DIR:-$BUILD_DIR}/.input-test.lock"
    flock 9
fi

# The program writes into a file that is shown as it grows: a process it starts (the help
# viewer, say) inherits that file rather than ctest's pipe, so ctest does not wait for that
# process to end.
out="$(mktemp)"
leftovers+=("$out")
"${launch[@]}" "$@" >"$out" 2>&1 &
pid=$!
tail -s 0.1 -n +1 -f --pid="$pid" "$out" &
shown=$!

# Under processor emulation a process now and then never finishes its exit, after its work
# is done and reported. A test program whose summary is out and that is still there a
# minute later is ended, and judged by that summary. A watcher beside it does the looking,
# so the run ends the moment the program does rather than at the watcher's next look: it
# reads a pipe this shell holds, and stops when the pipe is closed. It is never sent a
# signal: a subshell signalled while it is still being made runs this shell's exit trap,
# which removes the output about to be judged.
ended=""
watch_program() {
    local since=""
    while kill -0 "$pid" 2>/dev/null; do
        read -r -t 0.5 _
        [ $? -gt 128 ] || return 0  # the pipe closed: the program has ended
        if [ -z "$since" ] && grep -qE "$SUMMARY" "$out"; then
            since=$SECONDS
        elif [ -n "$since" ] && [ $((SECONDS - since)) -ge 60 ]; then
            touch "$ended"
            kill "$pid" 2>/dev/null
            return 0
        fi
    done
}
if [ "${NORVA_CPU_EMULATED:-}" = 1 ]; then
    ended="$(mktemp)"
    rm -f "$ended"
    leftovers+=("$ended")
    exec {watch_pipe}> >(watch_program >/dev/null 2>&1)
    watcher=$!
fi

wait "$pid"
rc=$?
wait "$shown"
if [ -n "$ended" ]; then
    exec {watch_pipe}>&-
    wait "$watcher" 2>/dev/null
    if [ -f "$ended" ]; then
        echo "wine-run: the program did not exit within 60 s of its summary; it was ended"
        judge_by_summary "$out"
        exit $?
    fi
fi
# At high load under the emulation a process still in its exit was seen ended by SIGKILL
# after its summary: the summary, written when every case had ended, stands. Elsewhere a
# SIGKILL is a failure like any other.
if [ "$rc" = 137 ] && [ "${NORVA_CPU_EMULATED:-}" = 1 ] && grep -qE "$SUMMARY" "$out"; then
    echo "wine-run: the program was killed in its exit, after its summary"
    judge_by_summary "$out"
    exit $?
fi
if grep -q '^\[==========\] Running' "$out" && ! grep -qE "$SUMMARY" "$out"; then
    echo "wine-run: the test program ended (exit code $rc) without its summary"
    exit 1
fi
exit $rc
