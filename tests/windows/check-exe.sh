#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Windows exe as a user would receive it: a GUI program (no
# console window), with its icon, version information and a manifest naming
# Windows 7 to 10 and the exe's processor, and asking for no administrator
# rights; at most 8 MiB,
# so that what the static Qt leaves out does not creep back in. That it
# needs no DLL beyond Windows 7's own is check-windows7-imports.py's part.
# Usage: check-exe.sh ORVENDEL_EXE PROJECT_VERSION
set -euo pipefail
exe=$1
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

headers=$(x86_64-w64-mingw32-objdump -p "$exe")

# The manifest names the exe's own processor: Windows refuses to start an
# exe whose manifest names another ("side-by-side configuration").
format=$(x86_64-w64-mingw32-objdump -f "$exe" | sed -n 's/.*file format //p')
case "$format" in
    pei-x86-64) manifest_processor=amd64 ;;
    pei-i386) manifest_processor=x86 ;;
    *) fail "$exe is ${format:-of no format objdump knows}, not a 32-bit or 64-bit Windows exe" ;;
esac
grep -Eqa "<assemblyIdentity [^>]*processorArchitecture=\"$manifest_processor\"" "$exe" \
    || fail "the manifest does not name the processor of this $format exe ($manifest_processor)"

grep -Eq '^Subsystem[[:space:]]+00000002' <<<"$headers" \
    || fail "$exe is not a GUI program: it would open a console window"

# Resource names and version strings are UTF-16; the manifest is UTF-8.
wide_strings=$(x86_64-w64-mingw32-strings -el "$exe")
grep -qx IDI_ICON1 <<<"$wide_strings" || fail "no icon resource IDI_ICON1"
grep -qx Orvendel <<<"$wide_strings" || fail "no version resource naming the product Orvendel"
grep -qx "$version" <<<"$wide_strings" || fail "no version resource with the version $version"
grep -Eqx 'Copyright \(C\) [0-9]{4}.* GNU GPL, version 3 or later\.' <<<"$wide_strings" \
    || fail "no LegalCopyright line naming the copyright holder and the licence"
for windows in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    grep -Fqa "supportedOS Id=\"{$windows}\"" "$exe" \
        || fail "the manifest does not declare the Windows version {$windows}"
done

# Runs as the user who starts it: Windows asks for no administrator rights.
grep -Fqa '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' "$exe" \
    || fail "the manifest does not ask to run as the invoking user (asInvoker)"

size=$(stat -c %s "$exe")
echo "size: $size bytes ($(awk -v s="$size" 'BEGIN { printf "%.2f", s / 1048576 }') MiB)"
[ "$size" -le $((8 * 1024 * 1024)) ] || fail "$exe is $size bytes, more than 8 MiB"
echo "PASS: $exe is one self-contained Windows GUI exe"
