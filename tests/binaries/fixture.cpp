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

// A structure passed by value: 64-bit Windows passes the address of a copy
// in the caller's frame, which GCC takes without a canary.
struct Span
{
    const char *data;
    long long size;
};
__attribute__((noipa)) static long long spanSize(Span span)
{
    return span.size + span.data[0];
}
__attribute__((noinline)) static long long passSpan(const char *name)
{
    return spanSize(Span{name, 2});
}

#if defined(FIXTURE_STRAY_CANARY_CALL) && (defined(__x86_64__) || (defined(_WIN32) && defined(__i386__)))
// A call to the canary's failure handler in no function: no unwind data
// covers it, it guards nothing, and must not count as a canary. (32-bit
// Windows names C symbols with a leading underscore.)
asm(".text\n"
    "strayCanaryCall:\n"
#if defined(_WIN32) && defined(__i386__)
    "    call ___stack_chk_fail\n"
#elif defined(_WIN32)
    "    call __stack_chk_fail\n"
#else
    "    call __stack_chk_fail@PLT\n"
#endif
);
#endif

int main(int argc, char **argv)
{
    return copyName(argv[0]) + bigFrame(argc) + int(passSpan(argv[0]));
}
