#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A stranger's rebuild: the release's source archive, unpacked into a folder
# with spaces and Chinese in its path, built with the archive's own scripts,
# in the Debian 12 root they make: build-release, with the Qt this
# machine's cache holds under the same key, must give the release's exe and
# zip byte for byte. (Qt's configure in that root, from an empty cache, is
# windows-first-build's.) What is judged is the bytes: the inputs that differ from the record
# are named in a warning. The record is made to lag the root by one package
# (as a record made on a host that has not yet taken the mirror's newest
# zlib1g would), so that the warning must name it and the build must still
# pass.
# Usage: check-fresh-root.sh RELEASE_DIR VERSION
set -euo pipefail
release=$(realpath "$1")
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
files=()
for windows in x64 x86; do
    files+=("orvendel-$version-windows-$windows.zip" "orvendel-$version-windows-$windows/orvendel.exe")
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpacked="$work/下载/毕业设计 网页"
mkdir -p "$unpacked"
tar -xzf "$release/orvendel-$version-source.tar.gz" -C "$unpacked"
source="$unpacked/orvendel-$version"
cd "$source"
record=release/orvendel-$version.buildinfo
sed -i 's/^ zlib1g (= .*)$/ zlib1g (= 1:1.2.13.dfsg-0)/' "$record"
grep -qx ' zlib1g (= 1:1.2.13.dfsg-0)' "$record" || fail "the record names no zlib1g to make lag"
status=0
packaging/windows/build-release >"$work/build.log" 2>&1 || status=$?
grep -E 'matches the record|DIFFERS|differs from|^  .* in the record$' "$work/build.log" || true
[ $status -eq 0 ] || { tail -n 40 "$work/build.log"; fail "the Debian 12 root did not rebuild the release"; }
grep -q '^  zlib1g: .* here, 1:1.2.13.dfsg-0 in the record$' "$work/build.log" \
    || fail "the warning did not name the input that differs from the record"
for file in "${files[@]}"; do
    cmp -s "$source/build/windows/release/$file" "$release/$file" \
        || fail "$file rebuilt in the root differs from the release's"
done
echo "PASS: the archive's Debian 12 root rebuilt the release's exe and zip from the source archive in '${unpacked#"$work"/}'"
