#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that a .deb declares the Qt libraries its executable links: for
# each, Depends names the package that ships it on this release
# (libqt5core5a on Debian 12, libqt5core5t64 on Debian 13), as the dynamic
# linker and dpkg see it here. Run by the package test, and on a fresh
# Debian root on the package made by docs/building.md's steps right after ./run.
# Usage: check-depends.sh DEB QT_MAJOR
set -euo pipefail
deb=$1
qt=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# ldconfig lives in sbin, which a user's PATH may lack.
PATH=$PATH:/usr/sbin:/sbin

dpkg-deb -x "$deb" "$work/root"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
needed=$(readelf -d "$work/root/usr/bin/orvendel" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for module in Core Gui Widgets; do
    soname=$(grep -x "libQt${qt}$module\.so\.$qt" <<<"$needed") \
        || fail "the executable does not link Qt $qt's $module library: $needed"
    # awk reads to the end: an early exit would cut ldconfig off with SIGPIPE.
    library=$(ldconfig -p | awk -v soname="$soname" '$1 == soname && /x86-64/ && !found { found = $NF } END { print found }')
    [ -n "$library" ] || fail "the dynamic linker does not know $soname"
    # dpkg knows the file under its real path (/usr/lib on a merged /usr).
    package=$(dpkg -S "$(readlink -f "$library")" | sed -n '1s/:.*//p')
    grep -Eq "(^|[ ,|])$package( |,|\$)" <<<"$depends" \
        || fail "Depends does not name $package, which ships $soname"
    echo "$soname: $package declared"
done
