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
# goes when the last one ends: each run holds its users file shared, and
# whoever ends last, finding nobody else holding it, removes the entry. The
# entry is one per machine whatever cache a run uses (ORVENDEL_CACHE), so
# its lock and its users file are the machine's too, in /run/lock (gone at
# boot, as the entry is). Where the machine runs i386 code itself, no entry
# is made: it would send every user's 32-bit programs through our emulator.
source "$(dirname "${BASH_SOURCE[0]}")/../../../packaging/windows/libexec/build-inputs"
wine32_cache=$orvendel_cache/wine32
# The same folder as the root sees it: every root has the cache at one
# path, whatever path it has here.
wine32_cache_in_root=$cache_in_roots/wine32
wine32_entry=orvendel-qemu-i386
# i386 ELF executables and shared objects (types 2 and 3, machine 3), in
# binfmt_misc's escapes.
wine32_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
wine32_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
binfmt_lock_dir=/run/lock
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

# binfmt_files: sets binfmt_lock and binfmt_users, the entry's lock and its
# users file, named after the entry (a test's entry has its own).
binfmt_files() {
    binfmt_lock=$binfmt_lock_dir/$wine32_entry.lock
    binfmt_users=$binfmt_lock_dir/$wine32_entry.users
}

# i386_probe FILE: writes FILE, a tiny i386 program that exits with 42.
# Its ELF header names the 486 (EM_486), which Linux runs as it runs the
# 386 (EM_386), but which no emulator's binfmt_misc entry claims, ours
# neither. One program header loads the file at 0x08048000 (read,
# execute); the code: mov eax, 1 (exit); mov ebx, 42; int 0x80.
i386_probe() {
    printf '%b' '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
        '\x02\x00\x06\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' \
        '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00' \
        '\x00\x00\x00\x00' \
        '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' \
        '\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' \
        '\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$1" && chmod 700 "$1"
}

# i386_native: whether this machine runs i386 code itself, asked of the
# kernel with i386_probe's program: as no binfmt_misc entry takes it, the
# answer is the kernel's own, whatever entries there are. (Exec format
# error where the kernel has no 32-bit x86 support, as on this machine.)
i386_native() {
    local probe status=0
    mkdir -p "$wine32_cache"
    probe=$(mktemp "$wine32_cache/i386-probe.XXXXXX")
    i386_probe "$probe" && "$probe" 2>/dev/null || status=$?
    rm -f "$probe"
    [ $status -eq 42 ]
}

# binfmt_hold EMULATOR: makes our entry, with EMULATOR, unless another run
# of ours has made it, and holds it until binfmt_release; an entry that no
# run holds (its run was killed outright) is removed first. Where i386 runs
# natively, it makes and holds nothing. While it is held, a process in a
# mount namespace of its own keeps binfmt_misc mounted, for a machine that
# has it unmounted (the entry would go with the last mount); it ends when
# this shell does, however it ends, as its input is a pipe from this shell
# (a coprocess, whose pipes no other child gets).
binfmt_users_fd=
binfmt_hold() {
    local emulator=$1 mutex mounted=
    binfmt_files
    mkdir -p "$binfmt_lock_dir"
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
    exec {mutex}>>"$binfmt_lock"
    take_lock "$mutex" "another run's binfmt_misc entry" 5
    exec {binfmt_users_fd}>>"$binfmt_users"
    # Held by nobody, an entry is a killed run's.
    if flock -n "$binfmt_users_fd" && binfmt_entry_present; then
        echo "wine32: removing the binfmt_misc entry $wine32_entry, which no run holds (a run killed outright)" >&2
        binfmt_misc "echo -1 >$wine32_entry" || { exec {mutex}>&-; binfmt_release; return 1; }
    fi
    if i386_native; then
        exec {mutex}>&- {binfmt_users_fd}>&-
        binfmt_users_fd=
        binfmt_release
        return 0
    fi
    flock -s "$binfmt_users_fd"
    binfmt_misc "[ -e $wine32_entry ] || printf '%s' \
        ':$wine32_entry:M::$wine32_magic:$wine32_mask:$emulator:FP' >register" \
        || { exec {mutex}>&-; binfmt_release; return 1; }
    exec {mutex}>&-
}

# binfmt_release: lets go of the entry, and removes it when no other run
# holds it. Safe to call twice, and without binfmt_hold.
binfmt_release() {
    local mutex
    if [ -n "$binfmt_users_fd" ]; then
        binfmt_files
        exec {mutex}>>"$binfmt_lock"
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

# binfmt_state: says what is of our entry, under its lock, so that no run
# is between its look and its change: "absent", "held" (by a run, this
# shell's own included) or "stale" (there, and held by nobody).
binfmt_state() {
    local mutex users
    binfmt_files
    binfmt_entry_present || { echo absent; return 0; }
    [ -f "$binfmt_users" ] || { echo stale; return 0; }
    exec {mutex}>>"$binfmt_lock"
    take_lock "$mutex" "another run's binfmt_misc entry" 5
    if ! binfmt_entry_present; then
        echo absent
    else
        exec {users}>>"$binfmt_users"
        if flock -n "$users"; then echo stale; else echo held; fi
        exec {users}>&-
    fi
    exec {mutex}>&-
}

# binfmt_entry_present: whether our entry is in binfmt_misc.
binfmt_entry_present() { binfmt_misc "[ -e $wine32_entry ]"; }
