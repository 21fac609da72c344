#!/bin/sh
# The compiler launcher scripts/build.sh sets: ccache, and beside each precompiled header
# it makes, that header's checksum. With pch_external_checksum the cache hashes the small
# checksum file instead of the header (100 MB and more) in every compile that uses it,
# which took longer than a cache hit itself.
#
# The checksum covers what the header is built from, not the built file: the compiler
# writes the clone's path into the .gch, so a checksum of the .gch differed in every clone
# and a clone at a new path missed the cache in every unit. The header's preprocessed text
# and its compile line, with the source root (CCACHE_BASEDIR) and the build folder taken
# out, are the same in every clone and change with any header or flag that changes it.
out=
prev=
for arg in "$@"; do
    [ "$prev" = -o ] && out=$arg
    prev=$arg
done

# pch_key compile-line: the compile line and the preprocessed header, paths made relative.
pch_key() {
    n=$#
    i=0
    skip=
    while [ $i -lt $n ]; do
        a=$1
        shift
        i=$((i + 1))
        if [ -n "$skip" ]; then
            skip=
            continue
        fi
        case $a in
            -MT|-MF|-MQ|-o) skip=1 ;;
            -MD|-MMD|-c) ;;
            *) set -- "$@" "$a" ;;
        esac
    done
    root=$(printf '%s' "${CCACHE_BASEDIR:-/nonexistent}" | sed 's/[]\/$*.^[]/\\&/g')
    here=$(printf '%s' "$PWD" | sed 's/[]\/$*.^[]/\\&/g')
    "$@" -E -o "$out.i" || return
    { printf '%s\n' "$@"; cat "$out.i"; } |
        sed -e "s/$root/@ROOT@/g" -e "s/$here/@BUILD@/g" | sha256sum | cut -d' ' -f1
    rm -f "$out.i"
}

case $out in
    # The old header goes first: the cache would otherwise hash it into the new one's key.
    *.gch) rm -f "$out" "$out.sum" ;;
esac
ccache "$@" || exit
case $out in
    *.gch)
        key=$(pch_key "$@") && [ ${#key} -eq 64 ] || { rm -f "$out" "$out.i"; exit 1; }
        printf '%s\n' "$key" > "$out.sum.new" && mv "$out.sum.new" "$out.sum" ;;
esac
