#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# build-release writes only into a build folder of its own: it refuses a
# Linux build folder (as `build-release build` would name this tree's),
# and a folder that holds anything else, before it installs or builds
# anything. (The Windows suite builds into a missing folder.)
# Usage: check-build-dir.sh SOURCE_DIR LINUX_BUILD_DIR
set -euo pipefail
source_dir=$(realpath "$1")
linux_build=$(realpath "$2")
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/other"
echo "a user's file" >"$work/other/notes.txt"

# refuses DIR WORDS: build-release must stop at once, saying WORDS.
refuses() {
    local output status=0
    output=$("$source_dir/packaging/windows/build-release" "$1" 2>&1) || status=$?
    [ $status -eq 2 ] || fail "build-release $1: exit $status, not 2: $output"
    grep -qF "$2" <<<"$output" || fail "build-release $1 did not say '$2': $output"
}
refuses "$linux_build" "is a build folder for another system"
refuses "$work/other" "is neither empty nor a Windows build folder"
[ "$(cat "$work/other/notes.txt")" = "a user's file" ] || fail "the refused folder was changed"

echo "PASS: build-release refused a Linux build folder and a folder of other files"
