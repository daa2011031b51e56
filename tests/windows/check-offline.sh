#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# build-release with the Debian mirror unreachable (a closed port on this
# machine): with the static Qt built earlier from the same inputs in the
# cache, it builds the release's exe and zip byte for byte; with an empty
# cache, it stops and says that the mirror is unreachable.
# Usage: check-offline.sh SOURCE_DIR RELEASE_DIR VERSION
set -euo pipefail
source_dir=$(realpath "$1")
release=$(realpath "$2")
version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Port 9 (discard) on the loopback: nothing listens there, so every
# connection is refused at once.
export ORVENDEL_DEBIAN_MIRROR=http://127.0.0.1:9/debian

"$source_dir/packaging/windows/build-release" "$work/build" >"$work/cached.log" 2>&1 \
    || { tail -n 30 "$work/cached.log"; fail "offline, build-release did not take the Qt built earlier"; }
grep -q '^build-qt: offline (the Debian mirror http://127.0.0.1:9/debian is unreachable' "$work/cached.log" \
    || { cat "$work/cached.log"; fail "build-release did not say that it built offline"; }
for file in orvendel.exe "orvendel-$version-windows-x64.zip"; do
    cmp -s "$work/build/release/$file" "$release/$file" || fail "$file built offline differs from the release's"
done

mkdir "$work/empty-cache"
if ORVENDEL_CACHE=$work/empty-cache "$source_dir/packaging/windows/build-release" "$work/build-empty" \
        >"$work/empty.log" 2>&1; then
    fail "offline with an empty cache, build-release succeeded"
fi
grep -q 'the Debian mirror http://127.0.0.1:9/debian is unreachable .*no Qt built earlier has these inputs' "$work/empty.log" \
    || { cat "$work/empty.log"; fail "offline with an empty cache, build-release did not say that the mirror is unreachable"; }
echo "PASS: offline, the Qt built earlier gave the release's bytes; with an empty cache, build-release said the mirror is unreachable"
