#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The release built by a user without root or sudo, in a copy of this
# source tree that is theirs, into a build folder of theirs, with the static
# Qt in the cache under their home (copied there from this machine's cache,
# as an earlier build of theirs would have left it):
#   native   `nobody` builds on this Debian 12 host;
#   in-root  a user with subordinate ids (orvendel-builder, made for the
#            test if missing, as Debian's useradd makes users) builds with
#            --in-debian-root: in a Debian 12 root that they make and enter
#            in a user namespace. Everything else
# is read-only to the build: every mount is remounted read-only in a
# private mount namespace, but for the user's three folders, and /tmp and
# /dev/shm are empty private folders that must be empty again at the end.
# The build must give the release's exe and zip byte for byte, and every
# file in the user's folders must be the user's.
# Needs root to set that up; run by anyone else, it skips (exit 77).
# Usage: check-as-user.sh native|in-root SOURCE_DIR RELEASE_DIR VERSION QT_PREFIX
set -euo pipefail
mode=$1
source_dir=$(realpath "$2")
release=$(realpath "$3")
version=$4
qt=$(realpath "$5")
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to make a user's read-only machine"; exit 77; }

case "$mode" in
    native) user=nobody options=() ;;
    in-root)
        user=orvendel-builder options=(--in-debian-root)
        id "$user" >/dev/null 2>&1 || useradd --no-create-home --home-dir /nonexistent "$user"
        grep -q "^$user:" /etc/subuid || fail "useradd gave $user no subordinate ids"
        ;;
    *) fail "no mode $mode" ;;
esac
group=$(id -gn "$user")
# Under /var/tmp, which every user may reach, whatever folder holds the clone.
work=$(mktemp -d /var/tmp/orvendel-as-user.XXXXXX)
trap 'rm -rf --one-file-system "$work"' EXIT
chmod 755 "$work"
home=$work/home source=$work/source build=$work/build
mkdir -p "$home/.cache/orvendel" "$source" "$build" "$work/bin"
(cd "$source_dir" && git ls-files -z --cached | { printf '.git\0'; cat; } | tar --null -T - -cf -) \
    | tar -C "$source" -xf -
cp -a "$qt" "$(dirname "$qt")/patched-source" "$home/.cache/orvendel/"
chown -R "$user:$group" "$home" "$source" "$build"
# sudo, should the build reach for it, says so and fails.
printf '#!/bin/sh\necho "sudo was called: $*" >&2\nexit 1\n' >"$work/bin/sudo"
chmod 755 "$work/bin/sudo"

status=0
unshare --mount --propagation private bash -euo pipefail -s "$user" "$group" "$home" "$source" "$build" \
        "$work/bin" "${options[@]}" >"$work/build.log" 2>&1 <<'INSIDE' || status=$?
user=$1 group=$2 home=$3 source=$4 build=$5 bin=$6
shift 6
findmnt -rn -o TARGET,FSTYPE | while read -r target type; do
    case "$type" in proc|sysfs|devtmpfs|devpts|mqueue|cgroup|cgroup2|securityfs|debugfs|tracefs|pstore|bpf|binfmt_misc|fusectl|configfs|autofs|hugetlbfs) continue ;; esac
    mount -o remount,bind,ro "$(printf '%b' "$target")" 2>/dev/null || true
done
if touch /.orvendel-probe 2>/dev/null; then
    rm -f /.orvendel-probe
    echo "the root folder is still writable" >&2
    exit 3
fi
mount -t tmpfs -o mode=1777 tmpfs /tmp
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
for dir in "$home" "$source" "$build"; do
    mount --bind "$dir" "$dir"
    mount -o remount,bind,rw "$dir"
done
status=0
setpriv --reuid="$user" --regid="$group" --clear-groups \
    env -i HOME="$home" LANG=C.UTF-8 PATH="$bin:/usr/sbin:/usr/bin:/sbin:/bin" \
    "$source/packaging/windows/build-release" "$@" "$build" || status=$?
left=$(find /tmp /dev/shm -mindepth 1 | head)
if [ -n "$left" ]; then
    echo "left behind outside the user's folders:" >&2
    echo "$left" >&2
    exit 4
fi
exit $status
INSIDE
case $status in
    0) ;;
    3) cat "$work/build.log"; fail "could not make the machine read-only" ;;
    4) cat "$work/build.log"; fail "the build left files outside the user's folders" ;;
    *) tail -n 40 "$work/build.log"; fail "build-release failed as $user (exit $status)" ;;
esac
for file in orvendel.exe "orvendel-$version-windows-x64.zip"; do
    cmp -s "$build/release/$file" "$release/$file" || fail "$file built as $user differs from the release's"
done
others=$(find "$home" "$source" "$build" ! -user "$user" | head)
[ -z "$others" ] || fail "files in the user's folders that are not the user's: $others"
echo "PASS: $user built the release's exe and zip without root ($mode), writing only in their own folders"
