# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Wine scripts: the 64-bit loader and server of Debian's
# wine64, quiet unless WINEDEBUG asks for more.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
if [ ! -x "$wine" ]; then
    echo "Wine is not installed (apt-get install wine64 fonts-wine)" >&2
    exit 1
fi
export WINELOADER=$wine
export WINEDEBUG=${WINEDEBUG:--all}
