#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark on a private Xvfb, prints the tables and writes them
# into the "linux" section of docs/benchmarks.md (or of BENCH_PAGE), then
# prints one "METRIC <name> <value>" line per figure.
# BENCH_QUICK=1: a few short rounds, to check the bench and the writer; the
# page says that the figures are not a measurement.
# Usage: run-bench.sh KEYSTROKE_BENCH ORVENDEL MINIMALWINDOW STARTUPPROBE
set -euo pipefail
keystroke_bench=$1
tool=$2
minimal=$3
probe=$4
here=$(cd "$(dirname "$0")" && pwd)
page=${BENCH_PAGE:-$here/../docs/benchmarks.md}
pairs=${BENCH_STARTUP_PAIRS:-21}
note=
if [ "${BENCH_QUICK:-}" = 1 ]; then
    pairs=3
    export BENCH_ROUNDS=3 BENCH_MIN_TIME=0.02
    note="A quick run ($BENCH_ROUNDS rounds, $pairs start-up pairs, BENCH_QUICK=1): it shows that the bench works, and its figures are no measurement."
fi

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

QT_QPA_PLATFORM=xcb "$keystroke_bench" >"$work/keystroke.txt"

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
awk '{ print $1 / $2 }' "$work/startups" | sort -g >"$work/startup-ratios"
startup_ratio=$(median <"$work/startup-ratios")
lowest_ratio=$(head -n1 "$work/startup-ratios")
highest_ratio=$(tail -n1 "$work/startup-ratios")
tool_ms=$(awk '{ print $1 / 1e6 }' "$work/startups" | median)
minimal_ms=$(awk '{ print $2 / 1e6 }' "$work/startups" | median)

# Whole kB, as printed, so that the ratio is computed from the printed figures.
hwm() { cat "$work"/$1-* | awk -v key="$2" '$1 == key { print $2 }' | median | awk '{ printf "%d", $1 + 0.5 }'; }
tool_start_kb=$(hwm tool hwm_startup_kb)
tool_typed_kb=$(hwm tool hwm_typed_kb)
minimal_start_kb=$(hwm minimal hwm_startup_kb)
minimal_typed_kb=$(hwm minimal hwm_typed_kb)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
memory_startup_ratio=$(ratio "$tool_start_kb" "$minimal_start_kb")
memory_typed_ratio=$(ratio "$tool_typed_kb" "$minimal_typed_kb")

{
    echo "$(head -n1 "$work/keystroke.txt") under Xvfb. The tool against a minimal Qt program (one"
    echo "window of the same size, one Chinese label) and, for keystrokes, against a bare"
    echo "QPlainTextEdit given the same fragment."
    echo
    grep -v '^METRIC' "$work/keystroke.txt" | tail -n +3
    echo "Start-up to the first painted window: medians of $pairs alternating pairs. The ratio"
    echo "is the median of the pairs' own ratios, not the quotient of the two medians."
    echo
    echo "| | tool (ms) | minimal program (ms) | ratio, median of the pairs' | pairs' ratios, lowest to highest |"
    echo "| --- | ---: | ---: | ---: | --- |"
    printf '| start-up | %.1f | %.1f | %.3f | %.3f to %.3f |\n' \
        "$tool_ms" "$minimal_ms" "$startup_ratio" "$lowest_ratio" "$highest_ratio"
    echo
    echo "Peak resident memory (VmHWM), median over the $pairs starts of each program."
    echo
    echo "| | tool (kB) | minimal program (kB) | tool ÷ minimal program |"
    echo "| --- | ---: | ---: | ---: |"
    echo "| after start-up | $tool_start_kb | $minimal_start_kb | $memory_startup_ratio |"
    echo "| after typing into every field | $tool_typed_kb | $minimal_typed_kb | $memory_typed_ratio |"
} >"$work/tables.md"

cat "$work/tables.md"
echo
"$here/write-tables" linux "$work/tables.md" "$page" ${note:+"$note"}
echo

grep '^METRIC' "$work/keystroke.txt"
echo "METRIC startup_ratio $startup_ratio"
echo "METRIC startup_ms $tool_ms"
echo "METRIC memory_ratio_startup $memory_startup_ratio"
echo "METRIC memory_ratio_typed $memory_typed_ratio"
