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
# lock is held inherit it, so a session's lock goes only when its server is gone too, and
# with the last of its processes: a session ends them all (wine_session_stop).
WINE_PREFIX_LOCK="$WINEPREFIX/.session.lock"
# Seconds a caller waits for the prefix before it gives up, naming what holds it.
NORVA_PREFIX_LOCK_WAIT="${NORVA_PREFIX_LOCK_WAIT:-3600}"

# Whether this process runs inside a session of this prefix.
wine_in_session() {
    [ -n "${NORVA_WINE_SESSION:-}" ] && [ "$NORVA_WINE_SESSION" = "$WINEPREFIX" ]
}

# The processes of this prefix whose command line matches a pattern: one grep reads the
# environments of all the machine's matches (other builders' prefixes run theirs).
wine_prefix_processes() {
    local environs=() pid
    for pid in $(pgrep -f "$1"); do environs+=("/proc/$pid/environ"); done
    [ "${#environs[@]}" -gt 0 ] || return 0
    grep -lzxF "WINEPREFIX=$WINEPREFIX" "${environs[@]}" 2>/dev/null | cut -d/ -f3 || true
}

# The prefix's server, when it runs.
wine_prefix_server() {
    wine_prefix_processes '/wineserver(32|64)?( |$)'
}

# The processes a session of this prefix started, Wine's own among them (each inherits
# the session's environment), other than the caller's own process $1 and its ancestors.
# The grep runs without that variable, so that it does not find itself.
wine_session_processes() {
    local skip=" " pid="$1" found
    while [ -n "$pid" ] && [ "$pid" != 0 ]; do
        skip+="$pid "
        pid="$(awk '/^PPid:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)"
    done
    found="$(env -u NORVA_WINE_SESSION grep -lzxF "NORVA_WINE_SESSION=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null)"
    for pid in $found; do
        pid="${pid#/proc/}"
        pid="${pid%/environ}"
        [[ "$skip" == *" $pid "* ]] || echo "$pid"
    done
}

# A process as messages name it: its id, command line and age.
wine_process_text() {
    local command stat age=""
    command="$(tr -s '\0\n\t ' '    ' <"/proc/$1/cmdline" 2>/dev/null | cut -c1-100)"
    stat="$(cat "/proc/$1/stat" 2>/dev/null)"
    if [ -n "$stat" ]; then
        # The start time is field 22; the command name before it may hold spaces.
        read -ra stat <<<"${stat##*) }"
        age="$(awk -v start="${stat[19]}" -v hz="$(getconf CLK_TCK)" '{ printf "%d", $1 - start / hz }' /proc/uptime)"
    fi
    printf 'process %s (%s), started %s s ago' "$1" "${command% }" "${age:-?}"
}

# Ends the processes by their ids, saying why: asked first, killed after five seconds.
wine_end_processes() {
    local why="$1" pid left
    shift
    [ "$#" -gt 0 ] || return 0
    for pid in "$@"; do
        echo "wine: ending $(wine_process_text "$pid"): $why" >&2
        kill "$pid" 2>/dev/null || true
    done
    for _ in $(seq 50); do
        left=""
        for pid in "$@"; do ! kill -0 "$pid" 2>/dev/null || left+=" $pid"; done
        [ -n "$left" ] || return 0
        sleep 0.1
    done
    for pid in $left; do kill -KILL "$pid" 2>/dev/null || true; done
}

# The processes that have the lock file open, other than the caller's process $1 and
# those waiting for the lock (each a flock blocked on it, by /proc/locks, and its shell).
# Run with the caller's descriptor closed, so that nothing started here holds it.
wine_lock_holders() {
    local lock inode skip=" $1 " pid
    lock="$(readlink -f "$WINE_PREFIX_LOCK")"
    inode="$(stat -c %i "$lock" 2>/dev/null)" || return 0
    for pid in $(awk -v inode=":$inode" '$2 == "->" && substr($7, length($7) - length(inode) + 1) == inode { print $6 }' /proc/locks); do
        skip+="$pid $(awk '/^PPid:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) "
    done
    for pid in $(find /proc/[0-9]*/fd -maxdepth 1 -lname "$lock" 2>/dev/null | cut -d/ -f3 | sort -un); do
        [[ "$skip" == *" $pid "* ]] || echo "$pid"
    done
}

# What holds the lock, for a caller ($2 its process) waiting as $1 (session or shared).
# A session whose shell is gone left its server: a session ends that server. Once the
# prefix has no server, the processes a session left are ended, each named with its age:
# their lock is taken over.
wine_lock_holder_text() {
    local mode="$1" self="$2" owner holders pid named="" left=""
    owner="$(head -n1 "$WINE_PREFIX_LOCK" 2>/dev/null || true)"
    holders=" $(wine_lock_holders "$self" | tr '\n' ' ')"
    if [ -n "$owner" ] && [[ "$holders" == *" $owner "* ]]; then
        echo "the session of $(wine_process_text "$owner")"
        return
    fi
    if [ -z "$(wine_prefix_server)" ]; then
        left="$(wine_session_processes "$self")"
        # shellcheck disable=SC2086
        wine_end_processes "left by a session of the prefix, whose server is gone; its lock is taken over" $left
    elif [ -n "$owner" ]; then
        echo "the server left by the session of process $owner, which is gone; ending that server"
        [ "$mode" != session ] || { wineserver -k >/dev/null 2>&1 || true; }
        return
    fi
    for pid in $holders; do
        [ ! -d "/proc/$pid" ] || named+="${named:+; }$(wine_process_text "$pid")"
    done
    if [ -z "$named" ] && [ -n "$left" ]; then
        echo "the processes a session left, just ended"
    else
        echo "programs run without a session${named:+ ($named)}"
    fi
}

# wine_prefix_lock session|shared: takes the prefix's lock on the descriptor
# NORVA_PREFIX_LOCK_FD, waiting (and saying so on stderr, and again whenever the holder
# changes) while another holds it; fails, naming the holder, after NORVA_PREFIX_LOCK_WAIT
# seconds.
wine_prefix_lock() {
    local mode=-s
    [ "$1" = session ] && mode=-x
    mkdir -p "$WINEPREFIX"
    exec {NORVA_PREFIX_LOCK_FD}<>"$WINE_PREFIX_LOCK"
    if ! flock -n "$mode" "$NORVA_PREFIX_LOCK_FD"; then
        local self=$BASHPID since=$SECONDS said="" what who step
        while :; do
            what="$(exec {NORVA_PREFIX_LOCK_FD}>&-; wine_lock_holder_text "$1" "$self")"
            # Said again when another holds it, not as the holder ages.
            who="$(sed -E 's/, started [0-9?]+ s ago//g' <<<"$what")"
            if [ "$who" != "$said" ]; then
                echo "wine: the Wine prefix $WINEPREFIX is in use by $what; waiting for it to end" >&2
                said="$who"
            fi
            step=$((NORVA_PREFIX_LOCK_WAIT - (SECONDS - since)))
            if [ "$step" -le 0 ]; then
                echo "wine: gave up waiting $((SECONDS - since)) s for the Wine prefix $WINEPREFIX, still in use by $what (NORVA_PREFIX_LOCK_WAIT sets the limit)" >&2
                exec {NORVA_PREFIX_LOCK_FD}>&-
                unset NORVA_PREFIX_LOCK_FD
                return 1
            fi
            [ "$step" -le 2 ] || step=2
            flock -w "$step" "$mode" "$NORVA_PREFIX_LOCK_FD" && break
        done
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
