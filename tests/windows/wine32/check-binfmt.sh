#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The 32-bit Wine's binfmt_misc entry (wine32.sh's binfmt_hold and
# binfmt_release) is the machine's, whatever cache a run uses, without
# running Wine: runs of wine32.sh with an entry of the test's own (its own
# name, a magic no program has, /bin/true for the emulator) in two caches:
#   - the entry stays while either run holds it, and goes with the last;
#   - an entry left by a run killed outright (SIGKILL, as a ctest timeout
#     ends a test) is held by nobody, and the next run removes it and
#     makes its own;
#   - where i386 code runs natively, a run makes no entry (and still
#     removes a killed run's);
#   - the program that asks the kernel whether i386 code runs natively
#     exits with 42 under the cached emulator (qemu-i386), when one is.
# The entry, its lock and its users file go with the test. Exits 77 where
# binfmt_misc cannot be used (it needs root of the whole machine).
# Usage: check-binfmt.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }
# (The machine's cache, for its emulator, before the test's caches.)
source "$source_dir/tests/windows/wine32/wine32.sh"
machine_emulator=$wine32_cache/emulator/current/qemu-i386-static
real_root || skip "binfmt_misc is root's of the whole machine, not $(id -un)'s in a user namespace"
why=$(binfmt_available) || skip "$why"

work=$(mktemp -d)
entry=orvendel-test-binfmt-$$
magic='\x7forvendel-binfmt-test'
wine32_entry=$entry wine32_magic=$magic wine32_mask=
binfmt_files

# Each run and the mount holder lead process groups of their own, each
# ended whole and waited for; a group is dropped from the list once reaped.
groups=()
stop_group() {
    local group kept=()
    kill -KILL -- "-$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    for group in "${groups[@]}"; do [ "$group" = "$1" ] || kept+=("$group"); done
    groups=("${kept[@]}")
}
cleanup() {
    local group
    for group in "${groups[@]}"; do
        kill -KILL -- "-$group" 2>/dev/null || true
        wait "$group" 2>/dev/null || true
    done
    binfmt_misc "[ ! -e $entry ] || echo -1 >$entry" 2>/dev/null || true
    rm -f "$binfmt_lock" "$binfmt_users"
    rm -rf "$work"
}
trap cleanup EXIT

# A run: bash run NAME [native]: in NAME's cache, holds the entry with
# NAME's emulator, says "held" (or "native"), and lets go when a line comes
# on its standard input, saying "released".
mkdir -p "$work/cache-a" "$work/cache-b"
cp /bin/true "$work/cache-a/emulator"
cp /bin/true "$work/cache-b/emulator"
cat >"$work/run" <<EOF
set -euo pipefail
export ORVENDEL_CACHE=$work/cache-\$1
source "$source_dir/tests/windows/wine32/wine32.sh"
wine32_entry=$entry wine32_magic='$magic' wine32_mask=
# The machine's answer is not what these cases are about: each says its own.
mode=\${2:-}
i386_native() { [ "\$mode" = native ]; }
trap binfmt_release EXIT
binfmt_hold "\$ORVENDEL_CACHE/emulator"
if [ -n "\$binfmt_users_fd" ]; then echo held; else echo native; fi
read -r _
binfmt_release
echo released
EOF

# start_run NAME [native]: starts a run, its input the FIFO NAME.in (held
# open here as fd in_NAME), and waits for its first word.
start_run() {
    local name=$1 _
    rm -f "$work/$name.in" "$work/$name.out"
    mkfifo "$work/$name.in"
    exec {fd}<>"$work/$name.in"
    printf -v "in_$name" %s "$fd"
    setsid bash "$work/run" "$@" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" &
    printf -v "pid_$name" %s "$!"
    groups+=("$!")
    for _ in $(seq 300); do
        [ -s "$work/$name.out" ] && return 0
        kill -0 "$!" 2>/dev/null || break
        sleep 0.1
    done
    fail "run $name did not take the entry: $(cat "$work/$name.err")"
}
# end_run NAME: lets it go, and waits for it to end.
end_run() {
    local in=in_$1 pid=pid_$1 status=0
    echo >&"${!in}"
    wait "${!pid}" || status=$?
    stop_group "${!pid}"
    eval "exec ${!in}>&-"
    [ $status -eq 0 ] || fail "run $1 ended with $status: $(cat "$work/$1.err")"
    grep -qx released "$work/$1.out" || fail "run $1 did not let go: $(cat "$work/$1.out" "$work/$1.err")"
}
# expect present|absent|stale [CACHE]: the entry is there (with CACHE's
# emulator), is not, or is there and held by nobody.
expect() {
    local state interpreter
    case $1 in
        present) binfmt_entry_present || fail "$what: the entry is gone" ;;
        absent) ! binfmt_entry_present || fail "$what: the entry is left" ;;
        stale)
            state=$(binfmt_state)
            [ "$state" = stale ] || fail "$what: the entry is $state, not held by nobody"
            ;;
    esac
    [ -n "${2:-}" ] || return 0
    interpreter=$(binfmt_misc "sed -n 's/^interpreter //p' $entry")
    [ "$interpreter" = "$work/cache-$2/emulator" ] \
        || fail "$what: the entry's emulator is $interpreter, not cache $2's"
}

what="two runs with different caches"
expect absent
start_run a
expect present a
start_run b
expect present a
end_run a
expect present a
end_run b
expect absent
echo "PASS: $what: the entry stays while either holds it, and goes with the last"

# A killed run's entry outlives it only while binfmt_misc stays mounted
# (as a machine that mounts it at boot has it): so it stays here.
setsid unshare --mount --propagation private bash -c \
    'mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc && echo mounted && exec sleep 600' >"$work/mount.out" &
mount_holder=$!
groups+=("$mount_holder")
for _ in $(seq 300); do
    [ -s "$work/mount.out" ] && break
    sleep 0.1
done
[ -s "$work/mount.out" ] || fail "could not keep binfmt_misc mounted"

what="a run killed outright"
start_run a
stop_group "$pid_a"
eval "exec $in_a>&-"
expect stale a
start_run b
expect present b
grep -q "removing the binfmt_misc entry $entry, which no run holds" "$work/b.err" \
    || fail "$what: the next run did not say that it removed the entry left: $(cat "$work/b.err")"
end_run b
expect absent
echo "PASS: $what: its entry, held by nobody, is removed by the next run, which makes its own"

what="a run where i386 code runs natively"
start_run a
stop_group "$pid_a"
eval "exec $in_a>&-"
expect stale a
start_run b native
grep -qx native "$work/b.out" || fail "$what: the run holds an entry: $(cat "$work/b.out")"
expect absent
end_run b
expect absent
echo "PASS: $what: it makes no entry, and removes a killed run's"

if [ -x "$machine_emulator" ]; then
    i386_probe "$work/probe"
    status=0
    "$machine_emulator" "$work/probe" || status=$?
    [ $status -eq 42 ] || fail "the i386 probe exited with $status under $machine_emulator, not 42"
    echo "PASS: the i386 probe exits with 42 under $("$machine_emulator" --version | head -n1)"
else
    echo "skipped: the i386 probe under the emulator: none is cached at $machine_emulator"
fi
