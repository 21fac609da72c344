# Sourced by the scripts: the project-local 32-bit Wine prefix and its settings.
# BUILD_DIR may be set by the caller; the prefix lives inside it.
: "${BUILD_DIR:=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}"
export WINEPREFIX="${WINEPREFIX:-$BUILD_DIR/wineprefix}"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
# No runtime installers when the prefix is made.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# One session at a time in a prefix: a session's end (`wineserver -k`) ends every process of
# the prefix, another run's too. A session (scripts/wine-session.sh) holds the prefix's lock
# for its life and writes its shell's process id into the lock file; the programs it runs
# share its server and take no lock (wine-run.sh, ctest's tests). Programs run with no
# session (a bare ctest) share the lock among themselves. The processes started while a
# lock is held inherit it, so a session's lock goes only when its server is gone too.
WINE_PREFIX_LOCK="$WINEPREFIX/.session.lock"

# Whether this process runs inside a session of this prefix.
wine_in_session() {
    [ -n "${NORVA_WINE_SESSION:-}" ] && [ "$NORVA_WINE_SESSION" = "$WINEPREFIX" ]
}

# wine_prefix_lock session|shared: takes the prefix's lock on the descriptor
# NORVA_PREFIX_LOCK_FD, waiting (and saying so on stderr) while another holds it. A session
# whose shell is gone without ending its server (killed outright) left the lock with that
# server: the server is ended, then the lock waited for.
wine_prefix_lock() {
    local mode=-s owner="" what
    [ "$1" = session ] && mode=-x
    mkdir -p "$WINEPREFIX"
    exec {NORVA_PREFIX_LOCK_FD}<>"$WINE_PREFIX_LOCK"
    if ! flock -n "$mode" "$NORVA_PREFIX_LOCK_FD"; then
        owner="$(head -n1 "$WINE_PREFIX_LOCK" 2>/dev/null || true)"
        if [ -n "$owner" ] && [ -d "/proc/$owner" ]; then
            what="the session of process $owner ($(tr '\0\n' '  ' <"/proc/$owner/cmdline" 2>/dev/null | cut -c1-120))"
        elif [ -n "$owner" ]; then
            what="the server left by the session of process $owner, which is gone; ending that server"
            [ "$mode" = -x ] && { wineserver -k >/dev/null 2>&1 || true; }
        else
            what="programs run without a session"
        fi
        echo "wine: the Wine prefix $WINEPREFIX is in use by $what; waiting for it to end" >&2
        local since=$SECONDS
        flock "$mode" "$NORVA_PREFIX_LOCK_FD"
        echo "wine: the Wine prefix $WINEPREFIX is free after $((SECONDS - since)) s" >&2
    fi
    if [ "$mode" = -x ]; then
        echo "$BASHPID" >"$WINE_PREFIX_LOCK"
    fi
}

# Gives the lock back (a session clears its process id first).
wine_prefix_unlock() {
    [ -n "${NORVA_PREFIX_LOCK_FD:-}" ] || return 0
    if [ "$(head -n1 "$WINE_PREFIX_LOCK" 2>/dev/null)" = "$BASHPID" ]; then
        : >"$WINE_PREFIX_LOCK"
    fi
    exec {NORVA_PREFIX_LOCK_FD}>&-
    unset NORVA_PREFIX_LOCK_FD
}

# The Windows name of a Unix path in this prefix, as `winepath -w` gives it: the deepest
# folder on the path that is a drive's root (the prefix's dosdevices links) names it, as
# Wine finds it. Each winepath is a Wine process, seconds on a loaded machine; a path no
# drive holds is still asked of winepath.
wine_windows_path() {
    local path dir rest="" drive letter
    path="$1"
    while [[ "$path" == *//* ]]; do path="${path//\/\//\/}"; done
    [ "${path#/}" != "$path" ] || path="$PWD/$path"
    dir="$path"
    while [ -n "$dir" ]; do
        for drive in "$WINEPREFIX"/dosdevices/[a-z]:; do
            if [ -L "$drive" ] && [ "$dir" -ef "$drive" ]; then
                letter="${drive##*/}"
                printf '%s%s\n' "${letter^^}" "${rest:-\\}"
                return 0
            fi
        done
        [ "$dir" != / ] || break
        rest="\\${dir##*/}$rest"
        dir="${dir%/*}"
        dir="${dir:-/}"
    done
    winepath -w "$1" 2>/dev/null </dev/null | tr -d '\r'
}
