#!/bin/bash
# Makes the sample maps known to the program in the project's Wine prefix: a
# configuration folder with the overlay catalogue of a data folder (in the settings
# file NORVAMAP.INI) and an application settings file (NORVAAPP.INI, which the
# configuration lookup requires), the shipped filter libraries of the build (BUILD_DIR)
# with their list NORVAFLT.INI, and the machine's "ConfigDir" pointing at it.
# Run it inside a Wine session (scripts/wine-session.sh) or with BUILD_DIR set.
#
#     tools/mapdata/install_catalogue.sh [--files-only] [DATA_DIR [CONFIG_DIR]]
#
# DATA_DIR defaults to the repository's data/, CONFIG_DIR to C:\norva\config of the
# prefix. --files-only leaves the machine's "ConfigDir" as it is: the caller names the
# folder to the program itself (the tests do, through a machine key of their own). The program takes the configuration folder into a buffer of 60 characters,
# so its Windows name must be short: the script refuses a longer one. Prints the
# folder's Windows name.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
source "$ROOT/scripts/wine-env.sh"

REGISTER=1
if [ "${1:-}" = --files-only ]; then
    REGISTER=0
    shift
fi
DATA="$(cd "${1:-$ROOT/data}" && pwd)"
CONFIG="${2:-$WINEPREFIX/drive_c/norva/config}"
mkdir -p "$CONFIG"
CONFIG="$(cd "$CONFIG" && pwd)"

