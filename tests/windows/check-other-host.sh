#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The release built from a host other than Debian 12, and the check that
# tells a host what it lacks for that:
#  - build-release --check-host refuses a user who lacks the tools or the
#    subordinate ids for a Debian 12 root, naming each with the command an
#    administrator runs, and a plain chroot, whose / is not a mount point;
#  - from a fresh Debian 13 root, build-release goes through a Debian 12
#    root of its own, takes the static Qt from the cache, and gives the
#    release's exe and zip byte for byte.
# Needs root for the Debian 13 root; run by anyone else, it skips (exit 77).
# Usage: check-other-host.sh SOURCE_DIR RELEASE_DIR VERSION
set -euo pipefail
source_dir=$(realpath "$1")
release=$(realpath "$2")
version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to make a Debian 13 root"; exit 77; }

work=$(mktemp -d /var/tmp/orvendel-other-host.XXXXXX)
trap 'rm -rf --one-file-system "$work"' EXIT
chmod 755 "$work"

# check_host_refuses WHO PATH EXPECTED...: build-release --check-host, run
# as WHO with PATH, must fail and name each EXPECTED line.
check_host_refuses() {
    local who=$1 path=$2 output status=0
    shift 2
    output=$(setpriv --reuid="$who" --regid="$(id -gn "$who")" --clear-groups \
                 env -i HOME="$work" PATH="$path" \
                 "$source_dir/packaging/windows/build-release" --check-host --in-debian-root 2>&1) || status=$?
    [ $status -ne 0 ] || fail "--check-host passed for $who with PATH=$path: $output"
    for expected in "$@"; do
        grep -qF -- "$expected" <<<"$output" || fail "--check-host did not say '$expected': $output"
    done
}
# A PATH with the system's commands but mmdebstrap and newuidmap.
mkdir "$work/path"
for command in /usr/bin/* /bin/* /usr/sbin/* /sbin/*; do
    case "${command##*/}" in mmdebstrap|newuidmap|newgidmap) continue ;; esac
    ln -sf "$command" "$work/path/${command##*/}"
done
grep -q '^nobody:' /etc/subuid 2>/dev/null && fail "nobody has subordinate ids here: the check below cannot fail"
check_host_refuses nobody "$work/path" \
    "mmdebstrap: apt-get install mmdebstrap" \
    "newuidmap and newgidmap: apt-get install uidmap" \
    "subordinate user and group ids for nobody: usermod --add-subuids"

# From Debian 13, as root, in the source tree.
mkdir "$work/build"
cd "$source_dir"
status=0
scripts/debian-root 13 --include mmdebstrap --include debian-archive-keyring --include mount \
        --bind "$source_dir" --bind "$work/build" -- \
        bash -c 'packaging/windows/build-release --check-host && packaging/windows/build-release "$1"' \
        check "$work/build" >"$work/build.log" 2>&1 || status=$?
grep -E '^build-release: this host|^debian-root: making' "$work/build.log" || true
[ $status -eq 0 ] || { tail -n 40 "$work/build.log"; fail "the release did not build from a Debian 13 root"; }
grep -q '^build-release: this host (Debian 13) builds the release in a fresh Debian 12 root as root, and can$' \
    "$work/build.log" || fail "--check-host in the Debian 13 root did not take the Debian 12 root"
for file in orvendel.exe "orvendel-$version-windows-x64.zip"; do
    cmp -s "$work/build/release/$file" "$release/$file" \
        || fail "$file built from Debian 13 differs from the release's"
done
# A plain chroot: the Debian 13 root's own folder, entered without a mount
# of its own.
complete=$(ls "$(source packaging/windows/libexec/build-inputs && echo "$orvendel_cache")"/debian-13-*/.complete | head -n1)
base=$(dirname "$complete")
output=$(unshare --mount --propagation private bash -c '
    mount --bind "$1" "$2/mnt" && mount -t proc proc "$2/proc" &&
    chroot "$2" /usr/bin/env -i PATH=/usr/sbin:/usr/bin bash -c "cd /mnt && packaging/windows/build-release --check-host"' \
    check "$source_dir" "$base" 2>&1) && fail "--check-host passed in a plain chroot: $output"
grep -q 'this is a plain chroot' <<<"$output" || fail "--check-host did not name the plain chroot: $output"

echo "PASS: from Debian 13 through a Debian 12 root, the release's exe and zip; --check-host names what a user lacks, and a plain chroot"
