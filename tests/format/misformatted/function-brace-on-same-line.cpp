// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The brace of a function on the line of its name.
int twice(int n) {
    return 2 * n;
}
