#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Rebuilds the Windows release where a user starts: from its source archive,
# unpacked (no git repository) into a folder of another name and depth, one
# with spaces and Chinese in its path as students' download folders have,
# with packaging/windows/build-release as 说明.txt says. Both exes and zips
# must be the release's, byte for byte, and match its SHA256SUMS; build-release
# itself must say so against the record the archive carries.
# Usage: check-reproducible.sh RELEASE_DIR VERSION
set -euo pipefail
release=$(realpath "$1")
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
files=()
for windows in x64 x86; do
    files+=("orvendel-$version-windows-$windows.zip" "orvendel-$version-windows-$windows/orvendel.exe")
done

(cd "$release" && sha256sum --check --strict --quiet SHA256SUMS) || fail "SHA256SUMS does not match the release"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpacked="$work/My Downloads/毕业 设计"
mkdir -p "$unpacked"
tar -xzf "$release/orvendel-$version-source.tar.gz" -C "$unpacked"
source="$unpacked/the source"
mv "$unpacked/orvendel-$version" "$source"
[ ! -e "$source/.git" ] || fail "the source archive holds a git repository"

(cd "$source" && env -u SOURCE_DATE_EPOCH packaging/windows/build-release >"$work/build.log" 2>&1) \
    || { tail -n 30 "$work/build.log"; fail "the release did not build from its source archive" \
         "(built from uncommitted changes? the archive holds only what was committed)"; }
grep -E 'matches the record|DIFFERS|differs from' "$work/build.log"
rebuilt=$source/build/windows/release
for file in "${files[@]}"; do
    cmp -s "$rebuilt/$file" "$release/$file" || fail "$file from the source archive differs from the release's"
    grep -qxF "$(sha256sum "$rebuilt/$file" | cut -d' ' -f1)  $file"$'\r' "$release/SHA256SUMS" \
        || fail "$file from the source archive does not match SHA256SUMS"
done
grep -q '^build-release: every input matches' "$work/build.log" \
    || fail "build-release did not find this machine's packages equal to the record"
echo "PASS: the source archive rebuilds the release's exes and zips:"
(cd "$rebuilt" && sha256sum "${files[@]}")
