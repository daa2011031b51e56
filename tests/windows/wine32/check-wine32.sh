#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Smoke test of the 32-bit Windows route (wine32-setup, wine32-run): a tiny
# Win32 program (clipboard32.c), built here with i686-w64-mingw32-gcc into a
# folder with Chinese and a space in its path, must be pei-i386, and run
# through wine32-run on a private Xvfb, with the source tree mounted
# read-only (WINE32_READ_ONLY), it must:
#   open its window titled 三十二位剪贴板测试, found by xdotool from here;
#   put 毕业设计：网页片段 (32 位) on the clipboard, read here by xclip byte
#       for byte;
#   take 收到了 that xclip puts on the clipboard here, say so on its
#       standard output, and exit with its own code, 23.
# Afterwards no process of the run is left (its own: see run-processes.sh;
# other runs' may be running beside it), and the binfmt_misc entry is gone,
# or "skipped" is said of that check while another run holds the entry.
# Exits 77 where 32-bit programs cannot run (see wine32-setup).
# Usage: bash tests/windows/wine32/check-wine32.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "${1:?usage: check-wine32.sh SOURCE_DIR}" && pwd -P)
here=$source_dir/tests/windows/wine32
source "$here/wine32.sh"
source "$here/run-processes.sh"
source "$source_dir/scripts/xvfb.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }
export LC_ALL=C.UTF-8

real_root || skip "32-bit Windows programs run here only for root of the whole machine, not $(id -un) in a user namespace"
why=$(binfmt_available) || skip "$why"
for tool in i686-w64-mingw32-gcc:gcc-mingw-w64-i686-posix objdump:binutils Xvfb:xvfb \
            xdotool:xdotool xclip:xclip; do
    command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing: apt-get install ${tool#*:}"
done

title=三十二位剪贴板测试
offered='毕业设计：网页片段 (32 位)'
reply=收到了
work=$(mktemp -d)
folder="$work/毕业 设计"
mkdir -p "$folder"
exe=$folder/clipboard32.exe
run_pid=
xclip_pid=
XVFB_PID=
cleanup() {
    # The run and the clipboard's holder in process groups of their own,
    # each ended whole.
    local pid
    for pid in $run_pid $xclip_pid; do
        kill -TERM -- "-$pid" 2>/dev/null || true
    done
    for pid in $run_pid $xclip_pid $XVFB_PID; do
        [ "$pid" = "$XVFB_PID" ] && kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

i686-w64-mingw32-gcc -std=c99 -Wall -Werror -municode -mconsole -O2 -o "$exe" "$here/clipboard32.c" \
    || fail "the 32-bit program did not build"
format=$(objdump -f "$exe" | sed -n 's/.*file format //p')
[ "$format" = pei-i386 ] || fail "objdump says the program is ${format:-of no format it knows}, not pei-i386"
echo "ok: clipboard32.exe is pei-i386"

# Made before the run, so that its times are told and the run's wait for
# the window is the run's alone.
started=$SECONDS
status=0
"$here/wine32-setup" || status=$?
[ $status -ne 77 ] || skip "wine32-setup cannot run here (see above)"
[ $status -eq 0 ] || fail "wine32-setup failed ($status)"
echo "ok: wine32-setup ($((SECONDS - started)) s)"

start_xvfb "$work" || fail "no X server"
started=$SECONDS
# With the source tree mounted read-only too, as the 32-bit build's tests
# have it: it holds this folder, which the run mounts first.
WINE32_READ_ONLY=$source_dir setsid "$here/wine32-run" "$exe" >"$work/run.out" 2>"$work/run.err" &
run_pid=$!
run_session=$run_pid
# Polled, not xdotool --sync: Wine maps and unmaps windows as it makes
# them. Two minutes is far more than the few seconds it takes.
window=
for _ in $(seq 1200); do
    window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1) || true
    [ -n "$window" ] && break
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || { cat "$work/run.err" >&2; fail "no window titled $title appeared"; }
echo "ok: window $title ($((SECONDS - started)) s after wine32-run started)"
# The run is in its root now: its PID namespace is known.
run_processes_watch "$run_session"
[ ${#run_namespaces[@]} -gt 0 ] || fail "no process of the run is in a PID namespace of its own"

# It says ready once the text is on the clipboard.
for _ in $(seq 600); do
    grep -qx ready "$work/run.out" && break
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
done
grep -qx ready "$work/run.out" || { cat "$work/run.out" "$work/run.err" >&2; fail "the program did not put its text on the clipboard"; }
xclip -o -selection clipboard >"$work/clipboard" || fail "xclip read no text from the clipboard"
printf '%s' "$offered" >"$work/offered"
cmp "$work/offered" "$work/clipboard" \
    || fail "the clipboard holds '$(cat "$work/clipboard")', not '$offered' ($(od -An -tx1 "$work/clipboard" | head -c 200))"
echo "ok: the clipboard read here is the program's text, byte for byte"

# Now from here to the program: xclip holds the clipboard in the foreground
# until it is ended.
printf '%s' "$reply" | setsid xclip -quiet -i -selection clipboard >/dev/null 2>&1 &
xclip_pid=$!
for _ in $(seq 1200); do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$run_pid" 2>/dev/null && fail "the program did not take the text put on the clipboard here"
status=0
wait "$run_pid" || status=$?
run_pid=
[ $status -eq 23 ] || { cat "$work/run.out" "$work/run.err" >&2; fail "wine32-run exited with $status, not the program's 23"; }
grep -qx "received: $reply" "$work/run.out" \
    || fail "the program said '$(grep '^received' "$work/run.out")', not 'received: $reply'"
echo "ok: the program took $reply from the clipboard and exited with 23"

cleanup
trap - EXIT
left=$(run_processes_left "$run_session" "$work")
[ -z "$left" ] || fail "processes of the run are left: $left"
echo "ok: no process of the run left"
case "$(binfmt_state)" in
    absent)
        if i386_native; then
            echo "ok: no binfmt_misc entry (this machine runs i386 code itself)"
        else
            echo "ok: the binfmt_misc entry is gone"
        fi
        ;;
    held) echo "skipped: whether the binfmt_misc entry goes: another run holds it" ;;
    *) fail "the binfmt_misc entry $wine32_entry is left, though no run holds it" ;;
esac
