# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests that run what a user runs: a user made for the test
# as Debian's useradd makes users (subordinate ids included), and removed
# with everything they made. The user carries the test's comment, so that
# only a user a test made (a killed run's, say) is ever removed: never a
# real one of the same name.
# The sourcing script sets user and made_by_test first, calls remove_user
# before make_user (which sets home) and again at its exit.

# remove_user: removes $user if a test made it; fails, saying so, when a
# user of that name is not one a test made, or will not go.
remove_user() {
    id "$user" >/dev/null 2>&1 || return 0
    [ "$(getent passwd "$user" | cut -d: -f5)" = "$made_by_test" ] \
        || { echo "FAIL: a user $user exists that this test did not make; leaving it" >&2; return 1; }
    pkill -KILL -u "$user" 2>/dev/null || true
    userdel -r "$user" 2>/dev/null || true
    ! id "$user" >/dev/null 2>&1 || { echo "could not remove the user $user" >&2; return 1; }
}

make_user() {
    useradd -m -c "$made_by_test" -s /bin/bash "$user"
    home=$(getent passwd "$user" | cut -d: -f6)
}
