#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads the running tool from another process over AT-SPI, as a screen
# reader does: on a private Xvfb, in a private D-Bus session with its own
# accessibility bus, every text field must have a name of its own.
# Usage: run-a11y.sh ORVENDEL_EXECUTABLE OUTPUT_DIR
set -euo pipefail
tool=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

launcher=/usr/libexec/at-spi-bus-launcher
for needed in Xvfb dbus-run-session dbus-send "$launcher"; do
    command -v "$needed" >/dev/null || fail "$needed is missing (./test installs it)"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is missing (./test installs it)"

rm -rf "$out"
mkdir -p "$out"
# The accessibility bus's socket is otherwise named after the display in
# the home folder's cache, where another run may have left one.
export XDG_RUNTIME_DIR=$out/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
source "$here/../../scripts/xvfb.sh"
start_xvfb "$out" || fail "no X server"
trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT

export TOOL=$tool OUT=$out LAUNCHER=$launcher HERE=$here
dbus-run-session -- bash -c '
    "$LAUNCHER" --launch-immediately >"$OUT/bus-launcher.log" 2>&1 &
    launcher=$!
    # The tool and the reader start once the launcher owns org.a11y.Bus: a
    # reader that asked before would have the session bus start a second
    # launcher, and the tool could join the bus of the one that loses.
    owned=false
    for _ in $(seq 300); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true"; then
            owned=true
            break
        fi
        kill -0 "$launcher" 2>/dev/null || break
        sleep 0.1
    done
    if ! $owned; then
        echo "FAIL: the accessibility bus launcher did not start (see $OUT/bus-launcher.log)"
        kill "$launcher" 2>/dev/null
        exit 1
    fi
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$TOOL" -platform xcb >"$OUT/tool.log" 2>&1 &
    tool=$!
    status=0
    timeout 60 /usr/bin/python3 "$HERE/read-fields.py" || status=$?
    kill "$tool" "$launcher" 2>/dev/null
    wait "$tool" "$launcher" 2>/dev/null
    exit $status
' | tee "$out/fields.txt"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
    echo "The tool's output:" >&2
    tail -n 20 "$out/tool.log" >&2
fi
[ "$status" -eq 0 ] || fail "a screen reader cannot tell the fields apart (see $out/fields.txt and $out/tool.log)"
echo "1 passed, 0 failed"
