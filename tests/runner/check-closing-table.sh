#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# ./test ends with its table whatever fails. A copy of ./test, in a tree
# where what it runs is a stand-in, must name the step that failed and the
# steps skipped because of it, close with "N passed, N failed" and exit with
# 1: when the packages cannot be installed, when the static Qt for Windows
# cannot be built, when ./test is stopped by a signal inside a step, and
# when a step beside the others dies without its result (an earlier run's
# result does not stand in for it).
# When one suite fails, the suites after it still run. When every step
# passes, the table says so and ./test exits with 0. A Debian release other
# than 12 and 13 is refused before any step, with the usage line.
# Usage: check-closing-table.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# stand_in PATH COMMAND: a script that runs COMMAND.
stand_in() {
    mkdir -p "$(dirname "$1")"
    printf '#!/bin/sh\n%s\n' "$2" >"$1"
    chmod +x "$1"
}
# tree NAME ENSURE_PACKAGES BUILD_QT CMAKE: ./test, the package lists and the
# Windows build's inputs it sources (on Debian 12, whatever the host), and
# stand-ins for the package installer, the static Qt's build, the release's
# build, the Debian root and, first in PATH, cmake and ctest.
tree() {
    local tree=$work/$1
    mkdir -p "$tree/scripts" "$tree/packaging/windows/libexec" "$tree/bin"
    cp "$source_dir/test" "$tree/"
    cp "$source_dir/scripts/build-packages" "$tree/scripts/"
    { cat "$source_dir/packaging/windows/libexec/build-inputs"
      echo 'host_release() { echo 12; }'; } >"$tree/packaging/windows/libexec/build-inputs"
    stand_in "$tree/scripts/ensure-packages" "$2"
    stand_in "$tree/packaging/windows/build-qt" "$3"
    stand_in "$tree/packaging/windows/build-release" 'exit 0'
    mkdir -p "$tree/build/windows/x86"
    stand_in "$tree/scripts/test-in-debian" 'exit 0'
    stand_in "$tree/bin/cmake" "$4"
    stand_in "$tree/bin/ctest" 'exit 0'
}
# expect NAME STATUS EXPECTED OUTPUT LINE...: ./test's run NAME exited with
# STATUS, which must be EXPECTED, and its table, from its heading to the last line, is LINE... exactly
# (runs of blanks taken as one, and any time as TIME, since the stand-ins'
# times depend on the machine).
expect() {
    local name=$1 status=$2 expected=$3 output=$4
    shift 4
    local table wanted
    table=$(sed -n '/^suite  *result  *time$/,$p' <<<"$output" | tr -s ' ' \
            | sed -E 's/[0-9]+ min [0-9]{2} s/TIME/')
    wanted=$(printf '%s\n' "suite result time" "$@")
    echo "--- $name"
    echo "$output" | sed -n '/^suite  *result  *time$/,$p'
    [ "$table" = "$wanted" ] || fail "$name: the table is not"$'\n'"$wanted"
    [ "$status" -eq "$expected" ] || fail "$name: ./test exited with $status, not $expected"
}

# The packages cannot be installed: every step after is skipped, the fresh
# Debian root beside them too.
tree no-packages 'exit 100' 'exit 0' 'exit 0'
status=0
output=$(PATH=$work/no-packages/bin:$PATH "$work/no-packages/test" --debian 13 2>&1) || status=$?
expect "packages not installed" "$status" 1 "$output" \
    "Installing packages failed TIME" \
    "Debian 13, fresh root skipped (Installing packages failed)" \
    "Qt 5 suite (build/) skipped (Installing packages failed)" \
    "Qt 6 suite (build-qt6/) skipped (Installing packages failed)" \
    "Sanitizer suite (build-asan/) skipped (Installing packages failed)" \
    "0 passed, 1 failed"

