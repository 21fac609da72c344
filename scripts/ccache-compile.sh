#!/bin/sh
# The compiler launcher scripts/build.sh sets: ccache, and beside each precompiled header
# it makes, that header's checksum. With pch_external_checksum the cache hashes the small
# checksum file instead of the header (100 MB and more) in every compile that uses it,
# which took longer than a cache hit itself.
out=
prev=
for arg in "$@"; do
    [ "$prev" = -o ] && out=$arg
    prev=$arg
done
case $out in
    *.gch) rm -f "$out.sum" ;;
esac
ccache "$@" || exit
case $out in
    *.gch) sha256sum "$out" | cut -d' ' -f1 > "$out.sum.new" && mv "$out.sum.new" "$out.sum" ;;
esac
