#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# check-wine32.sh counts as left only its own run's processes
# (run-processes.sh), without running Wine: a stand-in run, started with
# setsid as check-wine32.sh starts wine32-run, leaves four processes when
# it is killed, each found by one rule alone:
#   one of its session, reparented;
#   one of a session it started (as wine32-run starts one for its root);
#   the first process of a PID namespace it made, in a session it started
#       once watched (as wineserver starts one), its parent outside the
#       namespace gone;
#   one in a session started once watched, whose command line names the
#       work folder;
# while another run's processes beside it (a PID namespace of their own,
# started during the run) are not counted. Leaves no process behind.
# Exits 77 where PID namespaces cannot be made.
# Usage: check-run-processes.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
source "$source_dir/tests/windows/wine32/run-processes.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
unshare --pid --fork true 2>/dev/null || { echo "SKIP: unshare --pid is refused here" >&2; exit 77; }

work=$(mktemp -d)
run='' other=''
# The process groups to end: the stand-in run's, the other run's, and
# those of the processes the run left, once known.
groups=()
cleanup() {
    local group child
    for group in "${groups[@]}"; do kill -KILL -- "-$group" 2>/dev/null || true; done
    for child in $run $other; do wait "$child" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# The stand-in run: what it starts before it says ready is seen by the
# watch; the rest, once it is told to go on.
cat >"$work/run" <<'EOF'
set -euo pipefail
work=$1
sleep 600 &
echo "session $!"
setsid sleep 600 &
echo "started $!"
unshare --pid --fork bash -c 'until [ -e "$1/go" ]; do sleep 0.1; done; exec setsid sleep 600' _ "$work" &
echo "unshare $!"
echo ready
read -r _
setsid bash -c 'sleep 600 & wait' "$work/named" &
echo "named $!"
echo went on
read -r _
EOF
mkfifo "$work/run.in"
exec {run_in}<>"$work/run.in"
setsid bash "$work/run" "$work" <"$work/run.in" >"$work/run.out" 2>&1 &
run=$!
groups+=("$run")
for _ in $(seq 300); do
    grep -qx ready "$work/run.out" && break
    kill -0 "$run" 2>/dev/null || break
    sleep 0.1
done
grep -qx ready "$work/run.out" || fail "the stand-in run did not start: $(cat "$work/run.out")"
pid_of() { sed -n "s/^$1 //p" "$work/run.out"; }
session=$(pid_of session) started=$(pid_of started) outside=$(pid_of unshare)
groups+=("$started")
inside=
for _ in $(seq 300); do
    inside=$(pgrep -P "$outside" || true)
    [ -n "$inside" ] && break
    sleep 0.1
done
[ -n "$inside" ] || fail "the stand-in run's PID namespace did not start"
groups+=("$inside")

run_processes_watch "$run"
[ ${#run_namespaces[@]} -eq 1 ] || fail "the watch holds ${#run_namespaces[@]} PID namespaces, not the run's one"
# Then the namespace's first process starts a session, and the run the
# process that names the work folder.
touch "$work/go"
echo >&$run_in
for _ in $(seq 300); do
    grep -qx 'went on' "$work/run.out" \
        && [ "$(ps -o sid= -p "$inside" | tr -d ' ')" = "$inside" ] && break
    sleep 0.1
done
grep -qx 'went on' "$work/run.out" || fail "the stand-in run did not go on: $(cat "$work/run.out")"
[ "$(ps -o sid= -p "$inside" | tr -d ' ')" = "$inside" ] \
    || fail "the first process of the run's PID namespace did not start a session"
named=$(pid_of named)
groups+=("$named")

# Another run beside it, in a PID namespace of its own.
setsid unshare --pid --fork sleep 600 &
other=$!
groups+=("$other")
other_inside=
for _ in $(seq 300); do
    other_inside=$(pgrep -P "$other" || true)
    [ -n "$other_inside" ] && break
    sleep 0.1
done
[ -n "$other_inside" ] || fail "the other run's PID namespace did not start"

# The run killed outright, and the namespace's parent outside with it.
# (Its group lives on in the process of its session that it left.)
# (Bash's word on the job killed, too, goes to /dev/null.)
{ kill -KILL "$run" "$outside"; wait "$run" || true; } 2>/dev/null
exec {run_in}>&-

left=$(run_processes_left "$run" "$work")
for expected in "session:$session" "session it started:$started" "PID namespace:$inside" \
                "work folder:$named"; do
    pid=${expected##*:}
    grep -q "^$pid " <<<"$left" || fail "the process left in the run's ${expected%:*} ($pid) is not counted: $left"
done
for foreign in "$other" "$other_inside"; do
    ! grep -q "^$foreign " <<<"$left" || fail "another run's process ($foreign) is counted as the run's: $left"
done
echo "PASS: the processes a killed run left are counted by its sessions, its PID namespace and its work folder; another run's are not"
