#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that a Windows exe starts on Windows 7 SP1 as far as its imports
go: every DLL it imports is one Windows 7 has, and every function it imports
is, by the Windows SDK's API metadata, on Windows 7 or older. Wine cannot show
this: its DLLs export every function whatever version it plays, so an exe
that imports a Windows 8 function passes under Wine and, on Windows 7,
refuses to start ("无法定位程序输入点 ... 于动态链接库 KERNEL32.dll").

Usage: /usr/bin/python3 check-windows7-imports.py EXE PLATFORM_TABLE
(Debian's python3, with python3-pefile, which reads the import tables.)

A function newer than Windows 7 fails the check, with its DLL. A function the
table does not know, or knows without a version (msvcrt.dll's C runtime is
not in the metadata at all), is listed, not failed.

EXE is a 64-bit (PE32+, x86-64) or 32-bit (PE32, i386) exe. A 32-bit exe may
import a function by its stdcall-decorated name (_Function@8, or Function@8
and @Function@8 for fastcall), where the DLL exports it so; mingw-w64's
import libraries name it undecorated, as the DLL exports it, although their
symbols are decorated (_GetSystemTimePreciseAsFileTime@4). The table holds
the names without decoration: a decorated import is looked up without it,
and reported as the exe imports it.
"""
import collections
import re
import sys

try:
    import pefile
except ImportError as missing:
    sys.exit('FAIL: check-windows7-imports.py reads the exe with Debian\'s python3-pefile (%s); '
             'run it with /usr/bin/python3' % missing)

# The processors the exe's COFF header may name: whether the exe is 32-bit.
MACHINES = {0x8664: False, 0x14c: True}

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


def read_exe(exe):
    """EXE read as a PE image, and whether it is a 32-bit one."""
    try:
        image = pefile.PE(exe, fast_load=True)
    except (OSError, pefile.PEFormatError):
        sys.exit('FAIL: %s is not a PE image' % exe)
    machine = image.FILE_HEADER.Machine
    if machine not in MACHINES:
        sys.exit('FAIL: %s is for machine %#x, neither x86-64 nor i386' % (exe, machine))
    return image, MACHINES[machine]


def undecorated(function):
    """FUNCTION's name without stdcall or fastcall decoration."""
    match = re.fullmatch(r'[_@]?([A-Za-z_]\w*)@\d+', function)
    return match.group(1) if match else function


def read_imports(image):
    """{dll: [function, ...]} from the image's import directory; an import
    by ordinal only is named '#ORDINAL'."""
    image.parse_data_directories([pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_IMPORT']])
    imports = collections.OrderedDict()
    for entry in getattr(image, 'DIRECTORY_ENTRY_IMPORT', []):
        functions = imports.setdefault(entry.dll.decode().lower(), [])
        functions += [i.name.decode() if i.name else '#%d' % i.ordinal for i in entry.imports]
    return imports


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: check-windows7-imports.py EXE PLATFORM_TABLE')
    exe, table_path = sys.argv[1:]
    table = read_table(table_path)
    image, decorated = read_exe(exe)
    imports = read_imports(image)
    count = sum(len(functions) for functions in imports.values())
    if count == 0:
        sys.exit('FAIL: the import directory of %s names no function' % exe)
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
