#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark on a private Xvfb and prints the tables, then one
# "METRIC <name> <value>" line per figure.
# Usage: run-bench.sh KEYSTROKE_BENCH ORVENDEL MINIMALWINDOW STARTUPPROBE
set -euo pipefail
keystroke_bench=$1
tool=$2
minimal=$3
probe=$4
pairs=${BENCH_STARTUP_PAIRS:-21}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
cleanup() {
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
source "$here/../scripts/xvfb.sh"
start_xvfb "$work"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), Qt on xcb under Xvfb"
echo
QT_QPA_PLATFORM=xcb "$keystroke_bench" >"$work/keystroke.txt"
grep -v '^METRIC' "$work/keystroke.txt"

# One start of PROGRAM; prints "startup_ns N", "hwm_startup_kb N", "hwm_typed_kb N".
measure_start() {
    BENCH_T0=$(date +%s%N) LD_PRELOAD="$probe" timeout 30 "$1" -platform xcb
}

# Alternates the two programs, each pair in turn starting with the other one.
for pair in $(seq "$pairs"); do
    if [ $((pair % 2)) -eq 1 ]; then
        measure_start "$tool" >"$work/tool-$pair"
        measure_start "$minimal" >"$work/minimal-$pair"
    else
        measure_start "$minimal" >"$work/minimal-$pair"
        measure_start "$tool" >"$work/tool-$pair"
    fi
done

value() { awk -v key="$2" '$1 == key { print $2 }' "$1"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for pair in $(seq "$pairs"); do
    echo "$(value "$work/tool-$pair" startup_ns) $(value "$work/minimal-$pair" startup_ns)"
done >"$work/startups"
startup_ratio=$(awk '{ print $1 / $2 }' "$work/startups" | median)
tool_ms=$(awk '{ print $1 / 1e6 }' "$work/startups" | median)
minimal_ms=$(awk '{ print $2 / 1e6 }' "$work/startups" | median)

hwm() { cat "$work"/$1-* | awk -v key="$2" '$1 == key { print $2 }' | median; }
tool_start_kb=$(hwm tool hwm_startup_kb)
tool_typed_kb=$(hwm tool hwm_typed_kb)
minimal_start_kb=$(hwm minimal hwm_startup_kb)
minimal_typed_kb=$(hwm minimal hwm_typed_kb)
memory_startup_ratio=$(awk -v a="$tool_start_kb" -v b="$minimal_start_kb" 'BEGIN { print a / b }')
memory_typed_ratio=$(awk -v a="$tool_typed_kb" -v b="$minimal_typed_kb" 'BEGIN { print a / b }')

echo
echo "Start-up to a painted window on Xvfb (median of $pairs alternating pairs)"
printf '%-10s %12s %12s %8s\n' "" "tool (ms)" "minimal (ms)" "ratio"
printf '%-10s %12.1f %12.1f %8.3f\n' "start-up" "$tool_ms" "$minimal_ms" "$startup_ratio"
echo
echo "Peak resident memory, VmHWM (median over the starts)"
printf '%-22s %10s %13s %8s\n' "" "tool (kB)" "minimal (kB)" "ratio"
printf '%-22s %10d %13d %8.3f\n' "after start-up" "$tool_start_kb" "$minimal_start_kb" "$memory_startup_ratio"
printf '%-22s %10d %13d %8.3f\n' "after typing" "$tool_typed_kb" "$minimal_typed_kb" "$memory_typed_ratio"
echo

grep '^METRIC' "$work/keystroke.txt"
echo "METRIC startup_ratio $startup_ratio"
echo "METRIC startup_ms $tool_ms"
echo "METRIC memory_ratio_startup $memory_startup_ratio"
echo "METRIC memory_ratio_typed $memory_typed_ratio"
