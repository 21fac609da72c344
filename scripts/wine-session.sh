# Sourced by test.sh and run.sh: starts one Xvfb and a persistent wineserver for the
# whole run, and stops both on exit.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

# Ends the session: only in the shell that started it (a script run inside another's
# session, as bench.sh runs its scripts, would otherwise end its owner's server).
wine_session_stop() {
    [ "${WINE_SESSION_OWNER:-}" = "$BASHPID" ] || return 0
    wineserver -k >/dev/null 2>&1 || true
    # `-k` returns before the server is gone: the next session waits on the lock it holds.
    wineserver -w >/dev/null 2>&1 || true
    local pid
    for pid in ${XVFB_PID:-} ${LANE_XVFB_PIDS:-}; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # A process of the session can outlive its server (a winedevice.exe was seen ten
    # minutes on, holding the lock): the session ends with the last of them.
    # shellcheck disable=SC2046
    wine_end_processes "left running after the session's server ended" $(wine_session_processes "$BASHPID")
    wine_server_folder_remove
    wine_prefix_unlock
    unset NORVA_WINE_SESSION WINE_SESSION_OWNER DESKHOLD_PID
}

# Removes the server's folder in the temporary folder, which outlives the server with its
# lock file: Wine names the folder in the prefix (wineserver) and makes it afresh for the
# next server. Called once the server is gone, with the prefix's lock held, so that no
# server of the prefix starts meanwhile; the parent folder goes when no other is in it.
wine_server_folder_remove() {
    local name inode dir
    name="$(cat "$WINEPREFIX/wineserver" 2>/dev/null)"
    [[ "$name" =~ ^wine-[A-Za-z0-9]+$ ]] || return 0
    inode="$(stat -c %i "$WINEPREFIX" 2>/dev/null)" || return 0
    dir="${TMPDIR:-/tmp}/$name/server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$inode")"
    [ ! -S "$dir/socket" ] || return 0
    rm -f "$dir/lock"
    rmdir "$dir" "${TMPDIR:-/tmp}/$name" 2>/dev/null || true
}

# Starts one Xvfb, 24-bit, and waits until it accepts clients; sets XVFB_NUMBER to its display
# number and XVFB_STARTED to its process id. The server picks a free number itself: two
# started at the same moment would otherwise pick the same one and share a display, focus
# and clipboard.
start_xvfb() {
    local numfile
    numfile="$(mktemp)"
    # The X server outlives no session, and holds no prefix's lock.
    (
        [ -z "${NORVA_PREFIX_LOCK_FD:-}" ] || exec {NORVA_PREFIX_LOCK_FD}>&-
        exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp
    ) 3>"$numfile" >/dev/null 2>&1 &
    XVFB_STARTED=$!
    local n=""
    for _ in $(seq 100); do
        n="$(head -n1 "$numfile" 2>/dev/null)"
        [ -n "$n" ] && break
        sleep 0.1
    done
    rm -f "$numfile"
    XVFB_NUMBER="$n"
    [ -n "$n" ]
}

# Starts COUNT input lanes: an X display each, offered to ctest as a "display" resource in the
# file named by LANES_SPEC. scripts/wine-run.sh runs a test given a lane on that display and on
# a Wine desktop of the lane's own (norva_test_uses_input in cmake/NorvaTesting.cmake).
wine_session_lanes() {
    local count="$1" i ids=""
    LANES_SPEC="$BUILD_DIR/input-lanes.json"
    for ((i = 0; i < count; i++)); do
        start_xvfb || { echo "wine-session: an input lane's Xvfb did not start" >&2; return 1; }
        LANE_XVFB_PIDS="${LANE_XVFB_PIDS:-} $XVFB_STARTED"
        ids="$ids${ids:+,}{\"id\":\"$XVFB_NUMBER\",\"slots\":1}"
    done
    printf '{"version":{"major":1,"minor":0},"local":[{"display":[%s]}]}\n' "$ids" >"$LANES_SPEC"
    export LANES_SPEC
}

