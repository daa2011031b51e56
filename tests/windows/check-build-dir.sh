#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# build-release writes only into a build folder of its own: it refuses a
# Linux build folder (as `build-release build` would name this tree's),
# and a folder that holds anything else, before it builds anything,
# wherever the folder stands among the options, and a relative folder or
# record is the caller's, not the tree's. (The Windows suite builds into a
# missing folder.) An unknown option, a folder named like one, a second
# folder, a second record, --compare without a record and --signatures
# without a bundle are usage errors.
# Usage: check-build-dir.sh SOURCE_DIR LINUX_BUILD_DIR
set -euo pipefail
source_dir=$(realpath "$1")
linux_build=$(realpath "$2")
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/other"
echo "a user's file" >"$work/other/notes.txt"

echo "a record" >"$work/record"
# refuses WORDS ARGUMENT...: build-release ARGUMENT... must stop at once,
# with exit status 2, saying WORDS. (Its cache is a path no folder can
# take, so that a call that should have been refused stops on entering the
# root, and builds nothing.)
refuses() {
    local words=$1 output status=0
    shift
    output=$(ORVENDEL_CACHE="$work/record/cache" "$source_dir/packaging/windows/build-release" "$@" 2>&1) \
        || status=$?
    [ $status -eq 2 ] || fail "build-release $*: exit $status, not 2: $output"
    grep -qF "$words" <<<"$output" || fail "build-release $* did not say '$words': $output"
}
refuses "is a build folder for another system" "$linux_build"
refuses "is neither empty nor a Windows build folder" "$work/other"
[ "$(cat "$work/other/notes.txt")" = "a user's file" ] || fail "the refused folder was changed"
# The folder after the options, and before them.
refuses "is a build folder for another system" --compare "$work/record" --in-debian-root "$linux_build"
refuses "is a build folder for another system" "$linux_build" --in-debian-root --compare "$work/record"
refuses "usage:" --in-debian-rooot
refuses "usage:" "$work/new" --compare
refuses "usage:" --compare --in-debian-root "$work/new"
refuses "usage:" "$work/new" "$work/other-new"
refuses "usage:" --check-host "$work/new"
refuses "no such record" --compare "$work/no-record" "$work/new"
refuses "usage:" --compare "$work/record" --compare "$work/record" "$work/new"
# From the caller's folder: the record is found there and the folder
# refused there (taken from the tree's top, "record" is no record).
(cd "$work" && refuses "$work/other is neither empty nor a Windows build folder" --compare record other)
refuses "usage:" --processor arm64 "$work/new"
refuses "usage:" "$work/new" --processor
refuses "usage:" --processor i686 --processor x86_64 "$work/new"
refuses "usage:" --check-host --processor i686
refuses "usage:" "$work/new" --signatures
refuses "no such bundle" --signatures "$work/no-bundle" "$work/new"
refuses "usage:" --check-host --signatures "$work/record"
# A folder whose x86/ holds a build of another system is not a Windows
# build folder (windows-other-host builds in one whose x86/ is).
mkdir -p "$work/other-x86/x86"
echo "CMAKE_TOOLCHAIN_FILE:FILEPATH=/src/packaging/windows/other.cmake" >"$work/other-x86/x86/CMakeCache.txt"
refuses "is neither empty nor a Windows build folder" "$work/other-x86"
[ ! -e "$work/new" ] && [ ! -e "$work/other-new" ] && [ ! -e "$work/--in-debian-root" ] \
    || fail "a refused call made a build folder"
# The Debian root mounts folders only.
status=0
output=$("$source_dir/scripts/debian-root" 12 --bind "$work/other/notes.txt" -- true 2>&1) || status=$?
[ $status -eq 2 ] && grep -qF "$work/other/notes.txt: not a folder" <<<"$output" \
    || fail "debian-root --bind FILE: exit $status: $output"

echo "PASS: build-release refused a Linux build folder, a folder of other files and every call it cannot read, wherever the folder stood"
