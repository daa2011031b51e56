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

fail() { echo "FAIL: $*" >&2; exit 1; }

for command in Xvfb xdotool xclip import fc-list; do
    command -v "$command" >/dev/null || fail "$command is not installed (./test installs it)"
done
fc-list :lang=zh family | grep -q . \
    || fail "no CJK font is installed: the Chinese texts would show as boxes"

rm -rf "$out"
mkdir -p "$out"

background=()
cleanup() {
    for pid in "${background[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap cleanup EXIT

source "$here/../../scripts/xvfb.sh"
start_xvfb "$out" || fail "no X server"
background+=("$XVFB_PID")

# Replaces the focused field's text, as a user selecting all and typing.
enter_text() {
    local text=$1
    xdotool key ctrl+a
    if [ -z "$text" ]; then
        xdotool key BackSpace
    elif LC_ALL=C grep -q '[^ -~]' <<<"$text"; then
        # Synthetic keystrokes cannot type Chinese reliably: paste it instead.
        printf '%s' "$text" | xclip -selection clipboard
        xdotool key ctrl+v
    else
        xdotool type --delay 1 -- "$text"
    fi
}

wait_for_window() {
    local name=$1 title=$2
    timeout 20 xdotool search --sync --onlyvisible --name "$title" 2>/dev/null | head -n1 \
        || fail "$name: no window titled '$title' appeared within 20 s"
}

# One case: a fresh tool, then the thirteen fields in tab order (the name,
# then title and link of entries 1 to 6); KEEP leaves a field as it starts.
KEEP=$'\x01keep'
run_case() {
    local name=$1
    shift
    [ $# -eq 13 ] || fail "$name: expected 13 field values, got $#"

    "$tool" -platform xcb >"$out/$name.log" 2>&1 &
    local pid=$!
    background+=($pid)
    local window
    window=$(wait_for_window "$name" '^Orvendel')
    [ -n "$window" ] || fail "$name: the tool's window never appeared (see $out/$name.log)"
    xdotool windowfocus --sync "$window"

    local field=0
    for value in "$@"; do
        [ "$value" = "$KEEP" ] || enter_text "$value"
        field=$((field + 1))
        [ $field -lt 13 ] && xdotool key Tab
    done

    import -window "$window" "$out/$name-window.png"

    # The copy button sits in the window's bottom right corner.
    local width height
    read -r width height < <(xdotool getwindowgeometry --shell "$window" \
        | awk -F= '$1 == "WIDTH" { w = $2 } $1 == "HEIGHT" { h = $2 } END { print w, h }')
    xdotool mousemove --window "$window" $((width - 30)) $((height - 20)) click 1

    local box
    box=$(wait_for_window "$name" '^复制成功$')
    [ -n "$box" ] || fail "$name: no confirmation box 复制成功 (see $out/$name.log)"
    import -window root -crop "${width}x${height}+0+0" "$out/$name-box.png"

    xclip -o -selection clipboard >"$out/$name-clipboard.html" \
        || fail "$name: the clipboard could not be read"
    local expected
    expected=$(<"$here/expected/$name.html")
    printf '%s' "${expected//@CDN_HOST@/$host}" >"$out/$name-expected.html"
    if ! cmp -s "$out/$name-expected.html" "$out/$name-clipboard.html"; then
        diff <(tr '>' '\n' <"$out/$name-expected.html") \
             <(tr '>' '\n' <"$out/$name-clipboard.html") >&2 || true
        fail "$name: the clipboard differs from $out/$name-expected.html"
    fi

    xdotool windowfocus --sync "$box" key Return
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "ok: $name"
    passed=$((passed + 1))
}

K=$KEEP
passed=0
run_case default \
    "$K" "$K" "$K" "$K" "$K" "$K" "$K" "$K" "$K" "$K" "$K" "$K" "$K"
run_case all-links \
    "Wang Wu" \
    "Assignment" "https://pan.example/1" \
    "Manual" "https://pan.example/2" \
    "Photos" "https://pan.example/3" \
    "Poster" "https://pan.example/4" \
    "Video" "https://pan.example/5" \
    "Slides" "https://pan.example/6"
run_case sparse \
    'Zhao Liu <br/> "2018"' \
    "$K" 'https://a.example/?q=1&r=<2>' \
    "Manual & notes" '"quoted"' \
    "Photos" "" \
    "$K" " " \
    "Extra" "" \
    "Six" "https://a.example/6"
run_case non-ascii \
    "2018届应用电子40718265 张三的毕业设计" \
    "$K" "$K" \
    "产品说明书（修订）" "https://例子.测试/说明书" \
    "$K" "https://例子.测试/照片" \
    "其他资料" "https://x.example/其他" \
    "$K" "$K" \
    "$K" "$K"

echo "$passed passed, 0 failed"
echo "screenshots: $out/*.png"
