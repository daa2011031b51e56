// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A tiny program with something for each hardening flag to act on, built
// once fully hardened and once without each flag, for the security check
// to be shown right on. Never run, never shipped.
#include <cstring>

// An array on the stack: a canary guards it, and the copy into it is
// fortified (its size is known, the source's length is not).
__attribute__((noinline)) static int copyName(const char *name)
{
    char buffer[32];
    std::strcpy(buffer, name);
    return int(std::strlen(buffer));
}

// A frame larger than a page: stack-clash protection probes it page by page.
__attribute__((noinline)) static int bigFrame(int seed)
{
    volatile char pages[65536];
    pages[seed & 0xffff] = char(seed);
    return pages[(seed * 7) & 0xffff];
}

int main(int argc, char **argv)
{
    return copyName(argv[0]) + bigFrame(argc);
}
