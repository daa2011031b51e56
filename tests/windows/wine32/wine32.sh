# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by wine32-setup and wine32-run: where the 32-bit Wine's parts are
# kept, and the binfmt_misc entry that hands i386 programs to the emulator.
#
# This machine's x86-64 processors run no 32-bit code (a 32-bit ELF gives
# "Exec format error"), so Debian 12's 32-bit Wine runs in a Debian 12 root
# of its own (scripts/debian-root, with the i386 architecture added to that
# root's dpkg only) under QEMU's user-mode emulator, qemu-i386-static from
# bookworm-backports (QEMU 10: Debian 12's own 7.2 is far slower and
# crashes Wine). The kernel hands every i386 ELF to the emulator through an
# entry of ours in binfmt_misc, with flags F (the emulator is opened when
# the entry is made, so it serves inside the root too) and P (argv[0] kept).
# The entry is the machine's to see while any of our runs needs it, and
# goes when the last one ends: each run holds binfmt.users shared, and
# whoever ends last, finding nobody else holding it, removes the entry.
source "$(dirname "${BASH_SOURCE[0]}")/../../../packaging/windows/libexec/build-inputs"
wine32_cache=$orvendel_cache/wine32
wine32_entry=orvendel-qemu-i386
# What the root holds: Wine's 32-bit half, its fonts (Tahoma), a Chinese
# font, and the X extensions Wine only recommends: XFixes tells it when
# another program takes the clipboard, XRender draws its text.
wine32_root_packages=(wine32:i386 fonts-wine fonts-wqy-microhei libxfixes3:i386 libxrender1:i386
                      libxrandr2:i386 libxi6:i386 libxcursor1:i386 libxcomposite1:i386
                      libxinerama1:i386 libxxf86vm1:i386)

# wine32_recipe EMULATOR: what the prefix is made from, besides the root's
# Wine (raise the number when the prefix is made otherwise: the prefixes
# of older recipes are then made anew).
wine32_recipe() { echo "1; $("$1" --version | head -n1)"; }

# in_wine32_root [--bind DIR | --bind-ro DIR]... -- COMMAND [ARGUMENT...]:
# runs COMMAND in that root, with this folder (read-only) and the named
# ones mounted.
in_wine32_root() {
    local here includes=() package
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
    for package in "${wine32_root_packages[@]}"; do includes+=(--include "$package"); done
    "$here/../../../scripts/debian-root" 12 --name wine32 --architecture i386 "${includes[@]}" --bind-ro "$here" "$@"
}

# binfmt_misc COMMAND: runs the shell command COMMAND in binfmt_misc's
# folder, mounted at /proc/sys/fs/binfmt_misc in a mount namespace that
# goes with it when the machine has it unmounted, so that the machine's
# mounts stay as they were. (Every mount of it shows the same entries; when
# the last one goes, the entries go with it.)
binfmt_misc() {
    unshare --mount --propagation private bash -euo pipefail -c '
        dir=/proc/sys/fs/binfmt_misc
        [ -f "$dir/status" ] || mount -t binfmt_misc binfmt_misc "$dir"
        cd "$dir"
        eval "$1"' binfmt_misc "$1"
}

# binfmt_available: says why binfmt_misc cannot be used here, and fails.
binfmt_available() {
    if ! binfmt_misc 'grep -qx enabled status' 2>/dev/null; then
        echo "binfmt_misc is not available (not mounted at /proc/sys/fs/binfmt_misc, cannot be mounted, or disabled)"
        return 1
    fi
}

# binfmt_hold EMULATOR: makes our entry, with EMULATOR, unless another run
# of ours has made it, and holds it until binfmt_release. While it is held,
# a process in a mount namespace of its own keeps binfmt_misc mounted, for
# a machine that has it unmounted (the entry would go with the last mount);
# it ends when this shell does, however it ends, as its input is a pipe
# from this shell (a coprocess, whose pipes no other child gets).
binfmt_users_fd=
binfmt_hold() {
    local emulator=$1 mutex mounted=
    mkdir -p "$wine32_cache"
    # (Started first, so that it holds none of the locks.)
    coproc BINFMT_MOUNT {
        unshare --mount --propagation private bash -c '
            mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc && echo mounted
            exec cat >/dev/null'
    }
    read -r -t 30 mounted <&"${BINFMT_MOUNT[0]}" || true
    if [ "$mounted" != mounted ]; then
        binfmt_release
        echo "wine32: could not mount binfmt_misc" >&2
        return 1
    fi
    exec {mutex}>>"$wine32_cache/binfmt.lock"
    take_lock "$mutex" "another run's binfmt_misc entry" 5
    exec {binfmt_users_fd}>>"$wine32_cache/binfmt.users"
    # An entry left by a run killed outright, which nobody holds, is made
    # anew, with the emulator of now.
    if flock -n "$binfmt_users_fd"; then
        binfmt_misc "[ ! -e $wine32_entry ] || echo -1 >$wine32_entry"
    fi
    flock -s "$binfmt_users_fd"
    # i386 ELF executables and shared objects (types 2 and 3, machine 3).
    binfmt_misc "[ -e $wine32_entry ] || printf '%s' \
        ':$wine32_entry:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$emulator:FP' \
        >register" || { exec {mutex}>&-; binfmt_release; return 1; }
    exec {mutex}>&-
}

# binfmt_release: lets go of the entry, and removes it when no other run
# holds it. Safe to call twice, and without binfmt_hold.
binfmt_release() {
    local mutex
    if [ -n "$binfmt_users_fd" ]; then
        exec {mutex}>>"$wine32_cache/binfmt.lock"
        flock -w 300 "$mutex" || true
        # (Taking it alone fails while another run holds it shared.)
        if flock -n "$binfmt_users_fd"; then
            binfmt_misc "[ ! -e $wine32_entry ] || echo -1 >$wine32_entry" || true
        fi
        exec {binfmt_users_fd}>&- {mutex}>&-
        binfmt_users_fd=
    fi
    if [ -n "${BINFMT_MOUNT_PID:-}" ]; then
        local pid=$BINFMT_MOUNT_PID
        exec {BINFMT_MOUNT[1]}>&- {BINFMT_MOUNT[0]}<&-
        wait "$pid" 2>/dev/null || true
    fi
}

# binfmt_unused: whether no run holds our entry.
binfmt_unused() {
    local users status=0
    [ -f "$wine32_cache/binfmt.users" ] || return 0
    exec {users}>>"$wine32_cache/binfmt.users"
    flock -n "$users" || status=1
    exec {users}>&-
    return $status
}

# binfmt_entry_present: whether our entry is in binfmt_misc.
binfmt_entry_present() { binfmt_misc "[ -e $wine32_entry ]"; }
