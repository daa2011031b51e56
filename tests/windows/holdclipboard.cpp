// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Holds the Windows clipboard open, as a misbehaving program would, so that
// nobody else can write to it. Prints "held" once it has it, and lets go when
// a line arrives on standard input or the input closes.
#include <windows.h>

#include <cstdio>

int main()
{
    if (!OpenClipboard(nullptr)) {
        std::fprintf(stderr, "OpenClipboard failed: %lu\n", GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    std::getchar();
    CloseClipboard();
    std::puts("released");
    std::fflush(stdout);
    return 0;
}
