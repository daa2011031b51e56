#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The release built as a user builds it: a user made for the test as
# Debian's useradd makes users (subordinate ids included), with no root and
# no sudo, logged in (runuser -l: the login PATH, without /usr/sbin, and the
# login environment), with a copy of this source tree in their home, a
# cache folder whose path has a space (ORVENDEL_CACHE, as the docs let a
# user set it) and the record outside the tree in a folder whose path has
# a space. The static Qt is copied into that cache, as an earlier build of
# theirs would have left it; the user makes the Debian 12 root themselves.
#  - build-release BUILD_DIR --in-debian-root --compare RECORD (options
#    after the folder) gives the release's exe and zip byte for byte and
#    says that they match the record; every file in the home is the
#    user's, and the user left nothing in /tmp, /var/tmp or /dev/shm;
#  - the build removed from the cache a root an older layout of the
#    scripts made, a root made for the release from other packages, the
#    folder of a killed run and a Qt of a key no input gives, and kept a
#    root made for another purpose;
#  - --check-host says the host can;
#  - offline (a network namespace without network), with the root made a
#    week old: the root is used as it is and the cached Qt gives the same
#    bytes; with the cached Qt under another key, the build stops and says
#    that no Qt built earlier has these inputs; with an empty cache, it
#    stops and says that no root is cached.
# The user and everything they made go at the end, whatever happens.
# Needs root of the whole machine to make a user; elsewhere (a user, or
# root of a user namespace) it skips (exit 77).
# Usage: check-as-user.sh SOURCE_DIR RELEASE_DIR VERSION QT_PREFIX
set -euo pipefail
source_dir=$(realpath "$1")
release=$(realpath "$2")
version=$3
qt=$(realpath "$4")
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$source_dir/packaging/windows/libexec/build-inputs"
real_root || { echo "SKIP: needs root of the whole machine, to make a user"; exit 77; }

user=orvendel-builder
made_by_test="Orvendel build test user"
source "$source_dir/tests/windows/test-user.sh"
remove_user || exit 1
trap 'remove_user' EXIT
make_user
grep -q "^$user:" /etc/subuid || fail "useradd gave $user no subordinate ids"
files=()
for windows in x64 x86; do
    files+=("orvendel-$version-windows-$windows.zip" "orvendel-$version-windows-$windows/orvendel.exe")
done

# as_user COMMAND: COMMAND in the user's login shell, in their home.
as_user() { runuser -l "$user" -c "$1"; }

mkdir "$home/orvendel" "$home/the record" "$home/build cache"
(cd "$source_dir" && git ls-files -z --cached | { printf '.git\0'; cat; } | tar --null -T - -cf -) \
    | tar -C "$home/orvendel" -xf -
cp "$release/orvendel-$version.buildinfo" "$home/the record/"
cache="$home/build cache/orvendel"
mkdir "$cache"
# The 32-bit Qt beside the 64-bit one: the newest complete one.
qt32=$(ls -td "$(dirname "$qt")"/qt5-win32-static-*/.complete 2>/dev/null | head -n1 || true)
[ -n "$qt32" ] || fail "no 32-bit Qt beside $qt"
cp -a "$qt" "$(dirname "$qt32")" "$(dirname "$qt")/patched-source" "$cache/"
# What the cache must lose: a root that an older layout of the scripts
# made, a killed run's folder of that layout, a Qt of a key no input
# gives...
mkdir -p "$cache/debian-12-0123456789ab/etc" "$cache/debian-12-0123456789ab-run.killed" \
    "$cache/qt5-win64-static-0.0-0123456789ab" "$cache/debian-12-111111111111/root.20261201000000.1" \
    "$cache/debian-12-222222222222/root.20261201000000.1"
echo "mmdebstrap --variant=apt bookworm an older layout" >"$cache/debian-12-0123456789ab/.complete"
touch "$cache/debian-12-0123456789ab-run.killed/.in-use" "$cache/qt5-win64-static-0.0-0123456789ab/.complete"
# ...and a root made for the release from older package lists, but not one
# made for another purpose.
layout=$(sed -n 's/^root_layout=//p' "$source_dir/scripts/debian-root")
for root in 111111111111:release 222222222222:wine32; do
    echo "layout $layout: mmdebstrap --variant=apt bookworm other packages" \
        >"$cache/debian-12-${root%:*}/root.20261201000000.1/.complete"
    echo "${root#*:}" >"$cache/debian-12-${root%:*}/purpose"
done
chown -R "$user:" "$home"
left_before=$(find /tmp /var/tmp /dev/shm -user "$user" 2>/dev/null | wc -l)

