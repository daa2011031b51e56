#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/debian-root's runs, as root and as a user made for the test (as
# Debian's useradd makes users, logged in with runuser -l), each in a cache
# of their own whose path has a space:
#  - TERM (as root), INT and KILL (as the user) to the script while
#    mmdebstrap makes the first root end every process of the run; none
#    of the root's ids' files is left, and the next making removes the
#    rest;
#  - TERM, INT and KILL, each to the caller's process (bwrap, once the
#    script has handed over to it), to the run's process 1 and to the
#    command, end the whole run: no process of it, no file it wrote in its
#    /tmp or its root, no mount and nothing new in the cache is left;
#  - --check passes;
#  - a run that fills its --size fails and says so;
# and, as root:
#  - a root that a run holds, made a week old, is made anew beside it by
#    the next run, which does not wait for the first; the old root goes
#    with the first run's end, at the next run;
#  - a run that finds the newest root old while another run makes one
#    waits for that making alone, then takes the root made;
#  - / and /tmp are refused as --bind; a folder bound inside another one
#    named before it is mounted over it;
#  - a git worktree bound is a checkout inside (git rev-parse HEAD);
#  - the proxy variables and apt's proxy settings reach the root's apt.
# The user and everything the test made go at the end, whatever happens.
# Needs root of the whole machine; elsewhere it skips (77).
# Usage: check-debian-root.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$source_dir/packaging/windows/libexec/build-inputs"
real_root || { echo "SKIP: needs root of the whole machine, to make a user"; exit 77; }
debian_root=$source_dir/scripts/debian-root

