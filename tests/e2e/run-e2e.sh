#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end test on a real X server: starts Xvfb, runs the tool on the xcb
# platform and drives it only from outside, as a user would: Tab from field to
# field, typing (pasting what a synthetic keyboard cannot type), a mouse click
# on the copy button. Another process then reads the system clipboard while the
# tool still runs, and compares it byte for byte with the expected fragment.
# Screenshots of each filled window and confirmation box go to OUTPUT_DIR.
# Then the preview button: a stand-in xdg-open records the page the tool
# asks the browser to show, and headless Chromium renders it as written,
# with no network. Last, on a
# 192-dpi screen (200 %), the window opens at twice its size.
#
# Usage: run-e2e.sh ORVENDEL_EXECUTABLE CDN_HOST OUTPUT_DIR
set -euo pipefail
tool=$1
host=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e-lib.sh"
source "$here/../../scripts/xvfb.sh"

check_e2e_tools chromium xrdb
rm -rf "$out"
mkdir -p "$out"
trap e2e_cleanup EXIT
start_xvfb "$out" || fail "no X server"
background+=("$XVFB_PID")

# Qt opens URLs with xdg-open; the stand-in keeps a copy of the page, which
# goes with the tool's private folder when the tool closes.
mkdir -p "$out/bin"
cat >"$out/bin/xdg-open" <<EOS
#!/bin/sh
echo "\$1" >"$out/xdg-open.args" && cp "\$(echo "\$1" | sed 's|^file://||')" "$out/preview.part" && mv "$out/preview.part" "$out/preview-opened.html"
EOS
chmod +x "$out/bin/xdg-open"

launch_tool() {
    PATH="$out/bin:$PATH" "$tool" -platform xcb >"$1" 2>&1 &
}

run_standard_cases

# The student's form: its window and the page it previews are the README's
# pictures (scripts/update-pictures).
run_case student "${STUDENT[@]}"
run_preview
grep -q '^file:///.*/preview\.html$' "$out/xdg-open.args" \
    || fail "preview: the tool opened $(cat "$out/xdg-open.args"), not a local page"

render_preview
echo "ok: preview"
passed=$((passed + 1))

kill "$XVFB_PID"
mkdir -p "$out/high-dpi"
start_xvfb "$out/high-dpi" 192 || fail "no X server at 192 dpi"
background+=("$XVFB_PID")
run_size_case high-dpi 1222 974

echo "$passed passed, 0 failed"
echo "screenshots: $out/*.png"
