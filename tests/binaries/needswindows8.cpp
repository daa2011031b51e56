// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Calls one function that Windows 8 brought, so that the Windows 7 import
// check can be shown to catch it. Never shipped.
#define _WIN32_WINNT 0x0602
#include <windows.h>

int main()
{
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    return int(now.dwLowDateTime & 1);
}
