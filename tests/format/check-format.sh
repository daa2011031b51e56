#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails, showing what clang-format would change, when a C++ source is not
# formatted as .clang-format says: every *.cpp and *.h under src/, tests/ and
# bench/, or the FILES given. tests/format/misformatted/ holds sources that
# must fail, and is left out of the tree's check.
# Usage: check-format.sh CLANG_FORMAT SOURCE_DIR [FILES...]
set -uo pipefail
clang_format=$1
source_dir=$2
shift 2
style=$source_dir/.clang-format

command -v "$clang_format" >/dev/null \
    || { echo "FAIL: $clang_format is missing: apt-get install clang-format" >&2; exit 1; }
[ -f "$style" ] || { echo "FAIL: $style is missing" >&2; exit 1; }
if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(cd "$source_dir" && find src tests bench -path tests/format/misformatted -prune \
        -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
    files=("${files[@]/#/$source_dir/}")
fi
[ ${#files[@]} -gt 0 ] || { echo "FAIL: no sources found under $source_dir" >&2; exit 1; }

formatted=$(mktemp)
trap 'rm -f "$formatted"' EXIT
unformatted=0
for file in "${files[@]}"; do
    # An unreadable style file or source is a failure too, not a pass.
    if ! "$clang_format" --style="file:$style" "$file" >"$formatted"; then
        echo "FAIL: $clang_format could not format $file" >&2
        exit 1
    fi
    if ! diff -u --label "$file" --label "$file (formatted)" "$file" "$formatted"; then
        unformatted=$((unformatted + 1))
    fi
done

version=$("$clang_format" --version)
if [ $unformatted -gt 0 ]; then
    echo "FAIL: $unformatted of ${#files[@]} sources are not formatted ($version);" \
         "clang-format -i FILE formats one" >&2
    exit 1
fi
echo "${#files[@]} sources formatted as .clang-format says ($version)"
