#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows exe against a minimal static Qt Widgets exe (one window of the
# tool's size, one Chinese label) built with the same Qt and flags: file size,
# and start-up under Wine on a private Xvfb until the window is mapped, in
# alternating pairs. Prints the tables, writes them into the "windows"
# section of docs/benchmarks.md (or of BENCH_PAGE), then prints
# "METRIC <name> <value>" lines. BENCH_QUICK=1: three pairs, to check the
# bench and the writer; the page says that the figures are not a measurement.
# With --wine32, the 32-bit exes under the 32-bit Wine (tests/windows/wine32,
# under an emulator here), into the "windows32" section; where 32-bit
# programs cannot run (wine32-setup's exit 77: not root of the whole
# machine, no binfmt_misc), it says so, writes nothing and exits 77. Its
# work folder goes however it ends.
# Usage: run-wine-bench.sh [--wine32] ORVENDEL_EXE MINIMAL_EXE
set -euo pipefail
section=windows
if [ "${1:-}" = --wine32 ]; then
    section=windows32
    shift
fi
tool=$1
minimal=$2
pairs=${BENCH_STARTUP_PAIRS:-21}
here=$(cd "$(dirname "$0")" && pwd)
page=${BENCH_PAGE:-$here/../docs/benchmarks.md}
note=
if [ "${BENCH_QUICK:-}" = 1 ]; then
    pairs=3
    note="A quick run ($pairs start-up pairs, BENCH_QUICK=1): it shows that the bench works, and its figures are no measurement."
fi
source "$here/../scripts/xvfb.sh"
stop_wine() { :; }
XVFB_PID=
work=$(mktemp -d)
cleanup() {
    stop_wine
    [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
if [ $section = windows32 ]; then
    # Each start enters the 32-bit Wine's root afresh, in a copy of its
    # cached prefix, and ends with it.
    wine32=$here/../tests/windows/wine32
    run=$wine32/wine32-run
    status=0
    "$wine32/wine32-setup" || status=$?
    if [ $status -eq 77 ]; then
        echo "run-wine-bench: the windows32 section is skipped: 32-bit Windows programs cannot run here (see above)" >&2
        exit 77
    fi
    [ $status -eq 0 ] || exit $status
    source "$wine32/wine32.sh"
    wine_version="Debian 12's 32-bit Wine $(in_wine32_root -- dpkg-query -W -f='${Version}' wine32:i386)"
    wine_version+=" under $("$wine32_cache/emulator/current/qemu-i386-static" --version | head -n1)"
else
    windows=$here/../tests/windows/wine
    source "$windows/wine.sh"
    run=$windows/wine-run
    export WINEPREFIX=$work/prefix
    wine_version=$("$wine" --version)
    stop_wine() { "$wineserver" -k 2>/dev/null || true; }
fi
start_xvfb "$work"
[ $section = windows32 ] || "$windows/wine-prefix" "$WINEPREFIX"

# Milliseconds from the start of PROGRAM until a window titled TITLE is mapped.
# A program that ends without one ends the bench, with its output.
measure_start() {
    local program=$1 title=$2 started pid
    started=$(date +%s%N)
    "$run" "$program" >"$work/start.log" 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
        if ! kill -0 "$pid" 2>/dev/null; then
            cat "$work/start.log" >&2
            echo "run-wine-bench: $program ended without a window titled $title" >&2
            exit 1
        fi
        sleep 0.01
    done
    echo $(( ($(date +%s%N) - started) / 1000000 ))
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

# One start each first: Wine's first start of a program fills its caches.
measure_start "$tool" '^Orvendel' >/dev/null
measure_start "$minimal" '^Minimal$' >/dev/null
for pair in $(seq "$pairs"); do
    if [ $((pair % 2)) -eq 1 ]; then
        t=$(measure_start "$tool" '^Orvendel'); m=$(measure_start "$minimal" '^Minimal$')
    else
        m=$(measure_start "$minimal" '^Minimal$'); t=$(measure_start "$tool" '^Orvendel')
    fi
    echo "$t $m"
done >"$work/startups"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
awk '{ print $1 / $2 }' "$work/startups" | sort -g >"$work/startup-ratios"
startup_ratio=$(median <"$work/startup-ratios")
lowest_ratio=$(head -n1 "$work/startup-ratios")
highest_ratio=$(tail -n1 "$work/startup-ratios")
tool_ms=$(cut -d' ' -f1 "$work/startups" | median)
minimal_ms=$(cut -d' ' -f2 "$work/startups" | median)
tool_bytes=$(stat -c %s "$tool")
minimal_bytes=$(stat -c %s "$minimal")
size_ratio=$(awk -v a="$tool_bytes" -v b="$minimal_bytes" 'BEGIN { printf "%.4f", a / b }')

{
    echo "The Windows exe under $wine_version on Xvfb, against a minimal static Qt Widgets"
    echo "exe (one window of the same size, one Chinese label) built with the same Qt and flags."
    echo
    echo "| | tool (bytes) | minimal exe (bytes) | tool ÷ minimal exe |"
    echo "| --- | ---: | ---: | ---: |"
    echo "| exe size | $tool_bytes | $minimal_bytes | $size_ratio |"
    echo
    echo "Start-up until the window is mapped: medians of $pairs alternating pairs, after one"
    echo "unmeasured start of each. The ratio is the median of the pairs' own ratios, not the"
    echo "quotient of the two medians."
    echo
    echo "| | tool (ms) | minimal exe (ms) | ratio, median of the pairs' | pairs' ratios, lowest to highest |"
    echo "| --- | ---: | ---: | ---: | --- |"
    printf '| start-up | %.0f | %.0f | %.3f | %.3f to %.3f |\n' \
        "$tool_ms" "$minimal_ms" "$startup_ratio" "$lowest_ratio" "$highest_ratio"
} >"$work/tables.md"

cat "$work/tables.md"
echo
"$here/write-tables" $section "$work/tables.md" "$page" ${note:+"$note"}
echo
echo "METRIC ${section}_exe_bytes $tool_bytes"
echo "METRIC ${section}_exe_size_ratio $size_ratio"
echo "METRIC ${section}_startup_ms $tool_ms"
echo "METRIC ${section}_startup_ratio $startup_ratio"
