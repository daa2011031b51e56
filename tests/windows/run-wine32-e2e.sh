#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end test of the 32-bit Windows exe under the 32-bit Wine
# (wine32/wine32-run, which runs it under an emulator here), on a private
# Xvfb with no window manager, driven from outside as run-wine-e2e.sh
# drives the 64-bit exe, with the same cases: the window at the size the
# form was designed for; the five cases of typing, Chinese pasted, a click
# on the copy button and the X clipboard read by another process, each
# fragment byte for byte, and the student's form; the preview through
# Windows' shell, with no command for .html (the box 无法预览 with the
# page's path) and with a stand-in browser, whose page Chromium renders;
# another program holding the clipboard (复制失败, then 复制成功 once it
# lets go); and 200 %.
#
# Each run of wine32-run has a prefix of its own that goes with it, so
# what a case needs in the prefix (the registry's .html command, the
# screen's DPI, the program holding the clipboard) is done in the same run,
# by a batch file that does it and then starts the tool. Screenshots of
# each case go to OUTPUT_DIR. Exits 77 where 32-bit programs cannot run
# here (see wine32/wine32-setup).
#
# Usage: run-wine32-e2e.sh ORVENDEL_EXE HOLDCLIPBOARD_EXE CDN_HOST OUTPUT_DIR [--start-only]
#   --start-only: the first case alone, the window at the form's size (the
#   exe starts under the 32-bit Wine).
set -euo pipefail
exe=$1
holder=$2
host=$3
out=$4
start_only=false
[ "${5:-}" != --start-only ] || start_only=true
here=$(cd "$(dirname "$0")/../e2e" && pwd)
wine32=$(cd "$here/../windows/wine32" && pwd)
source "$here/e2e-lib.sh"
source "$here/../../scripts/xvfb.sh"
source "$here/../windows/wine-e2e-cases.sh"

check_e2e_tools chromium
rm -rf "$out"
mkdir -p "$out"
# Made first, so that no case's wait for its window includes it.
status=0
"$wine32/wine32-setup" || status=$?
[ $status -ne 77 ] || { echo "SKIP: 32-bit Windows programs cannot run here (see above)"; exit 77; }
[ $status -eq 0 ] || fail "wine32-setup failed ($status)"

trap e2e_cleanup EXIT
start_xvfb "$out" || fail "no X server"
background+=("$XVFB_PID")
# Each run enters the 32-bit Wine's root afresh, and Wine starts under the
# emulator: its window takes several seconds more than the 64-bit one's.
WINDOW_SECONDS=120
# Under the emulator a paste's copy back is now and then lost (2 of 11 runs
# here, 2026-12-17): each paste is tried up to three times, each retry
# logged (see e2e-lib.sh). Only here: elsewhere a lost paste fails.
PASTE_TRIES=3

# A run binds the folder of the program it is given: the batch files, the
# tool and the helper all go in OUTPUT_DIR, which Wine sees on drive Z:.
cp "$exe" "$out/orvendel.exe"
cp "$holder" "$out/holdclipboard.exe"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# The batch lines a run does before it starts the tool; its standard input.
before_tool=()
tool_input=/dev/null
runs=0
# (Ended with TERM, wine32-run ends everything its run started.)
launch_tool() {
    runs=$((runs + 1))
    local batch=$out/run-$runs.cmd
    { printf '%s\r\n' '@echo off' "${before_tool[@]}"
      printf '"%s"\r\n' "$(windows_path "$out/orvendel.exe")"; } >"$batch"
    "$wine32/wine32-run" "$batch" <"$tool_input" >"$1" 2>&1 &
}
no_html_command='reg delete "HKLM\Software\Classes\.html" /f >nul 2>&1'

# The form as designed: 611 × 487 at 96 dpi, as under the 64-bit Wine.
run_size_case layout 611 487
if $start_only; then
    echo "$passed passed, 0 failed (--start-only: the window alone)"
    exit 0
fi
run_standard_cases
run_case student "${STUDENT[@]}"

# The preview with no command for .html: the box must say where the page is.
before_tool=("$no_html_command")
# (The page is in the run's own prefix, out of reach from here.)
start_tool preview-failure
preview_failure_box
dismiss_box
stop_tool
echo "ok: preview-failure (无法预览 with the page's path $PAGE)"
passed=$((passed + 1))

# Then a stand-in browser for .html, which keeps the page it is given. (In
# a batch file, %% is a plain %.)
browser=$out/browser.cmd
write_stand_in_browser "$browser"
before_tool=("$no_html_command"
    'reg add "HKLM\Software\Classes\.html" /ve /d htmlfile /f >nul 2>&1'
    "reg add \"HKLM\\Software\\Classes\\htmlfile\\shell\\open\\command\" /ve /d \"\\\"$(windows_path "$browser")\\\" \\\"%%1\\\"\" /f >nul 2>&1")
check_preview

# The held clipboard: the helper, started first in the tool's run, takes
# it and says held; a line on its input (the run's) lets it go.
mkfifo "$out/holder-input"
exec {holder_input}<>"$out/holder-input"
tool_input=$out/holder-input
before_tool=("start /b \"\" \"$(windows_path "$out/holdclipboard.exe")\"")
start_tool held-clipboard
said() {
    local _
    for _ in $(seq 600); do
        tr -d '\r' <"$out/held-clipboard.log" | grep -qx "$1" && return 0
        sleep 0.1
    done
    return 1
}
said held || fail "held-clipboard: the helper did not take the clipboard (see $out/held-clipboard.log)"
release_holder() {
    echo >&$holder_input
    said released || fail "held-clipboard: the helper did not let go"
}
check_held_clipboard release_holder
exec {holder_input}>&-
tool_input=/dev/null

# 200 %: Wine's LogPixels at 192, on a screen with room for the doubled
# window.
kill "$XVFB_PID"
mkdir -p "$out/high-dpi"
start_xvfb "$out/high-dpi" 192 || fail "no X server at 192 dpi"
background+=("$XVFB_PID")
before_tool=('reg add "HKCU\Control Panel\Desktop" /v LogPixels /t REG_DWORD /d 192 /f >nul 2>&1')
run_size_case high-dpi 1222 974

echo "$passed passed, 0 failed"
echo "screenshots: $out/*.png"
