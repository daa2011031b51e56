# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Holds the files of the tree to what .editorconfig says of each, as
Debian's EditorConfig library reads it: UTF-8, no CR anywhere, a final
newline, no blank at a line's end, no tab in a line's indentation, wherever
the file's properties ask for that. Indentation width is left to
clang-format for C++ and to review elsewhere. Binary files (with a NUL byte)
are skipped.

Usage: check-editorconfig.py SOURCE_DIR        the files git tracks or would
                                               (not the ignored ones)
       check-editorconfig.py --self-test SOURCE_DIR
           each kind of fault, written into a scratch tree that has the
           project's .editorconfig, must be found, and the clean files and
           the exemptions must pass
"""
import os
import shutil
import subprocess
import sys
import tempfile

import editorconfig


def faults(path, properties):
    """What in the file at path breaks its EditorConfig properties."""
    data = open(path, 'rb').read()
    if b'\0' in data:
        return []
    found = []
    if properties.get('charset') == 'utf-8':
        if data.startswith(b'\xef\xbb\xbf'):
            found.append('starts with a byte order mark (charset = utf-8 has none)')
        try:
            data.decode('utf-8')
        except UnicodeDecodeError as error:
            found.append(f'is not UTF-8 (byte {error.start})')
    if properties.get('end_of_line') == 'lf' and b'\r' in data:
        line = data[:data.index(b'\r')].count(b'\n') + 1
        found.append(f'line {line}: a CR (end_of_line = lf)')
    if properties.get('insert_final_newline') == 'true' and data and not data.endswith(b'\n'):
        found.append('no newline at the end')
    trailing, tabbed = [], []
    for number, line in enumerate(data.split(b'\n'), 1):
        if properties.get('trim_trailing_whitespace') == 'true' and line.rstrip(b'\r') != line.rstrip():
            trailing.append(number)
        indentation = line[:len(line) - len(line.lstrip(b' \t'))]
        if properties.get('indent_style') == 'space' and b'\t' in indentation:
            tabbed.append(number)
    for lines, fault in ((trailing, 'blank at the end'),
                         (tabbed, 'tab in the indentation (indent_style = space)')):
        if lines:
            more = f' (and {len(lines) - 1} more lines)' if len(lines) > 1 else ''
            found.append(f'line {lines[0]}: {fault}{more}')
    return found


def tree_files(source_dir):
    listed = subprocess.run(['git', '-C', source_dir, 'ls-files', '-z', '--cached', '--others',
                             '--exclude-standard'], check=True, capture_output=True).stdout
    names = sorted(set(name for name in listed.decode('utf-8').split('\0') if name))
    return [name for name in names if os.path.isfile(os.path.join(source_dir, name))]


def check(source_dir, names):
    """Prints each fault; returns the names of the files that have any."""
    bad = []
    for name in names:
        path = os.path.abspath(os.path.join(source_dir, name))
        for fault in faults(path, editorconfig.get_properties(path)):
            print(f'{name}: {fault}')
            if name not in bad:
                bad.append(name)
    return bad


# name in the scratch tree, contents, whether the check must find a fault
SELF_TEST = [
    ('src/clean.cpp', b'int main()\n{\n    return 0;\n}\n', False),
    ('src/crlf.cpp', b'int main()\r\n{\r\n    return 0;\r\n}\r\n', True),
    ('scripts/one-cr', b'#!/bin/sh\necho one\r\n', True),
    ('src/no-final-newline.cpp', b'int x;', True),
    ('CMakeLists.txt', b'project(X)   \n', True),
    ('run', b'#!/bin/sh\nif true; then\n\techo tab\nfi\n', True),
    ('README.md', b'\xef\xbb\xbf# Title\n', True),
    ('docs/latin1.md', 'café\n'.encode('latin-1'), True),
    ('docs/clean.md', '# 毕业设计\n\n- an item\n  that goes on\n'.encode('utf-8'), False),
    # A tab inside a line is no indentation.
    ('tests/tabbed.py', b'x = 1\t# note\n', False),
    ('tests/table.tsv', b'name\tfrom\tto\nCreateFileW\t5.1\t\n', False),
    ('src/icons/binary.png', b'\x89PNG\r\n\x1a\n\0\0\0\rIHDR', False),
    # Exempt: compared byte for byte, or kept as published.
    ('tests/e2e/expected/page.html', b'<p>\tno newline</p>', False),
    ('third_party/lib/lib.css', b'a{}\t \n\tb{}', False),
]


def self_test(source_dir):
    scratch = tempfile.mkdtemp()
    try:
        shutil.copy(os.path.join(source_dir, '.editorconfig'), scratch)
        for name, contents, _ in SELF_TEST:
            os.makedirs(os.path.dirname(os.path.join(scratch, name)), exist_ok=True)
            open(os.path.join(scratch, name), 'wb').write(contents)
        failures = []
        for name, _, must_fail in SELF_TEST:
            failed = bool(check(scratch, [name]))
            if failed != must_fail:
                failures.append(f'{name}: the check {"passed" if must_fail else "failed"} it')
    finally:
        shutil.rmtree(scratch)
    for failure in failures:
        print('FAIL: ' + failure)
    if failures:
        sys.exit(1)
    print('each fault found; clean and exempt files pass')


def main():
    if sys.argv[1] == '--self-test':
        self_test(sys.argv[2])
        return
    source_dir = sys.argv[1]
    names = tree_files(source_dir)
    if not names:
        sys.exit(f'FAIL: no files found in {source_dir}')
    bad = check(source_dir, names)
    if bad:
        sys.exit(f'FAIL: {len(bad)} of {len(names)} files break .editorconfig')
    print(f'{len(names)} files as .editorconfig says')


if __name__ == '__main__':
    main()
