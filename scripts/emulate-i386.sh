#!/bin/bash
# Lets a kernel without IA-32 support run 32-bit Linux programs (Wine's) through qemu's
# user-mode emulation: installs qemu-user 8 or later from bookworm-backports and registers
# it for i386 programs. Called by setup.sh only where 32-bit programs do not start.
set -euo pipefail

QEMU=/usr/bin/qemu-i386
ENTRY=/proc/sys/fs/binfmt_misc/norva-i386

qemu_major() { "$QEMU" --version 2>/dev/null | sed -n 's/^qemu-i386 version \([0-9]*\).*/\1/p'; }

if [ "$(qemu_major)" = "" ] || [ "$(qemu_major)" -lt 8 ]; then
    export DEBIAN_FRONTEND=noninteractive
    list=/etc/apt/sources.list.d/bookworm-backports.list
    [ -f "$list" ] || echo "deb http://deb.debian.org/debian bookworm-backports main" > "$list"
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends -t bookworm-backports qemu-user >/dev/null
fi
if [ "$(qemu_major)" = "" ] || [ "$(qemu_major)" -lt 8 ]; then
    echo "emulate-i386: qemu-user 8 or later could not be installed" >&2
    exit 1
fi

[ -f /proc/sys/fs/binfmt_misc/register ] ||
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
# An entry left by an earlier run may name another emulator: register ours afresh. "F" opens
# the emulator now, so programs in other mount namespaces find it too.
[ -f "$ENTRY" ] && echo -1 > "$ENTRY"
printf '%s' ':norva-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$QEMU"':PF' \
    > /proc/sys/fs/binfmt_misc/register

if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
    echo "emulate-i386: 32-bit programs still do not start under $QEMU" >&2
    exit 1
fi
echo "emulate-i386: this kernel does not run 32-bit programs; they run under $("$QEMU" --version | head -n1)" >&2
