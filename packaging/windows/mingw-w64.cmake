# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiles for 64-bit Windows with Debian's mingw-w64, posix-thread
# flavour (the one the static Qt is built with). Point CMAKE_PREFIX_PATH at
# that Qt:
#   cmake -S . -B build-windows \
#         -DCMAKE_TOOLCHAIN_FILE=packaging/windows/mingw-w64.cmake \
#         -DCMAKE_PREFIX_PATH=<prefix printed by packaging/windows/build-qt>
# (mingw-w64-i686.cmake does the same for 32-bit Windows.)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triplet x86_64-w64-mingw32)
set(wineRun ${CMAKE_CURRENT_LIST_DIR}/../../tests/windows/wine/wine-run)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
