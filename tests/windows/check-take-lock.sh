#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A wait for a lock that another run holds says what it waits for, and at
# its limit ends the script that waited, before its next command
# (build-inputs' take_lock, which build-qt and debian-root wait through); a
# free lock, or a shared one that others hold shared, is taken without a
# word; a lock released during the wait is taken. Its own exit handler
# ends only the process groups it has not reaped: in a PID namespace of
# its own, where the number of a group it reaped is handed on to another
# process, that process is spared.
# Usage: check-take-lock.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
lock=$work/held.lock

# Every process the test starts leads its own process group, which is
# ended whole (flock's child too, which would hold the output pipe of
# whatever runs the test), and waited for. Once reaped, a group leaves the
# list: its number may then be another process's.
groups=()
reaped() {
    local group kept=()
    for group in "${groups[@]}"; do [ "$group" = "$1" ] || kept+=("$group"); done
    groups=("${kept[@]}")
}
stop_group() {
    kill -- -"$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    reaped "$1"
}
cleanup() {
    local group
    for group in "${groups[@]}"; do stop_group "$group"; done
    rm -rf "$work"
}
trap cleanup EXIT
# in_own_group PID: whether PID leads its own process group.
in_own_group() {
    [ "$(ps -o pgid= -p "$1" | tr -d ' ')" = "$1" ]
}

# start_holder FLOCK_OPTION: another run holds the lock, for longer than
# the test lasts; its group id in $holder once it says it holds it. (That
# the lock is held proves nothing: the last case's holder, ended, may still
# be going.)
start_holder() {
    rm -f "$work/holder.out"
    setsid flock "$1" "$lock" sh -c 'echo held; exec sleep 60' >"$work/holder.out" &
    holder=$!
    groups+=("$holder")
    until grep -qx held "$work/holder.out"; do
        kill -0 "$holder" 2>/dev/null || fail "the holder ($1) ended before it held the lock"
        sleep 0.1
    done
    in_own_group "$holder" || fail "the holder does not lead its own process group"
}

# A script that takes the lock as build-qt and debian-root do, then goes on:
#   bash caller MINUTES [FLOCK_OPTION]
cat >"$work/caller" <<EOF
source "$source_dir/packaging/windows/libexec/build-inputs"
exec {fd}>>"$lock"
take_lock "\$fd" "another build of Qt" "\$@"
echo "went on with the lock"
EOF

source "$source_dir/packaging/windows/libexec/build-inputs"
exec {free}>>"$work/free.lock"
output=$(take_lock "$free" "a free lock" 0 2>&1) || fail "a free lock was not taken: $output"
[ -z "$output" ] || fail "taking a free lock said: $output"
exec {free}>&-
echo "PASS: a free lock is taken without a word"

# The holder's flock option | the caller's | what comes of it: taken (at
# once, without a word) or refused (waited for, then the script ends).
cases=(
    "-x | | refused"
    "-x | -s | refused"
    "-s | -s | taken"
    "-s | | refused"
)
for case in "${cases[@]}"; do
    IFS='|' read -r held taking outcome <<<"$case"
    held=$(echo $held) taking=$(echo $taking) outcome=$(echo $outcome)
    what="a lock held $held, taken ${taking:--x}"
    start_holder "$held"
    status=0
    bash "$work/caller" 0 $taking >"$work/out" 2>"$work/err" || status=$?
    stop_group "$holder"
    out=$(cat "$work/out") err=$(cat "$work/err")
    if [ "$outcome" = taken ]; then
        [ $status -eq 0 ] || fail "$what: not taken (status $status): $err"
        [ "$out" = "went on with the lock" ] || fail "$what: the script did not go on: $out"
        [ -z "$err" ] || fail "$what: taking it said: $err"
    else
        [ $status -eq 1 ] || fail "$what: the script ended with status $status, not 1: $out $err"
        [ -z "$out" ] || fail "$what: the script went on after giving up: $out"
        grep -qx 'caller: waiting for another build of Qt (at most 0 min)' <<<"$err" \
            || fail "$what: the wait did not say what it waits for: $err"
        grep -qx 'caller: gave up waiting for another build of Qt after 0 min' <<<"$err" \
            || fail "$what: the wait did not say that it ended: $err"
    fi
    echo "PASS: $what: $outcome"
done

# A wait that succeeds: the holder ends while the caller waits (once it has
# said so), and the caller, allowed a minute, takes the lock and goes on.
start_holder -x
# (The last case's err, still there, would say "waiting for" before this
# caller has even started.)
rm -f "$work/out" "$work/err"
setsid bash "$work/caller" 1 >"$work/out" 2>"$work/err" &
waiter=$!
groups+=("$waiter")
until grep -qs 'waiting for' "$work/err"; do
    kill -0 "$waiter" 2>/dev/null || break
    sleep 0.1
done
stop_group "$holder"
status=0
wait "$waiter" || status=$?
reaped "$waiter"
out=$(cat "$work/out") err=$(cat "$work/err")
[ $status -eq 0 ] || fail "a lock released during the wait was not taken (status $status): $err"
[ "$out" = "went on with the lock" ] || fail "the script did not go on with the lock: $out"
[ "$err" = 'caller: waiting for another build of Qt (at most 1 min)' ] \
    || fail "the wait said other than that it waits: $err"
echo "PASS: a lock released during the wait is taken, after saying that it waits"

# The exit handler and PID reuse: in a PID namespace of its own, where
# nothing else starts processes, a group is started and stopped, the
# namespace's next number is set to the one it had, and a process that is
# none of the test's takes it; the exit handler must spare that one.
cat >"$work/reuse" <<EOF
set -euo pipefail
$(declare -f reaped stop_group cleanup)
# leads_group PID: waits until PID leads its process group (until then, a
# group's end would miss it).
leads_group() {
    local group tries=0
    until read -r _ _ _ _ group _ <"/proc/\$1/stat" && [ "\$group" = "\$1" ]; do
        tries=\$((tries + 1))
        [ \$tries -le 1000 ] || { echo "\$1 never led its process group"; exit 3; }
        sleep 0.01
    done
}
work=\$(mktemp -d)
groups=()
setsid sleep 60 &
first=\$!
groups+=("\$first")
leads_group "\$first"
stop_group "\$first"
echo \$((first - 1)) >/proc/sys/kernel/ns_last_pid
setsid sleep 60 &
other=\$!
[ "\$other" = "\$first" ] || { echo "the number \$first was not handed on (\$other)"; exit 3; }
leads_group "\$other"
cleanup
if kill -0 "\$other" 2>/dev/null; then echo spared; else echo ended; fi
kill "\$other" 2>/dev/null || true
EOF
namespace=(unshare --pid --fork --mount-proc)
[ "$(id -u)" -eq 0 ] || namespace=(unshare --user --map-root-user --pid --fork --mount-proc)
if ! "${namespace[@]}" true 2>/dev/null; then
    echo "skipped: the exit handler and PID reuse: no PID namespace can be made here"
else
    # (Everything in the namespace ends with its first process.)
    outcome=$("${namespace[@]}" bash "$work/reuse" 2>&1) || fail "the PID reuse check did not run: $outcome"
    [ "$outcome" = spared ] || fail "the exit handler ended a process group it had already reaped: $outcome"
    echo "PASS: the exit handler spares a process that took the number of a group already reaped"
fi
