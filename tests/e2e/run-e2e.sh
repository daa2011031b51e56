#!/usr/bin/env bash
# End-to-end test on a real X server: starts Xvfb, runs the tool on the xcb
# platform and drives it only from outside, as a user would: Tab from field to
# field, typing (pasting what a synthetic keyboard cannot type), a mouse click
# on the copy button. Another process then reads the system clipboard while the
# tool still runs, and compares it byte for byte with the expected fragment.
# Screenshots of each filled window and confirmation box go to OUTPUT_DIR.
#
# Usage: run-e2e.sh ORVENDEL_EXECUTABLE CDN_HOST OUTPUT_DIR
set -euo pipefail
tool=$1
host=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e-lib.sh"
source "$here/../../scripts/xvfb.sh"

check_e2e_tools
rm -rf "$out"
mkdir -p "$out"
trap e2e_cleanup EXIT
start_xvfb "$out" || fail "no X server"
background+=("$XVFB_PID")

launch_tool() {
    "$tool" -platform xcb >"$1" 2>&1 &
}

run_standard_cases

echo "$passed passed, 0 failed"
echo "screenshots: $out/*.png"
