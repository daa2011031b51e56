#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# build-release --compare takes a record from any folder: straight in /tmp,
# in the build folder's own release/ (the last build's record, which the
# build replaces), in the cache, and in a folder with a space named
# relative to the caller's folder, as is the build folder. Each build is of
# the 32-bit exe alone against the release's record of both processors:
# its zip and exe must match, the 64-bit ones are left unchecked; a record
# whose 32-bit exe differs, or that lacks the 32-bit zip, fails the build.
# Last, the release's source archive, unpacked, rebuilds the 32-bit exe
# alone against its own record (--processor i686, no other option).
# Usage: check-record.sh SOURCE_DIR RELEASE_DIR VERSION
set -euo pipefail
source_dir=$(realpath "$1")
release=$(realpath "$2")
version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$source_dir/packaging/windows/libexec/build-inputs"
record=orvendel-$version.buildinfo
x86=orvendel-$version-windows-x86.zip
exe32=orvendel-$version-windows-x86/orvendel.exe
x64=orvendel-$version-windows-x64.zip
exe64=orvendel-$version-windows-x64/orvendel.exe
[ -f "$release/$record" ] || fail "no $release/$record: run packaging/windows/build-release first"

work=$(mktemp -d)
in_tmp=$(mktemp /tmp/orvendel-record.XXXXXX)
mkdir -p "$orvendel_cache"
in_cache=$(mktemp -d "$orvendel_cache/record-check.XXXXXX")
trap 'rm -rf "$work" "$in_tmp" "$in_cache"' EXIT
mkdir "$work/my records"

# build STATUS WHAT ARGUMENT...: build-release ARGUMENT..., run from $work,
# must end with STATUS; its log is $work/build.log.
build() {
    local expected=$1 what=$2 status=0
    shift 2
    (cd "$work" && exec "$source_dir/packaging/windows/build-release" "$@") >"$work/build.log" 2>&1 \
        || status=$?
    echo "== $what: exit status $status"
    grep -E 'matches the record|DIFFERS|NOT IN THE RECORD|not built here|differ from|Read-only' \
        "$work/build.log" || true
    [ $status -eq "$expected" ] || { tail -n 30 "$work/build.log"; fail "$what: exit status $status, not $expected"; }
}
# says WHAT LINE...: the last build's log has each line that starts so.
says() {
    local what=$1 line
    shift
    for line in "$@"; do
        grep -q "^$line" "$work/build.log" || fail "$what: the build did not say '$line'"
    done
}
# only_x86_compared WHAT: the 32-bit zip and exe matched, the 64-bit ones
# were left unchecked.
only_x86_compared() {
    says "$1" "$x86: matches the record " "$exe32: matches the record " \
        "$x64: not built here" "$exe64: not built here"
}

cp "$release/$record" "$in_tmp"
build 0 "a record straight in /tmp" --processor i686 --compare "$in_tmp" "$work/build"
only_x86_compared "a record straight in /tmp"
cmp -s "$work/build/release/$x86" "$release/$x86" || fail "the 32-bit zip built alone differs from the release's"

# The record of that build, of the 32-bit zip alone, which the build
# removes with the rest of the release folder before it writes its own.
build 0 "the build folder's own record" --processor i686 --compare "$work/build/release/$record" "$work/build"
says "the build folder's own record" "$x86: matches the record " "$exe32: matches the record "
[ -f "$work/build/release/$record" ] || fail "the build left no record of its own"

cp "$release/$record" "$in_cache/"
build 0 "a record in the cache" --processor i686 --compare "$in_cache/$record" "$work/build"
only_x86_compared "a record in the cache"

# Relative to the caller's folder, the record in a folder with a space.
cp "$release/$record" "$work/my records/"
rm -rf "$work/build/release"
build 0 "a record in a folder with a space, by relative paths" \
    --compare "my records/$record" --processor i686 build
only_x86_compared "a record in a folder with a space"
[ -f "$work/build/release/$x86" ] || fail "a relative BUILD_DIR was not taken from the caller's folder"

# A record that the 32-bit build does not match.
zeros=$(printf '0%.0s' {1..64})
sed -E "s|^ [0-9a-f]{64} ([0-9]+ $exe32)\$| $zeros \\1|" "$release/$record" >"$work/my records/$record"
grep -q "^ $zeros [0-9]* $exe32\$" "$work/my records/$record" || fail "the record's 32-bit exe was not spoiled"
build 1 "a record whose 32-bit exe differs" --processor i686 --compare "my records/$record" build
says "a record whose 32-bit exe differs" "$exe32: DIFFERS" "build-release: the exes or the zips differ from "
grep -v " $x86\$" "$release/$record" >"$work/my records/$record"
build 1 "a record without the 32-bit zip" --processor i686 --compare "my records/$record" build
says "a record without the 32-bit zip" "$x86: NOT IN THE RECORD"

mkdir "$work/unpacked"
tar -xzf "$release/orvendel-$version-source.tar.gz" -C "$work/unpacked"
status=0
(cd "$work/unpacked/orvendel-$version" && exec packaging/windows/build-release --processor i686) \
    >"$work/build.log" 2>&1 || status=$?
echo "== the source archive, --processor i686: exit status $status"
grep -E 'matches the record|DIFFERS|NOT IN THE RECORD|not built here' "$work/build.log" || true
[ $status -eq 0 ] || { tail -n 30 "$work/build.log"; fail "the source archive did not build the 32-bit exe alone against its own record"; }
only_x86_compared "the source archive, --processor i686"
cmp -s "$work/unpacked/orvendel-$version/build/windows/release/$x86" "$release/$x86" \
    || fail "the 32-bit zip built alone from the source archive differs from the release's"

echo "PASS: build-release compared the 32-bit build alone with the release's record straight in /tmp, in the build folder's release/, in the cache and in a folder with a space named relatively, failed on a record it did not match, and rebuilt the 32-bit zip alone from the source archive"