DATA_WIN="$(wine_windows_path "$DATA")"
CONFIG_WIN="$(wine_windows_path "$CONFIG")"
[ -n "$DATA_WIN" ] && [ -n "$CONFIG_WIN" ] || { echo "install_catalogue: no Windows name for the folders" >&2; exit 1; }
# With its trailing backslash, under 60 characters.
if [ $(( ${#CONFIG_WIN} + 1 )) -ge 60 ]; then
    echo "install_catalogue: $CONFIG_WIN is too long for the program's configuration folder" >&2
    exit 1
fi

# The program opens both files whatever the case of their names: take the one there.
settings_file() {
    local found
    found="$(find "$CONFIG" -maxdepth 1 -type f -iname "$1" -print -quit)"
    echo "${found:-$CONFIG/$1}"
}
python3 "$HERE/make_catalogue.py" --from "$DATA" "$DATA_WIN" "$(settings_file NORVAMAP.INI)"
APP_INI="$(settings_file NORVAAPP.INI)"
[ -e "$APP_INI" ] || : > "$APP_INI"
# The colour library's directories (named in full), the ink
# catalogue, the palettes and the colour-management engine file, which is empty in
# this system.
mkdir -p "$CONFIG/data" "$CONFIG/custom" "$CONFIG/colour"
cp "$ROOT/data/NORVINKS.TXT" "$CONFIG/data/"
# The PostScript prolog that every PostScript document copies from the data folder (a
# job without it fails), and, unless the user has one, the PostScript procedure library.
cp "$ROOT/print/postscript/data/NVPSPROL.PS" "$CONFIG/data/"
[ -e "$CONFIG/custom/NVPSPROC.TXT" ] || cp "$ROOT/print/postscript/data/NVPSPROC.TXT" "$CONFIG/custom/"
# The fixed palettes and, unless the user has one, the default user palette.
python3 "$ROOT/tools/palettes/make_palettes.py" "$CONFIG/data" "$CONFIG/custom"
python3 "$ROOT/tools/make_outline_libraries.py" "$CONFIG/custom"
python3 "$ROOT/tools/make_fill_libraries.py" "$CONFIG/custom"
# The texture styles file of the texture engine the server carries (scripts/install-server.sh),
# unless the user has one: the program keeps the last used library and texture in it.
# Its name is found whatever its case, as the program opens it.
[ -n "$(find "$CONFIG/custom" -maxdepth 1 -type f -iname tessivan.txr -print -quit)" ] ||
    cp "$ROOT/dlls/texture/tessivan.txr" "$CONFIG/custom/"
# The sample vector patterns, in the vector-pattern directory's default place.
python3 "$ROOT/dlls/filters/drawing/vpt_writer.py" "$CONFIG/custom/PATTERNS"
: > "$CONFIG/colour/CMSLibSF"
# The shipped filter libraries, as the build leaves them in its bin/filters, go into the
# filters folder ("FiltersDir" below), and NORVAFLT.INI lists them for the filter manager.
mkdir -p "$CONFIG/filters"
SHIPPED_FILTERS="$ROOT/dlls/filters/shipped_filters.txt"
for library in $(grep -v '^#' "$SHIPPED_FILTERS" | cut -d'|' -f2 | sort -u); do
    if [ -f "$BUILD_DIR/bin/filters/$library" ]; then
        cp "$BUILD_DIR/bin/filters/$library" "$CONFIG/filters/"
    else
        echo "install_catalogue: $library is missing from the build; the filter list names it all the same" >&2
    fi
done
python3 "$ROOT/dlls/filters/write_filter_list.py" "$SHIPPED_FILTERS" "$ROOT/resources/fltlist.rc" \
    "$(settings_file NORVAFLT.INI)"
python3 - "$APP_INI" "$CONFIG_WIN" <<'PY'
import re, sys
path = sys.argv[1]
text = open(path, newline="").read()
# In full: the program takes a relative directory relative to its working folder.
keys = {"DataDir": "data", "CustomDir": "custom", "ColorDir": "colour", "FiltersDir": "filters"}
keys = {k: sys.argv[2].rstrip("\\") + "\\" + v for k, v in keys.items()}
lines = text.splitlines()
start = next((i for i, l in enumerate(lines) if l.strip().lower() == "[config]"), None)
if start is None:
    lines += ["[Config]"]
    start = len(lines) - 1
end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[")), len(lines))
section = [l for l in lines[start + 1:end] if l.split("=", 1)[0].strip() not in keys]
section += [f"{k}={v}" for k, v in keys.items()]
lines[start + 1:end] = section
open(path, "w", newline="").write("\r\n".join(lines) + "\r\n")
PY
# Each `wine reg` costs seconds on a loaded machine: a prefix whose saved machine settings
# already hold the value (as a server of an earlier session wrote them) is left alone.
config_dir_saved() {
    KEY='[Software\\Norva\\Tessivane\\6.0]' LINE="\"ConfigDir\"=\"${CONFIG_WIN//\\/\\\\}\"" awk '
        index($0, "[") == 1 { inside = index($0, ENVIRON["KEY"]) == 1; next }
        inside && $0 == ENVIRON["LINE"] { found = 1 }
        END { exit found ? 0 : 1 }' "$WINEPREFIX/system.reg" 2>/dev/null
}
if [ "$REGISTER" = 1 ] && ! config_dir_saved; then
    wine reg add 'HKLM\SOFTWARE\Norva\Tessivane\6.0' /v ConfigDir /t REG_SZ /d "$CONFIG_WIN" /f \
        >/dev/null 2>&1 </dev/null
    # The value must be there now: the program finds its configuration only through it.
    wine reg query 'HKLM\SOFTWARE\Norva\Tessivane\6.0' /v ConfigDir 2>/dev/null </dev/null | tr -d '\r' |
        grep -qF "$CONFIG_WIN" || { echo "install_catalogue: ConfigDir was not set" >&2; exit 1; }
fi
echo "$CONFIG_WIN"
# The sample thematic data (NORVADAT.INI, resource string 62508) go into the product
# directory, which is the configuration folder while NORVAAPP.INI names no other
# ("KarthDir"); sections already in the file are kept.
python3 "$HERE/make_sampledata.py" "$DATA" "$(settings_file NORVADAT.INI)"
