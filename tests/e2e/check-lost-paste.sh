#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A paste the tool loses fails the end-to-end tests on Linux and under the
# 64-bit Wine at once; only the emulated 32-bit Wine's runner tries again.
# e2e-lib.sh's enter_text pastes Chinese through the real X clipboard of a
# private Xvfb into a stand-in tool (xdotool's keys, answered here): it
# pastes what xclip serves, and its copy back takes the clipboard, whole or
# with its last character lost, for the first DROPS pastes:
#   tries (the runner's)      drops  outcome  pastes  retries logged
#   default (Linux, Wine 64)  0      passes   1       0
#   default                   1      fails    1       0
#   3 (run-wine32-e2e.sh)     1      passes   2       1
#   3                         3      fails    3       2
# and only run-wine32-e2e.sh sets the tries. Leaves no process behind.
# Usage: check-lost-paste.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e-lib.sh"
source "$here/../../scripts/xvfb.sh"
for command in Xvfb xclip; do
    command -v "$command" >/dev/null || fail "$command is not installed (./test installs it)"
done
export LC_ALL=C.UTF-8
work=$(mktemp -d)
XVFB_PID=
cleanup() {
    local pid
    # The stand-in's clipboard servers, then the X server.
    for pid in $(cat "$work/servers" 2>/dev/null) $XVFB_PID; do
        kill "$pid" 2>/dev/null || true
    done
    [ -z "$XVFB_PID" ] || wait "$XVFB_PID" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work" || fail "no X server"

# The stand-in tool: its field takes the paste, and ctrl+c copies the
# field back, losing its last character for the first $drops pastes.
xdotool() {
    [ "$*" = "key ctrl+a ctrl+v ctrl+a ctrl+c" ] || return 0
    local pasted pastes
    pasted=$(xclip -o -selection clipboard)
    echo >>"$work/pastes"
    pastes=$(wc -l <"$work/pastes")
    [ "$pastes" -gt "$drops" ] || pasted=${pasted%?}
    printf '%s' "$pasted" | xclip -quiet -i -selection clipboard >/dev/null 2>&1 &
    echo "$!" >>"$work/servers"
}

text=毕业设计
cases=(
    "default | 0 | passes | 1 | 0"
    "default | 1 | fails | 1 | 0"
    "3 | 1 | passes | 2 | 1"
    "3 | 3 | fails | 3 | 2"
)
for case in "${cases[@]}"; do
    IFS='|' read -r tries drops outcome want_pastes want_retries <<<"$case"
    tries=$(echo $tries) drops=$(echo $drops) outcome=$(echo $outcome)
    want_pastes=$(echo $want_pastes) want_retries=$(echo $want_retries)
    what="tries $tries, the first $drops copies lost"
    rm -f "$work/pastes"
    status=0
    (
        [ "$tries" = default ] || PASTE_TRIES=$tries
        enter_text "$text"
    ) >"$work/out" 2>"$work/err" || status=$?
    pastes=$(wc -l <"$work/pastes")
    retries=$(grep -c 'did not come back whole, trying again' "$work/err" || true)
    if [ "$outcome" = passes ]; then
        [ $status -eq 0 ] || fail "$what: enter_text failed: $(cat "$work/err")"
    else
        [ $status -ne 0 ] || fail "$what: a lost paste passed: $(cat "$work/err")"
        grep -qx "FAIL: the tool did not take the text pasted: $text" "$work/err" \
            || fail "$what: it did not say that the paste was lost: $(cat "$work/err")"
    fi
    [ "$pastes" -eq "$want_pastes" ] || fail "$what: $pastes pastes, not $want_pastes"
    [ "$retries" -eq "$want_retries" ] || fail "$what: $retries retries logged, not $want_retries: $(cat "$work/err")"
    echo "PASS: $what: $outcome after $pastes paste(s), $retries retry(ies) logged"
done

# The runners: only the emulated 32-bit one sets the tries.
setters=$(grep -l '^PASTE_TRIES=' "$here"/*.sh "$here"/../windows/*.sh | xargs -n1 basename | sort | tr '\n' ' ')
[ "$setters" = "e2e-lib.sh run-wine32-e2e.sh " ] \
    || fail "PASTE_TRIES is set in $setters, not in e2e-lib.sh (its default) and run-wine32-e2e.sh alone"
echo "PASS: only run-wine32-e2e.sh tries a paste again"
