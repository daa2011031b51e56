#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end test of the Windows exe under Wine on a private Xvfb with no
# window manager, driven from outside as on Linux (see tests/e2e/): typing,
# Chinese pasted, a click on the copy button, and the X clipboard read by
# another process, since Wine hands the Windows clipboard to X: the same
# five cases as on Linux. Then:
#   preview         the preview button hands Windows' shell the page: with no
#                   command for .html, the box 无法预览 gives the page's path;
#                   with a stand-in browser registered where Wine's shell
#                   looks, the shell hands it a page equal to the expected
#                   one, which headless Chromium renders offline as on Linux;
#   held-clipboard  another program holds the clipboard open: the copy must
#                   say 复制失败, never 复制成功; once it lets go, copying works;
#   high-dpi        at 192 dpi (Windows' 200 %) the window opens at twice
#                   its size.
# Screenshots of each case go to OUTPUT_DIR.
#
# Usage: run-wine-e2e.sh ORVENDEL_EXE HOLDCLIPBOARD_EXE CDN_HOST OUTPUT_DIR
set -euo pipefail
exe=$1
holder=$2
host=$3
out=$4
here=$(cd "$(dirname "$0")/../e2e" && pwd)
windows=$(cd "$here/../windows/wine" && pwd)
source "$here/e2e-lib.sh"
source "$here/../../scripts/xvfb.sh"
source "$windows/wine.sh"
source "$here/../windows/wine-e2e-cases.sh"

check_e2e_tools chromium
rm -rf "$out"
mkdir -p "$out"
stop_wine() {
    e2e_cleanup
    "$wineserver" -k 2>/dev/null || true
}
trap stop_wine EXIT
start_xvfb "$out" || fail "no X server"
background+=("$XVFB_PID")

export WINEPREFIX=$out/prefix
"$windows/wine-prefix" "$WINEPREFIX"

launch_tool() {
    "$windows/wine-run" "$exe" >"$1" 2>&1 &
}

# The form as designed: 611 × 487 at 96 dpi.
run_size_case layout 611 487

run_standard_cases
run_case student "${STUDENT[@]}"

# The browser preview goes through Windows' shell: Qt hands ShellExecute the
# page's path, and the shell runs the command that HKEY_CLASSES_ROOT names
# for .html, which Wine keeps in HKLM\Software\Classes. First with none: the
# box must say where the page is, and the page must be there.
windows_path() { "$wine" winepath -w "$1" | tr -d '\r'; }
"$wine" reg delete 'HKLM\Software\Classes\.html' /f >/dev/null 2>&1 || true
start_tool preview-failure
preview_failure_box
[ -s "$("$wine" winepath -u "$PAGE" | tr -d '\r')" ] \
    || fail "preview-failure: there is no page at $PAGE"
dismiss_box
stop_tool
echo "ok: preview-failure (无法预览 with the page's path $PAGE)"
passed=$((passed + 1))

# Then a stand-in browser for .html, which keeps the page it is given.
browser=$out/browser.cmd
write_stand_in_browser "$browser"
"$wine" reg add 'HKLM\Software\Classes\.html' /ve /d htmlfile /f >/dev/null 2>&1
"$wine" reg add 'HKLM\Software\Classes\htmlfile\shell\open\command' /ve \
    /d "\"$(windows_path "$browser")\" \"%1\"" /f >/dev/null 2>&1
check_preview

# The held clipboard. The helper's lines end in CR LF, as on Windows.
coproc HOLDER { "$windows/wine-run" "$holder" 2>"$out/holdclipboard.log"; }
background+=("$HOLDER_PID")
read_helper() {
    answer=
    read -r -t 60 answer <&"${HOLDER[0]}" || true
    answer=${answer%$'\r'}
}
read_helper
[ "$answer" = held ] || fail "held-clipboard: the helper did not take the clipboard (see $out/holdclipboard.log)"
release_holder() {
    echo >&"${HOLDER[1]}"
    read_helper
    [ "$answer" = released ] || fail "held-clipboard: the helper did not let go"
    wait "$HOLDER_PID" 2>/dev/null || true
}
start_tool held-clipboard
check_held_clipboard release_holder

# 200 %: Wine's LogPixels at 192, in a prefix of its own, on a screen with
# room for the doubled window.
"$wineserver" -k 2>/dev/null || true
kill "$XVFB_PID"
mkdir -p "$out/high-dpi"
start_xvfb "$out/high-dpi" 192 || fail "no X server at 192 dpi"
background+=("$XVFB_PID")
export WINEPREFIX=$out/prefix-192dpi
"$windows/wine-prefix" "$WINEPREFIX" 192
run_size_case high-dpi 1222 974

echo "$passed passed, 0 failed"
echo "screenshots: $out/*.png"
