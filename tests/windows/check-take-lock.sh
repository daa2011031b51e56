#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A wait for a lock that another run holds says what it waits for, and at
# its limit ends the script that waited, before its next command
# (build-inputs' take_lock, which build-qt and debian-root wait through); a
# free lock, or a shared one that others hold shared, is taken without a
# word; a lock released during the wait is taken.
# Usage: check-take-lock.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
lock=$work/held.lock

# Every process the test starts leads its own process group, which is
# ended whole (flock's child too, which would hold the output pipe of
# whatever runs the test), and waited for.
groups=()
stop_group() {
    kill -- -"$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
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
# the test lasts; its group id in $holder once it holds it.
start_holder() {
    setsid flock "$1" "$lock" sleep 60 &
    holder=$!
    groups+=("$holder")
    until ! flock -n "$lock" true; do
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
setsid bash "$work/caller" 1 >"$work/out" 2>"$work/err" &
waiter=$!
groups+=("$waiter")
until grep -q 'waiting for' "$work/err"; do
    kill -0 "$waiter" 2>/dev/null || break
    sleep 0.1
done
stop_group "$holder"
status=0
wait "$waiter" || status=$?
out=$(cat "$work/out") err=$(cat "$work/err")
[ $status -eq 0 ] || fail "a lock released during the wait was not taken (status $status): $err"
[ "$out" = "went on with the lock" ] || fail "the script did not go on with the lock: $out"
[ "$err" = 'caller: waiting for another build of Qt (at most 1 min)' ] \
    || fail "the wait said other than that it waits: $err"
echo "PASS: a lock released during the wait is taken, after saying that it waits"
