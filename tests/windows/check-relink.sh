#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the commands of "Relinking with another Qt" in
# docs/windows-release.md as written, with the static Qt given for
# "/path/to/your/qt", in a copy of the source tree: they must give a
# Windows exe.
# Usage: check-relink.sh SOURCE_DIR QT_PREFIX
set -euo pipefail
source_dir=$1
qt=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

page=$source_dir/docs/windows-release.md
# The block marked as tested by this script, wherever it stands on the page.
commands=$(/usr/bin/python3 "$source_dir/tests/docs/doc_blocks.py" "$page" tests/windows/check-relink.sh)
grep -q '/path/to/your/qt' <<<"$commands" || fail "$page's relinking commands name no /path/to/your/qt"
commands=${commands//\/path\/to\/your\/qt/$qt}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git -C "$source_dir" ls-files -z | (cd "$source_dir" && tar --null -T - -cf -) | tar -C "$work" -xf -
echo "$commands"
(cd "$work" && bash -euo pipefail -c "$commands") >"$work/relink.log" 2>&1 \
    || { tail -n 30 "$work/relink.log"; fail "$page's relinking commands failed"; }
exe=$work/build-relink/src/orvendel.exe
[ -f "$exe" ] || fail "the commands left no build-relink/src/orvendel.exe"
x86_64-w64-mingw32-objdump -f "$exe" | grep -q 'file format pei-x86-64' || fail "$exe is not a Windows exe"
echo "PASS: $page's relinking commands give a Windows exe ($(stat -c %s "$exe") bytes)"
