# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by scripts that need a private X server.
# start_xvfb DIR [DPI]: starts Xvfb on a display number it picks itself, waits
# until it accepts clients, exports DISPLAY and sets XVFB_PID. Its log goes to
# DIR. The screen has 96 dpi (Windows' 100 %) unless DPI says otherwise; then
# Xft.dpi says so too, as desktops set it, and Qt scales windows by DPI / 96.
# The screen is 1024 × 768 at 96 dpi, and as many more pixels at a higher DPI.
# The server keeps its resources (-noreset) when the last client leaves.
start_xvfb() {
    local dir=$1 dpi=${2:-96}
    local size="$((1024 * dpi / 96))x$((768 * dpi / 96))"
    rm -f "$dir/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -dpi "$dpi" -noreset -nolisten tcp \
        3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local _
    for _ in $(seq 100); do
        [ -s "$dir/display" ] && break
        sleep 0.1
    done
    if [ ! -s "$dir/display" ]; then
        echo "Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$dir/display")"
    if [ "$dpi" != 96 ]; then
        printf 'Xft.dpi: %s\n' "$dpi" | xrdb -nocpp -merge
    fi
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
}