# The static Qt cannot be built: the Windows suite is skipped.
tree no-qt 'exit 0' 'exit 1' 'exit 0'
status=0
output=$(PATH=$work/no-qt/bin:$PATH "$work/no-qt/test" --windows-only 2>&1) || status=$?
expect "static Qt not built" "$status" 1 "$output" \
    "Installing packages passed TIME" \
    "Static Qt for Windows (cached) failed TIME" \
    "Windows suite (build/windows/) skipped (Static Qt for Windows (cached) failed)" \
    "1 passed, 1 failed"

# ./test is stopped (SIGTERM, as a CI job that runs out of time) while the
# first suite configures: that suite fails, with how ./test stopped.
tree stopped 'exit 0' 'exit 0' 'kill -TERM $PPID; exit 1'
status=0
output=$(PATH=$work/stopped/bin:$PATH "$work/stopped/test" 2>&1) || status=$?
expect "stopped in a step" "$status" 1 "$output" \
    "Installing packages passed TIME" \
    "Qt 5 suite (build/) failed TIME (./test stopped in it, by SIGTERM)" \
    "1 passed, 1 failed"
# One suite fails (its configure, here the Qt 6 one): the suites after it
# still run, and the table gives each its own result.
tree one-suite 'exit 0' 'exit 0' 'case "$*" in *build-qt6*) exit 1 ;; esac'
# (The stand-in cmake makes no build folder; ./test enters this one.)
mkdir -p "$work/one-suite/build-asan"
status=0
output=$(PATH=$work/one-suite/bin:$PATH "$work/one-suite/test" 2>&1) || status=$?
expect "one suite failed" "$status" 1 "$output" \
    "Installing packages passed TIME" \
    "Qt 5 suite (build/) passed TIME" \
    "Qt 6 suite (build-qt6/) failed TIME" \
    "Sanitizer suite (build-asan/) passed TIME" \
    "3 passed, 1 failed"
# The fresh Debian root's step dies (its subshell killed) before it writes
# its result, where an earlier run left one that says it passed: the step
# failed, and ./test with it.
tree no-result 'exit 0' 'exit 0' 'exit 0'
stand_in "$work/no-result/scripts/test-in-debian" 'kill -9 $PPID'
echo "0 1" >"$work/no-result/build/debian-13.log.result"
status=0
output=$(PATH=$work/no-result/bin:$PATH "$work/no-result/test" --windows-only --debian 13 2>&1) \
    || status=$?
expect "background step without a result" "$status" 1 "$output" \
    "Installing packages passed TIME" \
    "Static Qt for Windows (cached) passed TIME" \
    "Windows suite (build/windows/) passed TIME" \
    "Debian 13, fresh root failed (ended without a result; its output in build/debian-13.log)" \
    "3 passed, 1 failed"
# Every step passes.
tree passing 'exit 0' 'exit 0' 'exit 0'
status=0
output=$(PATH=$work/passing/bin:$PATH "$work/passing/test" --windows-only 2>&1) || status=$?
expect "all passed" "$status" 0 "$output" \
    "Installing packages passed TIME" \
    "Static Qt for Windows (cached) passed TIME" \
    "Windows suite (build/windows/) passed TIME" \
    "3 passed, 0 failed"
# A Debian release ./test cannot make a root of, or none, is a usage error:
# its usage line and exit status 2, before any step (the stand-in for the
# package installer leaves a mark).
tree usage 'touch "$(dirname "$0")/../installed"' 'exit 0' 'exit 0'
for arguments in '--debian 11' '--debian 14' '--debian 12x' '--debian' '--windows --debian 13 --debian 10'; do
    status=0
    # ($arguments unquoted: the case's words, each an argument.)
    output=$(PATH=$work/usage/bin:$PATH "$work/usage/test" $arguments 2>&1) || status=$?
    echo "--- ./test $arguments: $output"
    [ "$status" -eq 2 ] || fail "./test $arguments exited with $status, not 2"
    [[ $output == "usage: ./test "* ]] && [ "$(wc -l <<<"$output")" -eq 1 ] \
        || fail "./test $arguments printed more or other than its usage line"
    [ ! -e "$work/usage/installed" ] || fail "./test $arguments ran a step"
done
echo "PASS: ./test closes with its table, naming what failed and what was skipped, and refuses a Debian release other than 12 and 13"
