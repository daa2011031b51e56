# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# What the two Windows toolchain files share (mingw-w64.cmake for 64-bit,
# mingw-w64-i686.cmake for 32-bit Windows); each sets the processor, the
# compilers' triplet and the Wine its test programs run under, then
# includes this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Qt's package lives outside the mingw root, in the cache build-qt fills.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# One self-contained exe: libgcc, libstdc++ and winpthread are linked in,
# so the exe needs no DLL beyond Windows' own C runtime (msvcrt.dll). No link
# time in its header, so that the same source gives the same exe whenever it
# is built. The static Qt is compiled with a section per function and datum,
# so the linker drops the data the program never reaches (about 100 KB); it
# keeps every function that has unwind data, because its script keeps every
# .pdata (see build-qt).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp -Wl,--gc-sections")
# Resources without their files' modification times (rcc's format 1), which
# a fresh checkout sets to the moment of checkout.
set(CMAKE_AUTORCC_OPTIONS --format-version 1)
# Release builds are stripped: symbols are a third of an unstripped exe.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT "-s")

# Test programs run under Wine: the processor's file names which.
set(CMAKE_CROSSCOMPILING_EMULATOR ${wineRun})
