#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A user's first build, up to Qt's configure: a user made for the test as
# Debian's useradd makes users, logged in (runuser -l), with a copy of this
# source tree in their home and an empty cache whose path has a space
# (XDG_CACHE_HOME, as the docs let a user set it), runs
# packaging/windows/build-qt --configure-check for each processor: the
# user makes the release's Debian 12 root, and in it Debian's qtbase source
# is fetched, patched, and configured, which builds qmake (Qt's configure
# takes no source path with a space: the cache is at one path inside the
# root). build-qt --key then prints the Qt's prefix as the user's own path,
# not the root's. The make of Qt itself is not run here. The user and
# everything they made go at the end, whatever happens.
# Needs root of the whole machine to make a user; elsewhere it skips (77).
# Usage: check-first-build.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$source_dir/packaging/windows/libexec/build-inputs"
real_root || { echo "SKIP: needs root of the whole machine, to make a user"; exit 77; }

user=orvendel-builder
made_by_test="Orvendel build test user"
source "$source_dir/tests/windows/test-user.sh"
remove_user || exit 1
log=$(mktemp /var/tmp/orvendel-first-build.XXXXXX)
trap 'remove_user; rm -f "$log"' EXIT
make_user
mkdir "$home/orvendel" "$home/My Cache"
(cd "$source_dir" && git ls-files -z --cached | tar --null -T - -cf -) | tar -C "$home/orvendel" -xf -
chown -R "$user:" "$home"

for processor in x86_64 i686; do
    runuser -l "$user" -c "XDG_CACHE_HOME=\"\$HOME/My Cache\" orvendel/packaging/windows/build-qt --processor $processor --configure-check" \
        >"$log" 2>&1 || { tail -n 40 "$log"; fail "build-qt --processor $processor --configure-check failed as $user"; }
    grep -q "^build-qt: Qt .* configured in .* the configure tests compiled with $processor-w64-mingw32-g++" "$log" \
        || { cat "$log"; fail "Qt's configure for $processor did not say that it ran"; }
    echo "PASS: as $user, with an empty cache under a path with a space, Qt's configure for $processor ran in the release's root"
done
[ -n "$(find "$home/My Cache/orvendel" -mindepth 2 -maxdepth 3 -name .complete -path '*/debian-12-*')" ] \
    || fail "the release's root was not made in the user's cache"
key=$(runuser -l "$user" -c "XDG_CACHE_HOME=\"\$HOME/My Cache\" orvendel/packaging/windows/build-qt --key" 2>"$log") \
    || { cat "$log"; fail "build-qt --key failed as $user"; }
[[ $key == "$home/My Cache/orvendel/qt5-win64-static-"* ]] || fail "build-qt --key printed $key, not a path in the user's cache"
echo "PASS: build-qt prints the Qt's prefix in the user's own cache ($key)"
