# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by run-wine-e2e.sh and run-wine32-e2e.sh, after tests/e2e/
# e2e-lib.sh: the cases that only Windows has, whatever Wine runs the exe.
# How a case gets what it needs into the Wine prefix (a registry key, a
# program holding the clipboard) is the sourcing script's; so is
# windows_path PATH, which prints PATH as the exe sees it.

# preview_failure_box: the tool has been started with no command for
# .html; the student's form and the preview button must bring up the box
# 无法预览 with the page's path, which PAGE is set to. The box stays open.
preview_failure_box() {
    fill_fields preview-failure "${STUDENT[@]}"
    press_preview
    BOX=$(wait_for_window preview-failure '^无法预览$')
    import -window root "$out/preview-failure-box.png"
    # A message box puts its text on the clipboard on Ctrl+C.
    xdotool windowfocus --sync "$BOX" key ctrl+c
    sleep 1
    local box_text
    box_text=$(xclip -o -selection clipboard | tr -d '\r')
    PAGE=$(grep -o 'C:\\.*\\preview\.html' <<<"$box_text") \
        || fail "preview-failure: the box gives no page path: $box_text"
}

# write_stand_in_browser FILE: a batch file for Windows' shell to hand the
# page to, which keeps it as $out/preview-opened.html (what run_preview
# waits for) and its argument in $out/shell-args.txt.
write_stand_in_browser() {
    printf '%s\r\n' '@echo off' \
        "echo %~1>\"$(windows_path "$out/shell-args.txt")\"" \
        "copy /y \"%~1\" \"$(windows_path "$out/preview.part")\" >nul" \
        "move /y \"$(windows_path "$out/preview.part")\" \"$(windows_path "$out/preview-opened.html")\" >nul" \
        >"$1"
}

# check_preview: run_preview, with the stand-in browser registered for
# .html; the shell must have handed it the page's path, and Chromium must
# render the page.
check_preview() {
    run_preview
    grep -q '^C:\\.*\\preview\.html$' <(tr -d '\r' <"$out/shell-args.txt") \
        || fail "preview: the shell was given $(cat "$out/shell-args.txt"), not the page's path"
    render_preview
    echo "ok: preview"
    passed=$((passed + 1))
}

# check_held_clipboard RELEASE: the tool has been started while another
# program holds the clipboard open: the copy must say 复制失败, never
# 复制成功; then RELEASE, a command that has the program let go and waits
# until it has; then the copy must work.
check_held_clipboard() {
    local release=$1
    click_copy held-clipboard 复制失败
    [ -z "$(xdotool search --onlyvisible --name '^复制成功$' 2>/dev/null)" ] \
        || fail "held-clipboard: the tool claimed success while the clipboard was held"
    dismiss_box
    "$release"
    xdotool windowfocus --sync "$TOOL_WINDOW"
    click_copy held-clipboard-released 复制成功
    check_clipboard held-clipboard-released default
    dismiss_box
    stop_tool
    echo "ok: held-clipboard (复制失败 while held, 复制成功 after)"
    passed=$((passed + 1))
}
