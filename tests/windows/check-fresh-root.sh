#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A stranger's rebuild: the release's source archive, unpacked into a folder
# with spaces and Chinese in its path, built in a fresh minimal Debian 12
# root (the archive's own scripts/debian-root) that has nothing but what
# build-release installs. There, Qt's configure must build qmake with the
# host compiler and pass its tests with the cross compiler (build-qt
# --configure-check); then build-release, with the Qt this machine's cache
# holds under the same key, must give the release's exe and zip byte for
# byte, with every input equal to the record's.
# Usage: check-fresh-root.sh RELEASE_DIR VERSION
set -euo pipefail
release=$(realpath "$1")
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
zip=orvendel-$version-windows-x64.zip

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpacked="$work/下载/毕业设计 网页"
mkdir -p "$unpacked"
tar -xzf "$release/orvendel-$version-source.tar.gz" -C "$unpacked"
source="$unpacked/orvendel-$version"
cd "$source"
status=0
scripts/debian-root 12 --bind "$work" -- \
    bash -c 'packaging/windows/build-qt --configure-check && packaging/windows/build-release' \
    >"$work/build.log" 2>&1 || status=$?
grep -E '^build-qt: Qt .* configured|matches the record|DIFFERS|differs from' "$work/build.log" || true
[ $status -eq 0 ] || { tail -n 40 "$work/build.log"; fail "the fresh Debian 12 root did not rebuild the release"; }
grep -q '^build-qt: Qt .* configured in' "$work/build.log" || fail "Qt's configure did not run in the fresh root"
grep -q '^build-release: every input matches' "$work/build.log" \
    || fail "the fresh root's packages differ from the record"
for file in orvendel.exe "$zip"; do
    cmp -s "$source/build/windows/release/$file" "$release/$file" \
        || fail "$file rebuilt in the fresh root differs from the release's"
done
echo "PASS: a fresh Debian 12 root rebuilt the release's exe and zip from the source archive in '${unpacked#"$work"/}'"
