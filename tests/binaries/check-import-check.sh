#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows 7 import check must fail an exe that imports a Windows 8
# function, and name the function, as the exe imports it, and its DLL.
# Usage: check-import-check.sh CHECK EXE PLATFORM_TABLE [IMPORTED_NAME]
# (IMPORTED_NAME: GetSystemTimePreciseAsFileTime unless given.)
set -uo pipefail
function=${4:-GetSystemTimePreciseAsFileTime}
output=$(/usr/bin/python3 "$1" "$2" "$3")
status=$?
echo "$output"
[ $status -eq 1 ] || { echo "FAIL: the check exited with $status, not 1"; exit 1; }
grep -qxF "FAIL: kernel32.dll $function needs Windows 8" <<<"$output" \
    || { echo "FAIL: the check did not name $function in kernel32.dll"; exit 1; }
echo "PASS: the check stops an exe that needs Windows 8"
