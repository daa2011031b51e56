# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiles for 32-bit Windows (i686), which every x86 Windows 7 or
# later runs, 64-bit ones too, as do Windows 10 and 11 on ARM (not Windows
# RT), with Debian's mingw-w64, posix-thread flavour, against the i686
# static Qt that packaging/windows/build-qt makes.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triplet i686-w64-mingw32)
# 32-bit programs run under the 32-bit Wine, emulated here.
set(wineRun ${CMAKE_CURRENT_LIST_DIR}/../../tests/windows/wine32/wine32-run)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