export cache_setting="ORVENDEL_CACHE='$cache'"
build() {
    as_user "cd orvendel && $cache_setting packaging/windows/build-release $1" >"$work_log" 2>&1
}
work_log=$(mktemp /var/tmp/orvendel-as-user-log.XXXXXX)
trap 'remove_user; rm -f "$work_log"' EXIT

status=0
build '"$HOME/build dir" --in-debian-root --compare "$HOME/the record/'"orvendel-$version.buildinfo"'"' || status=$?
[ $status -eq 0 ] || { tail -n 40 "$work_log"; fail "build-release failed as $user (exit $status)"; }
grep -q '^build-release: every input matches' "$work_log" || { cat "$work_log"; fail "the root's packages were not compared with the record"; }
grep -q 'matches the record' "$work_log" || { cat "$work_log"; fail "the exe and zip were not compared with the record"; }
for file in "${files[@]}"; do
    cmp -s "$home/build dir/release/$file" "$release/$file" || fail "$file built as $user differs from the release's"
done
others=$(find "$home" ! -user "$user" | head)
[ -z "$others" ] || fail "files in the user's home that are not the user's: $others"
left_after=$(find /tmp /var/tmp /dev/shm -user "$user" 2>/dev/null | wc -l)
[ "$left_after" -eq "$left_before" ] || fail "the build left files of $user in /tmp, /var/tmp or /dev/shm"
for gone in debian-12-0123456789ab debian-12-0123456789ab-run.killed qt5-win64-static-0.0-0123456789ab \
            debian-12-111111111111; do
    [ ! -e "$cache/$gone" ] || fail "the cache kept $gone, which nothing can use"
done
[ -d "$cache/debian-12-222222222222" ] || fail "the cache lost a root made for another purpose"
[ -d "$cache/$(basename "$qt")" ] || fail "the cache lost the Qt the build used"
echo "PASS: $user built the release's exe and zip in a Debian 12 root of their own, matching a record outside the tree"

as_user "$cache_setting orvendel/packaging/windows/build-release --check-host" >"$work_log" 2>&1 \
    || { cat "$work_log"; fail "--check-host refused $user, who has just built the release"; }
grep -q '^build-release: this host can build the release' "$work_log" || fail "--check-host said: $(cat "$work_log")"

# offline COMMAND: COMMAND in the user's login shell, on a machine with no
# network at all.
offline() { unshare --net runuser -l "$user" -c "$1"; }
touch -d '8 days ago' "$cache"/debian-12-*/root.*/.complete
offline "cd orvendel && $cache_setting packaging/windows/build-release \"\$HOME/build dir\"" >"$work_log" 2>&1 \
    || { tail -n 30 "$work_log"; fail "offline, build-release did not take the cached root and Qt"; }
grep -q '^debian-root: offline (the Debian mirror .* is unreachable .*): using .* as it is$' "$work_log" \
    || { cat "$work_log"; fail "offline, debian-root did not say that it used the old root as it is"; }
grep -q '^build-qt: offline (the Debian mirror .* is unreachable (apt-get update: .*)); taking the Qt built earlier' "$work_log" \
    || { cat "$work_log"; fail "offline, build-qt did not say that it took the Qt built earlier"; }
for file in "${files[@]}"; do
    cmp -s "$home/build dir/release/$file" "$release/$file" || fail "$file built offline differs from the release's"
done
echo "PASS: offline, the root a week old and the Qt built earlier gave the release's bytes"

qt_name=$(basename "$qt")
mv "$cache/$qt_name" "$cache/${qt_name%-*}-000000000000"
status=0
offline "cd orvendel && $cache_setting packaging/windows/build-release \"\$HOME/build dir\"" >"$work_log" 2>&1 || status=$?
[ $status -ne 0 ] || fail "offline, with no Qt of these inputs, build-release succeeded"
grep -q '^build-qt: the Debian mirror .* is unreachable .*, and no Qt built earlier has these inputs$' "$work_log" \
    || { cat "$work_log"; fail "offline, with a Qt of another key, build-release did not say why it stopped"; }

status=0
offline "cd orvendel && ORVENDEL_CACHE=\"\$HOME/empty cache\" packaging/windows/build-release \"\$HOME/build dir\"" \
    >"$work_log" 2>&1 || status=$?
[ $status -ne 0 ] || fail "offline, with an empty cache, build-release succeeded"
grep -q '^debian-root: the Debian mirror .* is unreachable .*, and no Debian 12 root of these packages is cached in .*empty cache' "$work_log" \
    || { cat "$work_log"; fail "offline, with an empty cache, build-release did not say that no root is cached"; }
echo "PASS: offline, a Qt of another key and an empty cache each stop the build with a sentence that says why"