user=orvendel-builder
made_by_test="Orvendel build test user"
source "$source_dir/tests/windows/test-user.sh"
remove_user || exit 1
work=$(mktemp -d /var/tmp/orvendel-debian-root.XXXXXX)
chmod 755 "$work"
runs=()
cleanup() {
    local pid
    for pid in "${runs[@]}"; do
        kill -KILL -- "-$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    remove_user || true
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
make_user

root_cache="$work/root cache"
user_cache="$home/my cache/orvendel"
runuser -u "$user" -- mkdir -p "$user_cache"
# as WHO COMMAND...: COMMAND as root with root's cache, or in the user's
# login shell with theirs; INT is not ignored, whatever the caller does.
as() {
    local who=$1
    shift
    if [ "$who" = root ]; then
        ORVENDEL_CACHE=$root_cache env --default-signal=INT,QUIT "$@"
    else
        runuser -l "$user" -c "ORVENDEL_CACHE='$user_cache' exec env --default-signal=INT,QUIT $(printf '%q ' "$@")"
    fi
}
# The root of every run here: git for the worktree's check.
in_root() { as "$1" "$debian_root" 12 --name debian-root-test --include git "${@:2}"; }

# descendants PID: the processes below PID, and theirs.
descendants() {
    local child
    for child in $(pgrep -P "$1"); do
        echo "$child"
        descendants "$child"
    done
}
# show PIDS FORMAT: ps's FORMAT of those of PIDS (one a line) still running.
show() { [ -z "$1" ] || ps -o "$2" -p "$(paste -sd, <<<"$1")" || true; }
# interrupt_making WHO SIGNAL: the first run, given SIGNAL at the script
# while mmdebstrap makes the root, must end with every process it started.
interrupt_making() {
    local who=$1 signal=$2 runner processes script status=0 left
    in_root "$who" -- true >"$work/interrupted.log" 2>&1 &
    runner=$!
    runs+=("$runner")
    until show "$(descendants "$runner")" comm= | grep -qx mmdebstrap; do
        kill -0 "$runner" 2>/dev/null || { cat "$work/interrupted.log"; fail "the run as $who ended before mmdebstrap started"; }
        sleep 0.2
    done
    # Far enough for mmdebstrap to have unpacked packages as the root's ids.
    sleep 5
    processes=$(descendants "$runner")
    script=$(show "$processes" pid=,args= | awk '$3 ~ /scripts\/debian-root$/ { print $1 }')
    [ "$(wc -w <<<"$script")" -eq 1 ] || fail "not one debian-root process in the run as $who"
    kill "-$signal" "$script"
    wait "$runner" || status=$?
    [ $status -ne 0 ] || fail "the run as $who ended with 0 after $signal while it made its root"
    for _ in $(seq 600); do
        left=$(show "$processes" pid=,args=)
        [ -n "$left" ] || break
        sleep 0.2
    done
    [ -z "$left" ] || fail "$signal to the script of a run as $who making its root left: $left"
    echo "PASS: as $who, $signal to the script while mmdebstrap made the root ended every process of the run"
}
# (Each signal once: TERM and INT end the script through its traps, KILL
# through the parent-death signal alone; a user's making is the one with
# files of subordinate ids and no scratch folder in a closed cache.)
interrupt_making root TERM
interrupt_making user INT
interrupt_making user KILL
# What the interrupted makings left: none of it the root's ids' (which
# only mmdebstrap could remove), none in /var/tmp, and the rest gone with
# the next making.
left=$(find "$user_cache" -not -user "$user"; find /var/tmp -maxdepth 1 -name 'mmdebstrap.*' -newer "$work")
[ -z "$left" ] || fail "the interrupted makings left: $left"

# A root for each, made by their first run.
for who in root user; do
    in_root "$who" -- true >"$work/make.log" 2>&1 || { cat "$work/make.log"; fail "making a root as $who failed"; }
    as "$who" "$debian_root" --check || fail "debian-root --check refused $who"
done
echo "PASS: a root made as root and as $user, and --check passes for both"
left=$(find "$root_cache"/debian-12-* "$user_cache"/debian-12-* -maxdepth 1 -name 'making.*' -o -name 'scratch.*')
[ -z "$left" ] || fail "the next making did not remove what the interrupted ones left: $left"
echo "PASS: the next making removed what the interrupted ones left"

# leftovers CACHE TOKEN: what a run of TOKEN left: its processes, files
# named after it, its mounts, and what the cache holds now.
leftovers() {
    pgrep -f "$2" || true
    find /tmp /var/tmp /dev/shm "$1" -name "$2" 2>/dev/null || true
    grep -F "$1" /proc/self/mountinfo || true
    (cd "$1" && find . -not -name '*.lock' | sort)
}
# signal_run WHO SIGNAL TARGET: a run that writes in its /tmp and its root
# and then sleeps, given SIGNAL at TARGET: outer (the caller's process,
# bwrap by then), init (the run's process 1) or command; it must end, and
# leave nothing.
signal_run() {
    local who=$1 signal=$2 target=$3 token pattern runner status=0 before after cache=$root_cache
    [ "$who" = root ] || cache=$user_cache
    token=$((RANDOM * 32768 + RANDOM)).25
    before=$(leftovers "$cache" "$token")
    in_root "$who" -- sh -c "touch /tmp/$token /root/$token && exec sleep $token" &
    runner=$!
    runs+=("$runner")
    until pgrep -f "^sleep $token\$" >/dev/null; do
        kill -0 "$runner" 2>/dev/null || fail "the run as $who ended before its command slept"
        sleep 0.2
    done
    case "$target" in
        outer) pattern="^bwrap .* sleep $token\$" ;;
        init) pattern="^/bin/bash -c .* sleep $token\$" ;;
        command) pattern="^sleep $token\$" ;;
    esac
    [ "$(pgrep -f "$pattern" | wc -l)" -eq 1 ] || fail "not one $target process in the run as $who: $(pgrep -af "$token")"
    kill "-$signal" "$(pgrep -f "$pattern")"
    wait "$runner" || status=$?
    [ $status -ne 0 ] || fail "the run as $who ended with 0 after $signal to its $target"
    # What the kernel ends with the run's namespaces goes as they go.
    for _ in $(seq 300); do
        after=$(leftovers "$cache" "$token")
        [ "$after" != "$before" ] || break
        sleep 0.2
    done
    [ "$after" = "$before" ] || fail "$signal to the $target of a run as $who left: $(diff <(echo "$before") <(echo "$after"))"
    echo "PASS: as $who, $signal to the run's $target ended it (exit $status), and it left nothing"
}
for who in root user; do
    for signal in TERM INT KILL; do
        for target in outer init command; do
            signal_run "$who" "$signal" "$target"
        done
    done
done

# A run that fills its room.
for who in root user; do
    status=0
    in_root "$who" --size 16M -- dd if=/dev/zero of=/tmp/filler bs=1M count=64 >"$work/full.log" 2>&1 || status=$?
    [ $status -ne 0 ] || fail "a run as $who wrote 64 MB into a room of 16M"
    grep -q '^debian-root: the run is out of room: .* 16M .*--size' "$work/full.log" \
        || { cat "$work/full.log"; fail "a run as $who that filled its room did not say so"; }
done
echo "PASS: a run that fills its --size fails and says so, as root and as $user"

