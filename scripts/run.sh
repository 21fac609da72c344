#!/bin/bash
# The program's main job, as a container's user meets it. Sets the machine up and
# builds everything; installs the map server in the project's Wine prefix (the server,
# its resource library, the PostScript fill interpreter and the outline-font service in
# one folder, scripts/install-server.sh, registered with its /RegServer switch; the
# shipped sample maps as its overlay catalogue); then the test container embeds a map:
# it creates the object, sets its extent, shows it (the map-creation wizard selects
# the world), makes annotations with the server's tools in its window (a fountain-filled
# rectangle with a dashed outline, an ellipse, a line of text and a star, the last two in
# the white bands beyond the poles), zooms the map out and back with the server's own
# commands, prints the map from there to a stand-in PostScript printer, looks at it in
# Print Preview, draws it, saves it into a compound file, reloads it and draws it again.
#
# Results in out/ (or OUT_DIR): map.png (the map as the server drew it for the container,
# with the annotations), map_printed.png (the printed page rendered by Ghostscript;
# map_printed.txt its comparison with map.png, area by area),
# map_reloaded.png (the reloaded object's cached picture), map_running.png (what the
# reloaded object draws once it runs again, from the map read back from the file),
# map_preview.png (the server's window in Print Preview, after printing: the page on
# its grey ground; map_preview.txt its page compared with map.png, area by area),
# map_placed.txt (each annotation in the saved file against where it was drawn),
# map.stg (the compound file) and map.log (what the container saw). Then, as before,
# the engine's own drawings of the sample maps: world.png and usstates.png. The run
# fails when any of the pictures that must be alike differ.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

[ -n "${NORVA_RUN_NO_BUILD:-}" ] || bash "$ROOT/scripts/build.sh"

# Where the time goes: seconds since the start of the run at each stage.
RUN_START=$SECONDS
stage() { echo "stage: $1 at $((SECONDS - RUN_START)) s"; }

# A version manager's python3 (pyenv's shim) is a shell script that finds the interpreter
# anew for every call: about 4 s each on a loaded machine, and the run makes a dozen.
# The interpreter it names is called directly through a wrapper of the build's.
if head -c 2 "$(type -P python3)" 2>/dev/null | grep -q '^#!'; then
    real_python="$(python3 -c 'import sys; print(sys.executable)')"
    if [ -x "$real_python" ]; then
        mkdir -p "$BUILD_DIR/python-direct"
        printf '#!/bin/sh\nexec "%s" "$@"\n' "$real_python" >"$BUILD_DIR/python-direct/python3"
        chmod +x "$BUILD_DIR/python-direct/python3"
        export PATH="$BUILD_DIR/python-direct:$PATH"
    fi
fi

stage "python found"
# ImageMagick's temporary files go to a folder of the build, removed at the end when empty.
export MAGICK_TEMPORARY_PATH="$BUILD_DIR/magick-tmp"
mkdir -p "$MAGICK_TEMPORARY_PATH"
source "$ROOT/scripts/wine-session.sh"
# The desktop comes up while the server and its catalogue are installed and registered,
# none of which opens a window; the container waits for it below.
wine_session_begin
stage "session started"
OUT="${OUT_DIR:-$ROOT/out}"
WORK="$OUT/container"
mkdir -p "$OUT" "$WORK"
to_png() {
    if command -v convert >/dev/null && convert -version >/dev/null 2>&1; then
        convert "$1" "$2" && echo "wrote $2"
    else
        [ "$1" -ef "${2%.png}.bmp" ] || cp "$1" "${2%.png}.bmp"
        echo "wrote ${2%.png}.bmp (no ImageMagick for PNG)"
    fi
}

# The server finds its resource library, the PostScript fill interpreter and the
# outline-font service with its face table beside itself.
SERVER_DIR="$BUILD_DIR/server"
bash "$ROOT/scripts/install-server.sh" "$SERVER_DIR"

# Configuration folder with the catalogue of data/, and the machine's ConfigDir.
CONFIG_WIN="$(bash "$ROOT/tools/mapdata/install_catalogue.sh" "$ROOT/data")"
echo "configuration folder: $CONFIG_WIN"
stage "catalogue installed"

