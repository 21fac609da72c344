# Sourced by test.sh and run.sh: starts one Xvfb and a persistent wineserver for the
# whole run, and stops both on exit.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

wine_session_stop() {
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
}

wine_session_start() {
    # One Xvfb per run, 24-bit screen. Pick a display number nobody holds.
    local n=91
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    trap wine_session_stop EXIT

    local fresh=0
    [ -f "$WINEPREFIX/system.reg" ] || fresh=1
    mkdir -p "$WINEPREFIX"
    # Keep the server (and the services it starts) alive for the whole run, so that
    # test processes start fast and ctest never waits on inherited output pipes.
    wineserver -p >/dev/null 2>&1
    wineboot -i >/dev/null 2>&1 </dev/null || true
    if [ "$fresh" = 1 ]; then
        # In the session that makes a prefix, OLE's RPC service never serves: start
        # the prefix once more so local servers can register their class objects.
        wineserver -k >/dev/null 2>&1 || true
        wineserver -p >/dev/null 2>&1
        wineboot >/dev/null 2>&1 </dev/null || true
    fi
    # Without a window manager every hide/destroy of a top-level window waits 2 s
    # unless Wine manages the windows itself.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 </dev/null
    # A crashing program must end at once, not wait on the debugger's crash dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null
}
