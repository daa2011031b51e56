#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Windows release twice, from two fresh clones of the source's
# committed tree in folders of different names and depths, and checks that
# the exe and the zip come out the same, byte for byte. Prints both hashes.
# Usage: check-reproducible.sh SOURCE_DIR VERSION
set -euo pipefail
source=$1
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hashes=()
for copy in "$work/one/orvendel" "$work/another/folder/orvendel-$version"; do
    git clone --quiet --no-hardlinks "$source" "$copy"
    (cd "$copy" && packaging/windows/build-release >"$work/build.log" 2>&1) \
        || { tail -n 30 "$work/build.log"; fail "the release did not build in $copy"; }
    release=$copy/build/windows/release
    hashes+=("$(sha256sum "$release/orvendel.exe" "$release/orvendel-$version-windows-x64.zip" \
                | awk '{ print $1 }' | tr '\n' ' ')")
    echo "$copy: $(sha256sum "$release/orvendel.exe" "$release/orvendel-$version-windows-x64.zip")"
done
[ "${hashes[0]}" = "${hashes[1]}" ] || fail "two builds of the same commit differ"
echo "PASS: two builds give the same exe and zip"
