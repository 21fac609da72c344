#!/bin/bash
# Installs what a fresh Debian 12 machine needs to build and test the project:
# the i686 MinGW-w64 cross compiler, Wine (32-bit), Xvfb, fonts, CMake/Ninja,
# GoogleTest sources, the Python used by the fixture writers and every checker the
# tests run (configure fails without one), with the npm packages some checks read.
# Idempotent: returns quickly when everything is already there.
set -euo pipefail

need=()

PKGS=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 cmake ninja-build ccache googletest
      wine wine32:i386 xvfb xauth x11-utils fonts-wine fonts-liberation fonts-dejavu-core
      python3 imagemagick proj-bin hershey-fonts-data)
# Independent reader of the catalogue's dBASE index files in the tests.
PKGS+=(python3-dbfread)
# numpy computes reference values for the arcball checks.
PKGS+=(python3-numpy)
# Pillow's colour management gives the L*a*b* reference values of the colour tests.
PKGS+=(python3-pil)
# Ghostscript renders the PostScript device's output in the engine tests.
PKGS+=(ghostscript)
# psselect checks that the PostScript writer's documents are well-structured.
PKGS+=(psutils)
# Word list and hyphenation patterns the proofing library's data are made from at build
# time; pyphen gives the tests an independent hyphenator over the same patterns.
PKGS+=(wamerican hyphen-en-us python3-pyphen)
# shapely checks the curve library's hit tests, containment and offsetting.
PKGS+=(python3-shapely)
# pixman is the other pixel library the bitmap benchmark times (graphics/bitmap/bench).
PKGS+=(libpixman-1-0)
# The flip benchmark (graphics/bitmap/bench) times the same flips through ImageMagick's library.
PKGS+=(python3-wand)
# The font manager's tests: a Japanese face with vertical twins, and fontTools and FreeType
# as independent readers and renderers of the same font files.
PKGS+=(fonts-ipafont-gothic python3-fonttools python3-freetype)
# The PANOSE data (data/NVPANOSE.DAT) and its check cover the DejaVu faces beyond the core
# set: the condensed, light and oblique serif ones.
PKGS+=(fonts-dejavu-extra)
# fontTools asks for scipy or munkres: naming munkres keeps apt from taking scipy, and with
# it Pythran, Boost and BLAS, some 340 MB that nothing here uses.
PKGS+=(python3-munkres)
# Cairo's stroker is the reference of the outline renderer's tests.
PKGS+=(python3-cairo)
# pyclipper: the second reference of the path clipping engine's checks, and the other
# clipper its benchmark times (graphics/gdi/bench).
PKGS+=(python3-pyclipper)
# unrtf extracts the text of the rich text reader's test files independently; wmf2svg
# (libwmf-bin) reads the metafile importer's placeable test files independently.
PKGS+=(unrtf libwmf-bin)
# t1utils takes generated and copied Type 1 fonts apart in the PostScript font checks; the
# URW faces are the installed Type 1 fonts the stand-in type manager lists.
PKGS+=(t1utils fonts-urw-base35)
# xwd keeps a screenshot of the import file dialog for review.
PKGS+=(x11-apps)
# olefile opens the compound files the test container saves, apart from the
# project's own reader.
PKGS+=(python3-olefile)
# The benchmarks' anchors that run under the same processor emulation as the project's code
# (scripts/anchors): Debian's i386 builds of Cairo, pixman, Clipper, LittleCMS and the
# Ghostscript library (beside the native one: both are the same version), called by small
# 32-bit programs that gcc's multilib builds (Cairo's, LittleCMS's and Ghostscript's calls are
# declared there: Cairo's i386 development package would bring an i386 copy of every graphics
# header).
PKGS+=(g++-multilib libcairo2:i386 libpixman-1-dev:i386 libpolyclipping-dev:i386 liblcms2-2:i386 libgs10:i386)
# lld links the programs (CMakeLists.txt): far quicker than ld, and a build links hundreds.
PKGS+=(lld)
# npm installs the atlas packages below; Debian's npm brings Node.js with it.
command -v npm >/dev/null 2>&1 || PKGS+=(npm)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    NEED_UPDATE=1
fi
# One query for every package (one each took seconds on a busy machine). A name without an
# architecture is the machine's own or an architecture-independent package.
declare -A installed=()
while read -r name state; do
    if [ "$state" = ii ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package}:${Architecture} ${db:Status-Abbrev}\n' "${PKGS[@]}" 2>/dev/null || true)
native=$(dpkg --print-architecture)
for p in "${PKGS[@]}"; do
    case "$p" in
        *:*) [ -n "${installed[$p]:-}" ] || need+=("$p") ;;
        *) [ -n "${installed[$p:$native]:-}${installed[$p:all]:-}" ] || need+=("$p") ;;
    esac
done
if [ ${#need[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
elif [ "${NEED_UPDATE:-0}" = 1 ]; then
    apt-get update -qq
fi

# The cross gcc takes -fuse-ld=lld only as a file beside its own ld; Debian's lld has no
# name for the target.
if [ ! -e /usr/bin/i686-w64-mingw32-ld.lld ]; then
    ln -s ld.lld /usr/bin/i686-w64-mingw32-ld.lld
fi

# The atlas packages the sample maps were made from, which the mapdata_atlas check reads
# again: pinned, since data/ holds what these versions make. They go outside the source
# tree (scripts/build.sh hands the folder to configure as NORVA_NPM_DIR).
NPM_DIR="${NORVA_NPM_DIR:-/var/cache/norva/npm}"
NPM_PKGS=(world-atlas@2.0.2 us-atlas@3.0.1)
npm_have() {
    [ "$(node -p "require('$NPM_DIR/node_modules/$1/package.json').version" 2>/dev/null)" = "$2" ]
}
npm_need=0
for pkg in "${NPM_PKGS[@]}"; do npm_have "${pkg%@*}" "${pkg##*@}" || npm_need=1; done
if [ "$npm_need" = 1 ]; then
    mkdir -p "$NPM_DIR"
    npm install --prefix "$NPM_DIR" --no-audit --no-fund --save-exact "${NPM_PKGS[@]}" >/dev/null
fi

# Debian's Wine runs 32-bit Windows programs in 32-bit Linux processes. A kernel without
# IA-32 support refuses those: there they run under qemu's user-mode emulation, taken from
# backports because older releases spend minutes starting every Wine process.
if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
    bash "$(dirname "${BASH_SOURCE[0]}")/emulate-i386.sh"
fi