# The service managers (services.exe) running in this prefix.
wine_service_managers() {
    wine_prefix_processes 'services\.exe' | wc -l
}

# Boots the prefix's session. The first program of a session boots it by itself (the loader
# runs wineboot --init and waits for it), so a `wineboot -i` on top inits it twice and starts a
# second service manager. Booting through a query of the RPC service instead returns only
# once the one service manager answers on its pipe.
wine_session_boot() {
    wine sc query RpcSs >/dev/null 2>&1 </dev/null
}

# Whether the prefix's saved user settings have the line in the key (user.reg's text).
wine_user_setting() {
    KEY="[$1]" LINE="$2" awk '
        index($0, "[") == 1 { inside = index($0, ENVIRON["KEY"]) == 1; next }
        inside && $0 == ENVIRON["LINE"] { found = 1 }
        END { exit found ? 0 : 1 }' "$WINEPREFIX/user.reg" 2>/dev/null
}

# Starts the prefix's server to stay up. A server of the previous session may still be
# ending (`wineserver -k` returns before it is gone): it is waited for and asked again,
# rather than failing the caller's script.
wine_server_persist() {
    wineserver -p >/dev/null 2>&1 && return 0
    wineserver -w >/dev/null 2>&1 || true
    wineserver -p >/dev/null 2>&1 || true
}

# Starts the session and returns with its default desktop up (wine_session_desktop).
wine_session_start() {
    wine_session_begin && wine_session_desktop
}

