#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that a Windows exe starts on Windows 7 SP1 as far as its imports
go: every DLL it imports is one Windows 7 has, and every function it imports
is, by the Windows SDK's API metadata, on Windows 7 or older. Wine cannot show
this: its DLLs export every function whatever version it plays, so an exe
that imports a Windows 8 function passes under Wine and, on Windows 7,
refuses to start ("无法定位程序输入点 ... 于动态链接库 KERNEL32.dll").

Usage: check-windows7-imports.py EXE PLATFORM_TABLE

A function newer than Windows 7 fails the check, with its DLL. A function the
table does not know, or knows without a version (msvcrt.dll's C runtime is
not in the metadata at all), is listed, not failed.

EXE is a 64-bit (PE32+, x86-64) or 32-bit (PE32, i386) exe, read with the
objdump of mingw-w64 for the machine its header names. A 32-bit exe may
import a function by its stdcall-decorated name (_Function@8, or Function@8
and @Function@8 for fastcall), where the DLL exports it so; mingw-w64's
import libraries name it undecorated, as the DLL exports it, although their
symbols are decorated (_GetSystemTimePreciseAsFileTime@4). The table holds
the names without decoration: a decorated import is looked up without it,
and reported as the exe imports it.
"""
import collections
import re
import struct
import subprocess
import sys

OBJDUMP = {0x8664: 'x86_64-w64-mingw32-objdump', 0x14c: 'i686-w64-mingw32-objdump'}

# The Windows DLLs the project's exes may import: each is part of Windows 7
# SP1 (and of every later Windows). A DLL not named here fails the check.
WINDOWS7_DLLS = {
    'advapi32.dll', 'comdlg32.dll', 'dwmapi.dll', 'gdi32.dll', 'imm32.dll',
    'kernel32.dll', 'msvcrt.dll', 'netapi32.dll', 'ole32.dll', 'oleaut32.dll',
    'shell32.dll', 'user32.dll', 'userenv.dll', 'uxtheme.dll', 'version.dll',
    'winmm.dll', 'ws2_32.dll', 'wtsapi32.dll',
}

WINDOWS7 = (6, 1)
NAMES = {(5, 0): 'Windows 2000', (5, 1): 'Windows XP', (5, 2): 'Windows Server 2003',
         (6, 0): 'Windows Vista', (6, 1): 'Windows 7', (6, 2): 'Windows 8',
         (6, 3): 'Windows 8.1', (10, 0): 'Windows 10'}
SERVERS = {'2000': (5, 0), '2003': (5, 2), '2008': (6, 0), '2012': (6, 2), '2016': (10, 0)}
# The metadata says 8.1 for Winsock, where the documentation says "Windows
# 8.1, Windows Vista": 8.1 for Store apps, Vista for desktop programs.
WINSOCK = {'ws2_32.dll', 'mswsock.dll'}


def windows_version(platform, dll):
    """The metadata's Platform as (major, minor), or None if it is not stated."""
    match = re.fullmatch(r'windows(\d+)\.(\d+)(?:\.\d+)?', platform)
    if match:
        version = (int(match.group(1)), int(match.group(2)))
        if version == (8, 0):
            version = (6, 2)
        elif version == (8, 1):
            version = (6, 0) if dll in WINSOCK else (6, 3)
        return version
    match = re.fullmatch(r'windowsServer(\d{4})', platform)
    return SERVERS.get(match.group(1)) if match else None


def read_table(path):
    table = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            dll, function, platform = line.rstrip('\n').split('\t')
            table[(dll.lower(), function)] = platform
    return table


def objdump_for(exe):
    """The objdump for the machine EXE's COFF header names, and whether
    EXE is a 32-bit one."""
    with open(exe, 'rb') as f:
        data = f.read(0x400)
    header = struct.unpack_from('<I', data, 0x3c)[0] if len(data) >= 0x40 else 0
    if data[:2] != b'MZ' or data[header:header + 4] != b'PE\0\0':
        sys.exit('FAIL: %s is not a PE image' % exe)
    machine = struct.unpack_from('<H', data, header + 4)[0]
    if machine not in OBJDUMP:
        sys.exit('FAIL: %s is for machine %#x, neither x86-64 nor i386' % (exe, machine))
    return OBJDUMP[machine], machine == 0x14c


def undecorated(function):
    """FUNCTION's name without stdcall or fastcall decoration."""
    match = re.fullmatch(r'[_@]?([A-Za-z_]\w*)@\d+', function)
    return match.group(1) if match else function


def read_imports(exe, objdump):
    """{dll: [function, ...]} from objdump's import tables; an import by
    ordinal only is named '#ORDINAL'."""
    dump = subprocess.run([objdump, '-p', exe], check=True,
                          capture_output=True, text=True).stdout
    imports = collections.OrderedDict()
    dll = None
    for line in dump.splitlines():
        match = re.match(r'\tDLL Name: (\S+)$', line)
        if match:
            dll = match.group(1).lower()
            imports.setdefault(dll, [])
        elif not line.startswith('\t'):
            dll = None  # past this DLL's table
        elif dll:
            # "\tVMA\t  HINT  NAME", or "\tVMA\t  ORDINAL" for an import by ordinal.
            match = re.match(r'\t[0-9a-f]+\t\s*(\d+)(?:\s+(\S+))?\s*$', line)
            if match:
                imports[dll].append(match.group(2) or '#' + match.group(1))
    return imports


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: check-windows7-imports.py EXE PLATFORM_TABLE')
    exe, table_path = sys.argv[1:]
    table = read_table(table_path)
    objdump, decorated = objdump_for(exe)
    imports = read_imports(exe, objdump)
    count = sum(len(functions) for functions in imports.values())
    if count == 0:
        sys.exit('FAIL: objdump found no imported function in %s' % exe)
    print('%s imports %d functions from %d DLLs' % (exe, count, len(imports)))

    failures, unknown = [], collections.defaultdict(list)
    for dll, functions in imports.items():
        if dll not in WINDOWS7_DLLS:
            failures.append('%s is not a DLL of Windows 7' % dll)
            continue
        for function in functions:
            platform = table.get((dll, undecorated(function) if decorated else function))
            version = windows_version(platform, dll) if platform else None
            if version is None:
                unknown[dll].append(function)
            elif version > WINDOWS7:
                failures.append('%s %s needs %s' % (dll, function,
                                                   NAMES.get(version, 'Windows %d.%d' % version)))
    for dll, functions in unknown.items():
        print('not in the table, so not checked: %s: %d of %d functions: %s'
              % (dll, len(functions), len(imports[dll]), ' '.join(sorted(functions))))
    for failure in failures:
        print('FAIL: ' + failure)
    if failures:
        sys.exit(1)
    print('PASS: every imported DLL and every known function is on Windows 7')


if __name__ == '__main__':
    main()
