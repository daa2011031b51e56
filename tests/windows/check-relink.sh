#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the commands of "Relinking with another Qt" in
# docs/windows-release.md as written, with the static Qt given for
# "/path/to/your/qt", in a copy of the source tree: they must give a
# Windows exe. The page says the host needs no compiler of its own (the
# commands run in the release's Debian 12 root), so for root of the whole
# machine the host's mingw-w64 tools, which ./test installs for other
# tests, are hidden while the commands run: a page that fell back on them
# fails here.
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
run=(bash -euo pipefail -c "$commands")
if [ "$(id -u)" -eq 0 ] && [ "$(awk 'NR == 1 { print $3 }' /proc/self/uid_map)" = 4294967295 ]; then
    # Each host tool mounted over with /dev/null, in a mount namespace that
    # goes with the commands; that the compiler then fails to run keeps the
    # hiding from passing vacuously.
    run=(unshare --mount --propagation private bash -euo pipefail -c '
        shopt -s nullglob
        tools=(/usr/bin/*-w64-mingw32-*)
        for tool in "${tools[@]}"; do mount --bind /dev/null "$tool"; done
        if [ ${#tools[@]} -gt 0 ] && x86_64-w64-mingw32-g++-posix --version >/dev/null 2>&1; then
            echo "FAIL: the host mingw-w64 still runs once hidden" >&2
            exit 1
        fi
        echo "${#tools[@]} host mingw-w64 tools hidden"
        exec bash -euo pipefail -c "$1"' hide "$commands")
else
    echo "(not root of the whole machine: the host mingw-w64 tools, if any, stay visible)"
fi
(cd "$work" && "${run[@]}") >"$work/relink.log" 2>&1 \
    || { tail -n 30 "$work/relink.log"; fail "$page's relinking commands failed"; }
grep -m1 'host mingw-w64 tools hidden' "$work/relink.log" || true
exe=$work/build-relink/src/orvendel.exe
[ -f "$exe" ] || fail "the commands left no build-relink/src/orvendel.exe"
x86_64-w64-mingw32-objdump -f "$exe" | grep -q 'file format pei-x86-64' || fail "$exe is not a Windows exe"
echo "PASS: $page's relinking commands give a Windows exe ($(stat -c %s "$exe") bytes)"
