#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A wait for a lock that another run holds says what it waits for and ends
# at its limit (build-inputs' take_lock, which build-qt and debian-root
# wait through); a free lock is taken without a word.
# Usage: check-take-lock.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
holder=
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
source "$source_dir/packaging/windows/libexec/build-inputs"

exec {free}>>"$work/free.lock"
output=$(take_lock "$free" "a free lock" 0 2>&1) || fail "a free lock was not taken: $output"
[ -z "$output" ] || fail "taking a free lock said: $output"

# Another run holds this one for longer than the test waits.
flock "$work/held.lock" sleep 60 &
holder=$!
until ! flock -n "$work/held.lock" true; do sleep 0.1; done
exec {held}>>"$work/held.lock"
status=0
output=$(take_lock "$held" "another build of Qt" 0 2>&1) || status=$?
[ $status -ne 0 ] || fail "a held lock was taken"
grep -qx '.*: waiting for another build of Qt (at most 0 min)' <<<"$output" \
    || fail "the wait did not say what it waits for: $output"
grep -qx '.*: gave up waiting for another build of Qt after 0 min' <<<"$output" \
    || fail "the wait did not say that it ended: $output"
echo "PASS: a held lock is waited for with a word, and given up at its limit"
