// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A broken line ending with its operator instead of starting with it.
int sum(int first, int second, int third)
{
    return first + second +
           third;
}