# The engine's switches (environment variables, which the server started by OLE
# inherits from the container) name its system overlays and style sheet.
DATA_WIN="$(wine_windows_path "$ROOT/data")"
for file in ZrFont ZrSymbols ZrFont2 ZrButtons ZrComplex ZrStyleSheet; do
    export "$file=$DATA_WIN\\$file"
done

# Registration without a message box: the server's own switch.
if ! wine "$SERVER_DIR/norvamap.exe" /RegServer </dev/null; then
    echo "run: the server could not register itself" >&2
    exit 1
fi
echo "registered: $(wine_windows_path "$SERVER_DIR/norvamap.exe")"
stage "server registered"
wine_session_desktop
stage "desktop up"

CLSID='{4F2A9C61-1D3B-47E8-9A5C-3B7E0D2C6F14}'
cd "$WORK"
rm -f ./*.bmp ./*.wmf map.log map.stg
# The user's annotations, made with the server's own tools in its own window (thousandths
# of the view): a rectangle given a fountain fill and a dashed outline and an ellipse given
# a two-colour pattern fill, both on the map, a line of graphic text below them in the
# white band under the south pole, and a star in the white band above the north pole.
# Then the map is zoomed with the server's own commands, View > Zoom... 50 % and Zoom to
# Full Extent: the annotations follow the map there and back, those in the white bands
# too, and end where they were drawn (zoom_before_screen.bmp in the container's folder
# is the window before the zooms).
ANNOTATIONS='rect:100,330,330,560:fountain,dashed;ellipse:400,560,640,800:pattern;text:60,850,700,960:Norva Map'
ANNOTATIONS+=';star:420,150,560,320;zoom:50;zoom:full'
PRINTED_PS="$WORK/map_printed.ps"
run_container() {
    rm -f "$PRINTED_PS"
    wine "$BUILD_DIR/tools/testcontainer/testcontainer.exe" map "clsid=$CLSID" server=norvamap.exe \
        file=map.stg width=600 height=500 timeout=150 log=map.log "draw=$ANNOTATIONS" \
        "print=$(wine_windows_path "$PRINTED_PS")" preview=1 </dev/null
}
# Waits up to a minute for the servers a failed attempt started to end, then stops any left:
# a retry must start its own server, not reach one that is still going down.
servers_gone() {
    local waited=0
    while [ -n "$(wine_prefix_processes 'norvamap\.exe')" ] && [ "$waited" -lt 60 ]; do
        sleep 1
        waited=$((waited + 1))
    done
    local pid
    for pid in $(wine_prefix_processes 'norvamap\.exe'); do
        echo "run: stopping server process $pid left by the first attempt" >&2
        kill "$pid" 2>/dev/null || true
    done
}
rm -f "$OUT/map.first.log"
if ! run_container; then
    # In the first session of a new prefix OLE's service may come up late. The first
    # attempt's log stays beside the retry's.
    if grep -q '^end=failed create' map.log 2>/dev/null; then
        cp map.log "$OUT/map.first.log"
        echo "run: the first attempt failed at create; trying once more" >&2
        servers_gone
        run_container || true
    fi
fi
stage "container done"
cp map.log "$OUT/map.log"
if ! grep -q '^end=ok' map.log; then
    if [ -e "$OUT/map.first.log" ]; then
        echo "run: the first attempt's end:" >&2
        tail -8 "$OUT/map.first.log" >&2
    fi
    echo "run: the container's road failed:" >&2
    tail -20 map.log >&2
    exit 1
fi
cp map.stg "$OUT/map.stg"
echo "wrote $OUT/map.stg"
to_png draw_first.bmp "$OUT/map.png"
to_png draw_loaded.bmp "$OUT/map_reloaded.png"
to_png getdata_running.bmp "$OUT/map_running.png"
# Differing pixels between the pictures that must be alike: the server's drawing,
# the container's cache, the file's presentation, the reloaded object's cache and the
# reloaded object running.
grep -E '^(extent|same\.[a-z_]+\.[a-z_]+)=' map.log
grep '^end=' map.log
PICTURES_DIFFER=0
if tr -d '\r' <map.log | grep -E '^same\.' | grep -vq '=0$'; then
    PICTURES_DIFFER=1
fi

# The printed page: the PostScript job the server wrote to the stand-in printer's
# port, rendered by Ghostscript, then compared area by area with the map as the server
# drew it (draw_first.bmp, map.png): the wizard's layout has the title in the top
# eighth, the legend in the right quarter below it and the map in the rest; each
# annotation is compared where it was dragged, in the layout's page of the object's
# extent in 0.1 mm (600 x 500).
PRINT_DPI=100
PRINT_DIFFERS=0
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r$PRINT_DPI -sOutputFile="$WORK/map_printed.ppm" "$PRINTED_PS"
to_png "$WORK/map_printed.ppm" "$OUT/map_printed.png"
AREAS=(--area title:0,0,1000,125 --area legend:750,125,1000,1000 --area map:0,125,750,1000)
while read -r name rect; do
    AREAS+=(--area "$name:$rect")
done < <(tr -d '\r' <map.log | awk -F'[= ]' '/^drawn=/ {
    n++; printf "annotation%d %d,%d,%d,%d\n", n, $2 * 1000 / 600, $3 * 1000 / 500, $4 * 1000 / 600, $5 * 1000 / 500 }')
if ! python3 "$ROOT/scripts/compare_printed.py" "$WORK/map_printed.ppm" draw_first.bmp --dpi $PRINT_DPI \
    "${AREAS[@]}" | tee "$OUT/map_printed.txt"; then
    PRINT_DIFFERS=1
fi

# Print Preview as the user saw it in the server's window, compared with the same
# drawing area by area: the page cut from the preview's grey ground, the layout found
# by its marks on the page. The preview's layout is about 350 pixels wide against the
# reference's 600: the pattern's squares (24 reference pixels) land up to a preview
# pixel from where the container's picture has them, which costs the ellipse about 20
# levels where the printed page's costs 3; hence the wider tolerance. The pattern
# drawn three times too large (as a brush in the context's units) cost 101.
PREVIEW_DIFFERS=0
to_png preview_screen.bmp "$OUT/map_preview.png"
if ! python3 "$ROOT/scripts/compare_printed.py" preview_screen.bmp draw_first.bmp --preview --tolerance 28 \
    "${AREAS[@]}" | tee "$OUT/map_preview.txt"; then
    PREVIEW_DIFFERS=1
fi

stage "pages compared"

# Every annotation lies where the user drew it, after the zooms, in the saved file read
# back without Wine (app/annotations/tests/annot_check.py): the star above the north pole and the
# text below the south pole too, not folded back into the map. Debian's interpreter
# holds the archive readers' modules.
PLACED_DIFFERS=0
ARCHIVE_PYTHON=python3
[ -x /usr/bin/python3 ] && ARCHIVE_PYTHON=/usr/bin/python3
if ! "$ARCHIVE_PYTHON" "$ROOT/app/annotations/tests/annot_check.py" placed "$WORK" | tee "$OUT/map_placed.txt"; then
    PLACED_DIFFERS=1
fi

# The engine alone, through its display device into memory device contexts.
cd "$ROOT"
wine "$BUILD_DIR/demo/engine_demo.exe" "$ROOT/data" "$OUT"
for picture in world usstates; do
    to_png "$OUT/$picture.bmp" "$OUT/$picture.png"
done
rmdir "$MAGICK_TEMPORARY_PATH" 2>/dev/null || echo "run: ImageMagick left files in $MAGICK_TEMPORARY_PATH" >&2
stage "engine drawn"
if [ "$PICTURES_DIFFER" -ne 0 ]; then
    echo "run: the reloaded map does not show the picture it was saved with" >&2
    exit 1
fi
if [ "$PREVIEW_DIFFERS" -ne 0 ]; then
    echo "run: Print Preview shows a page that differs from the map the server drew" >&2
    exit 1
fi
if [ "$PLACED_DIFFERS" -ne 0 ]; then
    echo "run: the saved map holds annotations away from where they were drawn" >&2
    exit 1
fi
if [ "$PRINT_DIFFERS" -ne 0 ]; then
    echo "run: the printed page is blank or differs from the map the server drew" >&2
    exit 1
fi
