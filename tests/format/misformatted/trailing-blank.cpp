// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A blank at the end of a line.
int twice(int n)
{
    return 2 * n; 
}
