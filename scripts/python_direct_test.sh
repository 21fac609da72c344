#!/bin/bash
# The interpreter run.sh calls directly (scripts/python-direct.sh) is the one `python3` runs,
# however the version is picked: each case's answer is compared with sys.executable asked of
# `python3` itself in the same folder and environment. Where `python3` is a pyenv shim, the
# cases pyenv settles by one installed version are answered without starting the shim.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/python-direct.sh"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Two installed versions and a prefix of the second, which pyenv resolves itself.
root="$(sed -n 's/^export PYENV_ROOT="\(.*\)"$/\1/p' "$(type -P python3)" 2>/dev/null)"
versions=()
for bin in "$root"/versions/*/bin/python3; do
    [ -n "$root" ] && [ -x "$bin" ] && versions+=("$(basename "${bin%/bin/python3}")")
done
a="${versions[0]:-none-a}" b="${versions[${#versions[@]} - 1]:-none-b}"
mkdir -p "$WORK/plain" "$WORK/pinned/deep/er" "$WORK/crlf" "$WORK/two" "$WORK/prefix" "$WORK/empty"
printf '# the project pins\n\n%s  # this one\n' "$a" >"$WORK/pinned/.python-version"
printf '%s\r\n' "$b" >"$WORK/crlf/.python-version"
printf '%s\n%s\n' "$a" "$b" >"$WORK/two/.python-version"
printf '%s\n' "${b%.*}" >"$WORK/prefix/.python-version"
: >"$WORK/empty/.python-version"

# name | folder | environment | answered without the shim (where it is pyenv's)
cases=(
    "the global version|plain||direct"
    "PYENV_VERSION|pinned|PYENV_VERSION=$b|direct"
    "a file with a comment, a blank line and a note after the version|pinned||direct"
    "the file of a parent folder|pinned/deep/er||direct"
    "a Windows line end|crlf||direct"
    "PYENV_DIR's file before the working folder's|crlf|PYENV_DIR=$WORK/pinned|direct"
    "an empty file (the system's)|empty||asked"
    "two versions|two||asked"
    "a prefix pyenv resolves to its latest version|prefix||asked"
    "a version not installed|plain|PYENV_VERSION=0.0.0|asked"
    "a PYENV_DIR that is not there|plain|PYENV_DIR=$WORK/gone|asked"
)

# Every case at once: each answer through the shim takes seconds on a loaded machine.
for i in "${!cases[@]}"; do
    IFS='|' read -r _ folder setting _ <<<"${cases[$i]}"
    (
        unset PYENV_VERSION PYENV_DIR
        [ -z "$setting" ] || export "${setting?}"
        cd "$WORK/$folder" || exit 1
        python3() { touch "$WORK/$i.asked"; command python3 "$@"; }
        python_direct >"$WORK/$i.direct"
        unset -f python3
        python3 -c 'import sys; print(sys.executable)' >"$WORK/$i.itself" 2>/dev/null </dev/null
    ) &
done
wait

failed=0
for i in "${!cases[@]}"; do
    IFS='|' read -r name _ _ route <<<"${cases[$i]}"
    direct="$(cat "$WORK/$i.direct")" itself="$(cat "$WORK/$i.itself")"
    asked=direct
    [ -e "$WORK/$i.asked" ] && asked=asked
    if [ "$direct" != "$itself" ]; then
        echo "FAILED: $name: found '$direct', python3 runs '$itself'"
        failed=$((failed + 1))
    elif [ -n "$root" ] && [ "$asked" != "$route" ]; then
        echo "FAILED: $name: the shim was $([ "$asked" = asked ] || echo "not ")asked"
        failed=$((failed + 1))
    else
        echo "ok: $name: ${direct:-none} ($asked)"
    fi
done
echo "$((${#cases[@]} - failed)) of ${#cases[@]} cases passed"
[ "$failed" = 0 ]
