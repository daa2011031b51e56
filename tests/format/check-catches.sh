#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The format check must stop each source in misformatted/ (each breaks the
# style in one way, which its comment names), showing the line, and must pass
# the same source once clang-format has formatted it: a check that stops
# everything, or nothing, fails here.
# Usage: check-catches.sh CLANG_FORMAT SOURCE_DIR
set -uo pipefail
clang_format=$1
source_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
shopt -s nullglob
fixtures=("$here"/misformatted/*.cpp)
[ ${#fixtures[@]} -gt 0 ] || { echo "FAIL: no fixtures in $here/misformatted" >&2; exit 1; }
for fixture in "${fixtures[@]}"; do
    name=$(basename "$fixture")
    if "$here/check-format.sh" "$clang_format" "$source_dir" "$fixture" >"$work/out" 2>&1; then
        fail "$name passed the format check"
    elif ! grep -q "^--- $fixture\$" "$work/out" || ! grep -q '^@@ ' "$work/out"; then
        cat "$work/out"
        fail "$name failed without a diff that shows what to change"
    fi
    "$clang_format" --style="file:$source_dir/.clang-format" "$fixture" >"$work/$name"
    if ! "$here/check-format.sh" "$clang_format" "$source_dir" "$work/$name" >"$work/out" 2>&1; then
        cat "$work/out"
        fail "$name, formatted by clang-format, still fails the format check"
    fi
done
[ $failures -eq 0 ] || exit 1
echo "each misformatted source stopped, and passed once formatted"
