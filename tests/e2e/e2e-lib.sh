# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the end-to-end tests: drives a running tool from outside, as a
# user would, on the X display in DISPLAY. The sourcing script defines
#   launch_tool LOG   starts the tool in the background, its output in LOG
# and sets `here` (this folder), `host` (the build's CDN host) and `out`
# (where logs, screenshots and clipboards go).

fail() { echo "FAIL: $*" >&2; exit 1; }

background=()
e2e_cleanup() {
    local pid
    for pid in "${background[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${background[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}

# How often a paste that does not come back whole is tried: once, so that
# a paste the tool loses fails. Under the emulated 32-bit Wine alone
# (run-wine32-e2e.sh), a paste's copy back was now and then lost, the
# clipboard left with xclip, while the tool went on; the keys and the
# clipboard are the emulated Wine's to deliver there, so that runner tries
# again, and each retry says so.
PASTE_TRIES=1

# Replaces the focused field's text, as a user selecting all and typing.
enter_text() {
    local text=$1 attempt
    xdotool key ctrl+a
    if [ -z "$text" ]; then
        xdotool key BackSpace
    elif LC_ALL=C grep -q '[^ -~]' <<<"$text"; then
        # Synthetic keystrokes cannot type Chinese reliably: paste it instead.
        for attempt in $(seq "$PASTE_TRIES"); do
            paste_text "$text" && return 0
            [ "$attempt" -eq "$PASTE_TRIES" ] \
                || echo "paste $attempt of $PASTE_TRIES did not come back whole, trying again: $text" >&2
        done
        fail "the tool did not take the text pasted: $text"
    else
        xdotool type --delay 1 -- "$text"
    fi
}

# Pastes TEXT over the focused field's text and copies the field back;
# fails unless the copy is TEXT. The text is served by xclip, once it owns
# the clipboard: on a busy machine a paste right away found the clipboard
# empty. Once the tool owns the clipboard, xclip, which loses it, ends; so
# the tool has taken the paste before the next text goes on the clipboard
# (a tool that lags behind its keys, as under an emulator, would otherwise
# paste a later text). A try waits 30 s for that, well past what a slow
# emulated Wine takes, so that no key of a lost try is still on its way.
paste_text() {
    local text=$1 server tries=0
    printf '%s' "$text" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
    server=$!
    background+=("$server")
    until [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$text" ]; do
        tries=$((tries + 1))
        [ $tries -le 200 ] || fail "the clipboard never took the text to paste"
        sleep 0.05
    done
    xdotool key ctrl+a ctrl+v ctrl+a ctrl+c
    tries=0
    while kill -0 "$server" 2>/dev/null; do
        tries=$((tries + 1))
        if [ $tries -gt 600 ]; then
            kill "$server" 2>/dev/null || true
            wait "$server" 2>/dev/null || true
            return 1
        fi
        sleep 0.05
    done
    wait "$server" 2>/dev/null || true
    local copied
    copied=$(xclip -selection clipboard -o 2>/dev/null)
    [ "$copied" = "$text" ] && return 0
    echo "the field held '$copied', not the text pasted" >&2
    return 1
}

# Prints the ids of the visible windows whose titles match TITLE.
visible_windows() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null || true
}

# Prints the id of the first visible window whose title matches TITLE. Polls
# rather than using xdotool's --sync, which gives up with an X error when a
# window it found goes away again (Wine maps and unmaps windows as it makes
# them). It waits WINDOW_SECONDS (30 unless the sourcing script sets more,
# as an emulated Wine needs).
WINDOW_SECONDS=30
wait_for_window() {
    local name=$1 title=$2 window _
    for _ in $(seq $((WINDOW_SECONDS * 10))); do
        window=$(visible_windows "$title" | head -n1)
        [ -n "$window" ] && { echo "$window"; return 0; }
        sleep 0.1
    done
    fail "$name: no window titled '$title' appeared within $WINDOW_SECONDS s"
}

# start_tool NAME: starts a fresh tool and focuses its window; sets
# TOOL_PID and TOOL_WINDOW.
start_tool() {
    local name=$1
    launch_tool "$out/$name.log"
    TOOL_PID=$!
    background+=("$TOOL_PID")
    TOOL_WINDOW=$(wait_for_window "$name" '^Orvendel')
    [ -n "$TOOL_WINDOW" ] || fail "$name: the tool's window never appeared (see $out/$name.log)"
    xdotool windowfocus --sync "$TOOL_WINDOW"
}

# Ends the tool and waits until its windows are gone, so that the next
# case cannot find them.
stop_tool() {
    kill "$TOOL_PID" 2>/dev/null || true
    wait "$TOOL_PID" 2>/dev/null || true
    local _
    for _ in $(seq 100); do
        [ -z "$(visible_windows '^Orvendel')" ] && return 0
        sleep 0.1
    done
    fail "the tool's window stayed after the tool was ended"
}

# Prints WIDTH HEIGHT X Y of a window.
window_size() {
    xdotool getwindowgeometry --shell "$1" \
        | awk -F= '{ v[$1] = $2 } END { print v["WIDTH"], v["HEIGHT"], v["X"], v["Y"] }'
}

# The thirteen fields in tab order (the name, then title and link of entries
# 1 to 6); KEEP leaves a field as it starts.
KEEP=$'\x01keep'
fill_fields() {
    local name=$1
    shift
    [ $# -eq 13 ] || fail "$name: expected 13 field values, got $#"
    local field=0 value
    for value in "$@"; do
        [ "$value" = "$KEEP" ] || enter_text "$value"
        field=$((field + 1))
        [ $field -lt 13 ] && xdotool key Tab
    done
    return 0
}

# click_copy NAME TITLE: clicks the copy button, which sits in the window's
# bottom right corner, and waits for the box titled TITLE; sets BOX and
# leaves a screenshot NAME-box.png.
click_copy() {
    local name=$1 title=$2 width height x y
    read -r width height x y < <(window_size "$TOOL_WINDOW")
    xdotool mousemove --window "$TOOL_WINDOW" $((width - 30)) $((height - 20)) click 1
    BOX=$(wait_for_window "$name" "^$title\$")
    [ -n "$BOX" ] || fail "$name: no box $title (see $out/$name.log)"
    import -window root -crop "${width}x${height}+$x+$y" "$out/$name-box.png"
}

# Closes the box BOX with Return, and waits until it is gone: a click on
# the window while its box still stands is the box's.
dismiss_box() {
    xdotool windowfocus --sync "$BOX" key Return
    local _
    for _ in $(seq $((WINDOW_SECONDS * 10))); do
        visible_windows . | grep -qx "$BOX" || return 0
        sleep 0.1
    done
    fail "the box $BOX stayed after Return"
}

# write_expected NAME FILE: tests/e2e/expected/NAME.html with the build's CDN
# host, as the tool must write it.
write_expected() {
    local expected
    expected=$(<"$here/expected/$1.html")
    printf '%s' "${expected//@CDN_HOST@/$host}" >"$2"
}

# check_clipboard NAME [EXPECTED]: another process reads the clipboard while
# the tool still runs; it must hold tests/e2e/expected/EXPECTED.html (by
# default NAME.html) byte for byte.
check_clipboard() {
    local name=$1 expected_name=${2:-$1} expected
    xclip -o -selection clipboard >"$out/$name-clipboard.html" \
        || fail "$name: the clipboard could not be read"
    write_expected "$expected_name" "$out/$name-expected.html"
    if ! cmp -s "$out/$name-expected.html" "$out/$name-clipboard.html"; then
        diff <(tr '>' '\n' <"$out/$name-expected.html") \
             <(tr '>' '\n' <"$out/$name-clipboard.html") >&2 || true
        fail "$name: the clipboard differs from $out/$name-expected.html"
    fi
}

# run_case NAME VALUE...: a fresh tool, its thirteen fields filled, the copy
# button clicked, the clipboard compared with the expected fragment.
passed=0
run_case() {
    local name=$1
    shift
    start_tool "$name"
    fill_fields "$name" "$@"
    import -window "$TOOL_WINDOW" "$out/$name-window.png"
    click_copy "$name" 复制成功
    check_clipboard "$name"
    dismiss_box
    stop_tool
    echo "ok: $name"
    passed=$((passed + 1))
}

# run_size_case NAME WIDTH HEIGHT: a fresh tool must open its window at
# WIDTH × HEIGHT device pixels; leaves a screenshot NAME-window.png.
run_size_case() {
    local name=$1 expected="$2 $3" width height
    start_tool "$name"
    read -r width height _ < <(window_size "$TOOL_WINDOW")
    import -window "$TOOL_WINDOW" "$out/$name-window.png"
    stop_tool
    [ "$width $height" = "$expected" ] \
        || fail "$name: the window is ${width}×${height}, not ${expected/ /×}"
    echo "ok: $name (${expected/ /×})"
    passed=$((passed + 1))
}

# A form filled as a student would fill it (its fragment: expected/student.html).
STUDENT=("2026届应用电子40718265 张三的毕业设计"
         "$KEEP" "https://pan.example.cn/s/renwushu"
         "$KEEP" "https://pan.example.cn/s/shuomingshu"
         "$KEEP" "https://pan.example.cn/s/zhaopian"
         "答辩幻灯片" "https://pan.example.cn/s/dabian"
         "$KEEP" "$KEEP" "$KEEP" "$KEEP")

# press_preview: from the last field, the preview button is reached by
# Shift+Tab (the focus chain wraps from the name field round to the
# buttons) and pressed with the space bar.
press_preview() {
    for _ in $(seq 14); do xdotool key shift+Tab; done
    xdotool key space
}

# run_preview: a fresh tool with the student's form, then the preview
# button. The stand-in browser that the sourcing script registers must keep
# the page it is asked to show as $out/preview-opened.html; the page must be
# expected/student-preview.html byte for byte, with the build's CDN host and
# Bootstrap's stylesheet in its place.
run_preview() {
    rm -f "$out/preview-opened.html"
    start_tool preview
    fill_fields preview "${STUDENT[@]}"
    press_preview
    for _ in $(seq 150); do
        [ -s "$out/preview-opened.html" ] && break
        sleep 0.2
    done
    stop_tool
    [ -s "$out/preview-opened.html" ] || fail "preview: no browser was asked to show a page (see $out/preview.log)"
    python3 - "$here/expected/student-preview.html" "$host" \
        "$here/../../third_party/bootstrap-3.3.7/bootstrap.min.css" "$out/preview-expected.html" <<'EOF' \
        || fail "preview: could not write the expected page"
import sys
template, host, stylesheet, expected = sys.argv[1:]
page = open(template, 'rb').read().replace(b'@CDN_HOST@', host.encode())
page = page.replace(b'@BOOTSTRAP_CSS@', open(stylesheet, 'rb').read())
open(expected, 'wb').write(page)
EOF
    cmp -s "$out/preview-expected.html" "$out/preview-opened.html" \
        || fail "preview: the page differs from $out/preview-expected.html"
}

# render_preview: headless Chromium renders the page exactly as the tool
# wrote it, with every host name unresolvable, as on a machine without
# internet: the stylesheet inside the page must carry the look, since the
# fragment's link to the CDN cannot be reached. The picture,
# preview-rendered.png, must show Bootstrap's blue and orange buttons.
render_preview() {
    timeout 120 chromium --headless --no-sandbox --disable-gpu --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --host-resolver-rules="MAP * ~NOTFOUND" \
        --user-data-dir="$out/chromium-profile" --window-size=1000,620 \
        --screenshot="$out/preview-rendered.png" "file://$out/preview-opened.html" \
        >"$out/chromium.log" 2>&1 || fail "preview: Chromium did not render the page (see $out/chromium.log)"
    local colours
    colours=$(convert "$out/preview-rendered.png" -unique-colors txt:-)
    grep -qi '#337AB7' <<<"$colours" || fail "preview: no primary (blue) button in $out/preview-rendered.png"
    grep -qi '#F0AD4E' <<<"$colours" || fail "preview: no warning (orange) button in $out/preview-rendered.png"
}

# The cases whose fragments are in expected/.
run_standard_cases() {
    local K=$KEEP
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
}

# Fails unless the tools the tests drive and a CJK font are installed.
check_e2e_tools() {
    local command
    for command in Xvfb xdotool xclip import fc-list "$@"; do
        command -v "$command" >/dev/null || fail "$command is not installed (./test installs it)"
    done
    fc-list :lang=zh family | grep -q . \
        || fail "no CJK font is installed: the Chinese texts would show as boxes"
}
