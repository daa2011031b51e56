#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The release from a host other than Debian 12, on the same route, and the
# check that tells a host what it lacks for it. In a fresh Debian 13 root
# (scripts/debian-root):
#  - a user made there as Debian's useradd makes users, logged in
#    (runuser -l), is told by build-release --check-host that the host can
#    build the release: it has tried a user namespace, overlayfs, proc and
#    a bind mount from inside that root;
#  - once bwrap, mmdebstrap, newuidmap and the user's subordinate ids are
#    gone, --check-host refuses that user and names each, with the command
#    that gives it;
#  - as root, build-release goes through the Debian 12 root of its own,
#    takes the static Qt from the cache, and gives the release's exe and
#    zip byte for byte;
# and the Debian 13 root, entered as a plain chroot (on an overlay of its
# own, so that the cached root stays as it was), is refused as such.
# Needs root of the whole machine for the roots; elsewhere it skips (77).
# Usage: check-other-host.sh SOURCE_DIR RELEASE_DIR VERSION
set -euo pipefail
source_dir=$(realpath "$1")
release=$(realpath "$2")
version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$source_dir/packaging/windows/libexec/build-inputs"
real_root || { echo "SKIP: needs root of the whole machine, to make a Debian 13 root"; exit 77; }

work=$(mktemp -d /var/tmp/orvendel-other-host.XXXXXX)
trap 'rm -rf --one-file-system "$work"' EXIT
chmod 755 "$work"
mkdir "$work/build" "$work/home"
cd "$source_dir"
# (The user's home is a folder of this machine's, as on a real host: the
# root's own files are an overlay, on which a nested overlay cannot write.)
in_debian_13() {
    scripts/debian-root 13 --name other-host --include mmdebstrap --include debian-archive-keyring --include mount \
        --include uidmap --include passwd --include bubblewrap --bind "$source_dir" --bind "$work/build" --bind "$work/home" \
        -- "$@"
}

# A user's check, then the same with what a user needs taken away; the user
# goes with the root's overlay.
status=0
in_debian_13 bash -euo pipefail -c '
    useradd -m -d "$1/builder" -s /bin/bash builder
    mkdir ~builder/orvendel
    cp -r packaging scripts ~builder/orvendel/
    chown -R builder: ~builder/orvendel
    check() { runuser -l builder -c "orvendel/packaging/windows/build-release --check-host" 2>&1; }
    echo "--- with everything"
    check
    rm /usr/bin/bwrap /usr/bin/mmdebstrap /usr/bin/newuidmap /usr/bin/newgidmap
    sed -i "/^builder:/d" /etc/subuid /etc/subgid
    echo "--- without"
    if check; then exit 3; fi' check "$work/home" >"$work/user.log" 2>&1 || status=$?
[ $status -eq 0 ] || { cat "$work/user.log"; fail "the user's checks in the Debian 13 root did not run (exit $status)"; }
sed -n '/^--- with everything$/,/^--- without$/p' "$work/user.log" \
    | grep -q '^build-release: this host can build the release in a Debian 12 root of its own, as builder$' \
    || { cat "$work/user.log"; fail "--check-host refused a user on Debian 13 who has what the route needs"; }
without=$(sed -n '/^--- without$/,$p' "$work/user.log")
for expected in "bwrap: apt-get install bubblewrap" "mmdebstrap: apt-get install mmdebstrap" \
                "newuidmap and newgidmap: apt-get install uidmap" \
                "subordinate user and group ids for builder: usermod --add-subuids 100000-165535 --add-subgids 100000-165535 builder"; do
    grep -qF -- "$expected" <<<"$without" || { cat "$work/user.log"; fail "--check-host did not say '$expected'"; }
done
echo "PASS: on Debian 13, --check-host lets a user with what the route needs through, and names each thing missing"

# build_from_debian_13 WINDOWS ARGUMENT...: build-release ARGUMENT..., as
# root in the Debian 13 root, must give the release's zip and exe for
# WINDOWS (x64 or x86), and no other zip.
build_from_debian_13() {
    local windows=$1 status=0 file
    shift
    in_debian_13 packaging/windows/build-release "$@" >"$work/build.log" 2>&1 || status=$?
    grep -E '^debian-root: making' "$work/build.log" || true
    [ $status -eq 0 ] || { tail -n 40 "$work/build.log"; fail "build-release $* failed from a Debian 13 root"; }
    for file in "orvendel-$version-windows-$windows.zip" "orvendel-$version-windows-$windows/orvendel.exe"; do
        cmp -s "$work/build/release/$file" "$release/$file" \
            || fail "$file built from Debian 13 differs from the release's"
    done
    [ "$(ls "$work/build/release"/*.zip)" = "$work/build/release/orvendel-$version-windows-$windows.zip" ] \
        || fail "build-release $* made $(ls "$work/build/release"/*.zip), not its zip alone"
}
# One processor at a time: the 32-bit exe first, into a new folder, then
# the 64-bit one into the same folder, named before the option.
build_from_debian_13 x86 --processor i686 "$work/build"
build_from_debian_13 x64 "$work/build" --processor x86_64
echo "PASS: from Debian 13 as root, through the Debian 12 root, the release's 32-bit and 64-bit exes and zips, one --processor at a time"

# A plain chroot: the Debian 13 root's folder, entered without a mount of
# its own. The cached root stays as it was: the chroot is a folder of an
# overlay over the folder that holds it, whose upper layer is a tmpfs that
# goes with the mount namespace.
complete=$(grep -l " trixie .* include=bubblewrap,debian-archive-keyring,mmdebstrap,mount,passwd,uidmap by 0$" \
               "$orvendel_cache"/debian-13-*/root.*/.complete | sort | tail -n1 || true)
[ -n "$complete" ] || fail "no Debian 13 root in $orvendel_cache"
base=$(dirname "$complete")
mkdir "$work/plain"
output=$(unshare --mount --propagation private bash -c '
    mount -t tmpfs plain "$3" && mkdir "$3/upper" "$3/work" "$3/merged" &&
    mount -t overlay overlay -o "lowerdir=$(dirname "$2"),upperdir=$3/upper,workdir=$3/work" "$3/merged" &&
    root=$3/merged/$(basename "$2") &&
    mount --bind "$1" "$root/mnt" && mount -t proc proc "$root/proc" &&
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin bash -c "cd /mnt && packaging/windows/build-release --check-host"' \
    check "$source_dir" "$base" "$work/plain" 2>&1) && fail "--check-host passed in a plain chroot: $output"
grep -q 'this is a plain chroot' <<<"$output" || fail "--check-host did not name the plain chroot: $output"
echo "PASS: --check-host refuses a plain chroot"
