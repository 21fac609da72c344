# Sourced by run.sh: the interpreter that `python3` names, found without its version
# manager's shim where that is safe.

# Whether pyenv of root $1 may be read here: its shim runs it, no hook of its version look-up
# is installed (the hooks of its later steps, its own and its plugins', act only on pip or
# on commands a version lacks) and PYENV_DIR, if set, is a folder (pyenv stops otherwise).
pyenv_readable() {
    local root="$1" dirs=() dir
    grep -qF "exec \"$root/libexec/pyenv\" exec" "$2" || return 1
    [ -z "${PYENV_DIR:-}" ] || [ -d "$PYENV_DIR" ] || return 1
    IFS=: read -ra dirs <<<"${PYENV_HOOK_PATH:-}"
    for dir in "${dirs[@]}" "$root/pyenv.d" /usr/etc/pyenv.d /usr/local/etc/pyenv.d /etc/pyenv.d \
        /usr/lib/pyenv/hooks "$root"/plugins/*/etc/pyenv.d; do
        ! compgen -G "$dir/version-name/*.bash" >/dev/null || return 1
    done
}

# The one version a pyenv .python-version file names, as pyenv reads it (the first word of
# each line; blank lines and comments skipped); fails on none or several.
pyenv_file_version() {
    local word count=0 name=""
    [ -s "$1" ] || return 1
    while IFS=$' \t\r\n' read -r word _ || [ -n "$word" ]; do
        { [ -z "$word" ] || [ "${word:0:1}" = "#" ]; } && continue
        name="$word"
        count=$((count + 1))
    done <"$1"
    [ "$count" = 1 ] && echo "$name"
}

# Prints the interpreter a `python3` here runs (nothing when there is none). A pyenv shim is
# a shell script that runs pyenv's version look-up for every call, seconds on a loaded
# machine. pyenv takes the version from PYENV_VERSION, else from the first .python-version
# in PYENV_DIR or PWD or their parents, else from its root's global file, and runs
# versions/NAME/bin/python3. That is read here when it names one installed version that has
# the command; anything else (system, several versions, a prefix to resolve, a name not
# installed, another kind of shim) is asked of the shim itself.
python_direct() {
    local shim root="" line file="" dir name=""
    shim="$(type -P python3)" || return 0
    if ! head -c 2 "$shim" 2>/dev/null | grep -q '^#!'; then
        echo "$shim"
        return 0
    fi
    while IFS= read -r line; do
        [[ "$line" =~ ^export\ PYENV_ROOT=\"(.*)\"$ ]] && root="${BASH_REMATCH[1]}"
    done <"$shim"
    if [ -n "$root" ] && pyenv_readable "$root" "$shim"; then
        if [ -n "${PYENV_VERSION:-}" ]; then
            name="$PYENV_VERSION"
        else
            for dir in "${PYENV_DIR:-$PWD}" "$PWD"; do
                dir="$(cd "$dir" && echo "$PWD")" || continue
                while :; do
                    [ -f "$dir/.python-version" ] && { file="$dir/.python-version"; break 2; }
                    [ -n "$dir" ] || break
                    dir="${dir%/*}"
                done
            done
            name="$(pyenv_file_version "${file:-$root/version}")" || name=""
        fi
        if [[ -n "$name" && "$name" != *[/:]* && "$name" != .. && "$name" != system ]] &&
            [ -d "$root/versions/$name" ] && [ -x "$root/versions/$name/bin/python3" ]; then
            echo "$root/versions/$name/bin/python3"
            return 0
        fi
    fi
    python3 -c 'import sys; print(sys.executable)' 2>/dev/null </dev/null || true
}