# The roots of root's runs, newest last.
recipe=$(dirname "$(ls -d "$root_cache"/debian-12-*/root.*/ | head -n1)")
roots() { find "$recipe" -mindepth 1 -maxdepth 1 -type d -name 'root.*' | sort; }
[ "$(roots | wc -l)" -eq 1 ] || fail "root's cache holds not one root: $(roots)"
first=$(roots)
# A run on it, made a week old, while the next run makes a new one.
in_root root -- sh -c "exec sleep 2000000.5" &
holder=$!
runs+=("$holder")
until pgrep -f '^sleep 2000000\.5$' >/dev/null; do sleep 0.2; done
touch -d '8 days ago' "$first/.complete"
in_root root -- true >"$work/remake.log" 2>&1 || { cat "$work/remake.log"; fail "the run that remade the root failed"; }
grep -q '^debian-root: making' "$work/remake.log" || { cat "$work/remake.log"; fail "a root a week old was not made anew"; }
kill -0 "$holder" 2>/dev/null || fail "the run on the old root ended while the new one was made"
[ "$(roots | wc -l)" -eq 2 ] && [ "$(roots | head -n1)" = "$first" ] \
    || fail "the old root, held by a run, did not stay beside the new one: $(roots)"
second=$(roots | tail -n1)
kill -TERM "$(pgrep -f '^sleep 2000000\.5$')"
wait "$holder" || true
in_root root -- true || fail "a run after the old root's last run failed"
[ "$(roots)" = "$second" ] || fail "the old root stayed once no run held it: $(roots)"
echo "PASS: a root a week old, held by a run, was made anew beside it without waiting for that run, and went after it"

# A making in progress: this test holds the making's lock, the newest root
# is old; the run waits, and takes the root once it is made (here: made
# fresh again) and the lock let go.
touch -d '8 days ago' "$second/.complete"
exec {making}>>"$recipe/make.lock"
flock "$making"
# (Without this test's hold on the lock.)
in_root root -- true >"$work/wait.log" 2>&1 {making}>&- &
waiter=$!
runs+=("$waiter")
until grep -q '^debian-root: waiting for another run making a Debian 12 root' "$work/wait.log"; do
    kill -0 "$waiter" 2>/dev/null || { cat "$work/wait.log"; fail "a run did not wait for the root being made"; }
    sleep 0.2
done
touch "$second/.complete"
exec {making}>&-
wait "$waiter" || { cat "$work/wait.log"; fail "the run that waited for the making failed"; }
! grep -q '^debian-root: making' "$work/wait.log" || fail "the run that waited made a root of its own"
[ "$(roots)" = "$second" ] || fail "the run that waited did not take the root made: $(roots)"
echo "PASS: a run that finds a root being made waits for the making alone, then takes that root"

# Binds: / and /tmp refused; outer folders first whatever the order.
for refused in / /tmp; do
    status=0
    in_root root --bind "$refused" -- true >"$work/bind.log" 2>&1 || status=$?
    [ $status -eq 2 ] && grep -q "^debian-root: will not mount $refused over" "$work/bind.log" \
        || { cat "$work/bind.log"; fail "--bind $refused: exit $status"; }
done
mkdir -p "$work/outer/inner"
in_root root --bind "$work/outer/inner" --bind "$work/outer" -- touch "$work/outer/inner/made" \
    || fail "a run with a folder bound inside another failed"
[ -f "$work/outer/inner/made" ] || fail "a folder bound inside another one named after it was hidden beneath it"
echo "PASS: --bind / and --bind /tmp are refused; a folder inside another bound one is mounted over it"

# A worktree: its .git is a file naming a folder of the repository.
git init -q "$work/repository"
git -C "$work/repository" -c user.name=test -c user.email=test@example.org commit -q --allow-empty -m first
git -C "$work/repository" worktree add -q "$work/worktree"
commit=$(git -C "$work/worktree" rev-parse HEAD)
inside=$(in_root root --bind "$work/worktree" -- git -C "$work/worktree" rev-parse HEAD) \
    || fail "git rev-parse HEAD failed in a worktree inside the root"
[ "$inside" = "$commit" ] || fail "the worktree's HEAD inside is $inside, not $commit"
echo "PASS: a git worktree bound is a checkout inside the root"

# Proxies: apt's setting on the host (here through APT_CONFIG, which the
# root does not get) and the variables, read back inside.
printf 'Acquire::http::Proxy "http://127.0.0.1:3142/";\nAcquire::https::Proxy::deb.example.org "DIRECT";\n' \
    >"$work/apt.conf"
inside=$(APT_CONFIG=$work/apt.conf http_proxy=http://127.0.0.1:3142/ NO_PROXY=localhost \
             in_root root -- bash -c 'apt-config dump | grep -i proxy; echo "http_proxy=$http_proxy NO_PROXY=$NO_PROXY"') \
    || fail "the run with proxies failed"
for expected in 'Acquire::http::Proxy "http://127.0.0.1:3142/";' 'Acquire::https::Proxy::deb.example.org "DIRECT";' \
                'http_proxy=http://127.0.0.1:3142/ NO_PROXY=localhost'; do
    grep -qxF "$expected" <<<"$inside" || fail "inside the root, no '$expected': $inside"
done
echo "PASS: the proxy variables and apt's proxy settings reach the root's apt"