# Starts the session and, in the background, its default desktop: the caller may do what
# needs no desktop, then calls wine_session_desktop before the first program that does.
wine_session_begin() {
    # Inside a session a caller already started (scripts/bench.sh runs the benchmark
    # scripts in one), the session is used as it is and left to its owner: starting and
    # stopping the server between scripts raced the previous stop.
    if wine_in_session && [ -n "${DISPLAY:-}" ]; then
        return 0
    fi
    # Debian's Wine runs 32-bit Windows programs in 32-bit Linux processes; a kernel built
    # or booted without IA-32 support refuses them, and nothing under Wine can run.
    if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
        echo "wine-session: this machine's kernel does not run 32-bit programs, so Wine cannot start" >&2
        return 1
    fi
    # Under setup.sh's user-mode emulation the programs run, but a processor fault reaches
    # Wine without its trap number: the tests of fault handling know to skip.
    if grep -qx enabled /proc/sys/fs/binfmt_misc/norva-i386 2>/dev/null; then
        export NORVA_CPU_EMULATED=1
    fi
    mkdir -p "$BUILD_DIR"
    WINE_SESSION_OWNER="$BASHPID"
    trap wine_session_stop EXIT
    wine_prefix_lock session || return 1
    # The scripts and tests run from here share this session (and take no lock).
    export NORVA_WINE_SESSION="$WINEPREFIX"
    if ! start_xvfb; then
        echo "wine-session: Xvfb did not start" >&2
        return 1
    fi
    XVFB_PID="$XVFB_STARTED"
    export DISPLAY=":$XVFB_NUMBER"

    local fresh=0
    [ -f "$WINEPREFIX/system.reg" ] || fresh=1
    mkdir -p "$WINEPREFIX"
    # Keep the server (and the services it starts) alive for the whole run, so that
    # test processes start fast and ctest never waits on inherited output pipes.
    wine_server_persist
    if [ "$fresh" = 1 ]; then
        wineboot -i >/dev/null 2>&1 </dev/null || true
        # In the session that makes a prefix, OLE's RPC service never serves: start
        # the prefix once more so local servers can register their class objects.
        wineserver -k >/dev/null 2>&1 || true
        wine_server_persist
    fi
    wine_session_boot || true
    # A prefix whose start was cut short lacks its system files, and every program
    # would then fail to load kernel32: start it once more before giving up.
    if [ ! -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
        wineserver -k >/dev/null 2>&1 || true
        wine_server_persist
        wineboot -u >/dev/null 2>&1 </dev/null || true
    fi
    if [ ! -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
        echo "wine-session: the Wine prefix $WINEPREFIX could not be made (remove it to have it made afresh)" >&2
        return 1
    fi
    # Without a window manager every hide/destroy of a top-level window waits 2 s
    # unless Wine manages the windows itself.
    # A crashing program must end at once, not wait on the debugger's crash dialog.
    # Each `wine reg` costs a few seconds: a prefix that has both settings is left alone.
    if ! wine_user_setting 'Software\\Wine\\X11 Driver' '"Managed"="N"'; then
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 </dev/null
    fi
    if ! wine_user_setting 'Software\\Wine\\WineDbg' '"ShowCrashDialog"=dword:00000000'; then
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null
    fi
    # Two service managers in one prefix (a second start racing the first on a loaded
    # machine) leave OLE's RPC service answering neither, and every start of an OLE server
    # then hangs: start the prefix again until one manager serves it.
    local tries
    for tries in 1 2 3; do
        [ "$(wine_service_managers)" -le 1 ] && break
        echo "wine-session: $(wine_service_managers) service managers in the prefix; starting it again" >&2
        wineserver -k >/dev/null 2>&1 || true
        wine_server_persist
        wine_session_boot || true
    done
    # Wine's own faces are listed only once they are in the prefix's Fonts folder. Put
    # them there before any program that draws runs: a face file copied while another
    # process scans the folder can be read half-written.
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    for face in tahoma.ttf tahomabd.ttf symbol.ttf wingding.ttf; do
        if [ -f "/usr/share/wine/fonts/$face" ] && [ ! -f "$fonts/$face" ]; then
            cp "/usr/share/wine/fonts/$face" "$fonts/$face.part" && mv "$fonts/$face.part" "$fonts/$face"
        fi
    done
    # The default desktop stays open for the session (testsupport/deskhold.cpp): a desktop
    # started again in mid-run empties the clipboard under a test that just filled it.
    # Its holder starts it after the boot (two first programs of a session would boot the
    # prefix twice) and writes DESKHOLD_READY once the desktop's clipboard manager is done.
    local hold="$BUILD_DIR/testsupport/deskhold.exe"
    DESKHOLD_READY="$BUILD_DIR/.deskhold-ready"
    DESKHOLD_PID=""
    if [ -f "$hold" ]; then
        rm -f "$DESKHOLD_READY" "$DESKHOLD_READY.part"
        wine "Z:$hold" "Z:$DESKHOLD_READY" >/dev/null 2>&1 </dev/null &
        DESKHOLD_PID=$!
        DESKHOLD_SINCE=$SECONDS
    fi
}

# Waits until the session's default desktop is up. Fails, saying why, when its holder ended
# without bringing it up or has not five minutes after it was started (at load 40 under the
# emulation the whole took over two minutes); the session's end stops the holder.
wine_session_desktop() {
    [ -n "${DESKHOLD_PID:-}" ] || return 0
    local status=0
    until [ -f "$DESKHOLD_READY" ]; do
        if ! kill -0 "$DESKHOLD_PID" 2>/dev/null; then
            [ ! -f "$DESKHOLD_READY" ] || break
            wait "$DESKHOLD_PID" 2>/dev/null || status=$?
            echo "wine-session: the default desktop's holder ended (status $status) before the desktop was up" >&2
            return 1
        fi
        if [ $((SECONDS - DESKHOLD_SINCE)) -ge 300 ]; then
            echo "wine-session: the default desktop was not up $((SECONDS - DESKHOLD_SINCE)) s after its holder started" >&2
            return 1
        fi
        sleep 0.1
    done
    if grep -q '^emptied=0' "$DESKHOLD_READY"; then
        echo "wine-session: the desktop's clipboard manager did not empty the clipboard within 30 s of starting" >&2
    fi
    DESKHOLD_PID=""
}
