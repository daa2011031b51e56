#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""A small release folder as build-release lays it out, made by
make-release-zip's and buildinfo.py's own code from the exes given: each
exe in its zip (with a short guide) and beside it, a build-info record
with their checksums, and SHA256SUMS. The signing tests sign it to get a
bundle for other exes than the release's (another version, a changed exe).

Usage: small-release.py OUT_DIR VERSION X64_EXE X86_EXE
"""
import importlib.machinery
import importlib.util
import os
import sys

LIBEXEC = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'packaging', 'windows', 'libexec')
sys.path.insert(0, LIBEXEC)
import buildinfo  # noqa: E402

_loader = importlib.machinery.SourceFileLoader('make_release_zip', os.path.join(LIBEXEC, 'make-release-zip'))
_spec = importlib.util.spec_from_loader('make_release_zip', _loader)
make_release_zip = importlib.util.module_from_spec(_spec)
_loader.exec_module(make_release_zip)

EPOCH = 1765000000


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    out, version = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    names = []
    for processor, exe in zip(make_release_zip.WINDOWS_NAMES, sys.argv[3:]):
        name = make_release_zip.release_name(version, processor)
        with open(exe, 'rb') as f:
            data = f.read()
        os.makedirs(os.path.join(out, name), exist_ok=True)
        with open(os.path.join(out, name, 'orvendel.exe'), 'wb') as f:
            f.write(data)
        members = [('orvendel.exe', data), ('说明.txt', '\ufeff说明\r\n'.encode('utf-8'))]
        with open(os.path.join(out, name + '.zip'), 'wb') as f:
            f.write(make_release_zip.zip_bytes(members, EPOCH))
        names += [name + '.zip', name + '/orvendel.exe']
    record = 'orvendel-%s.buildinfo' % version
    buildinfo.write(os.path.join(out, record), version, 'unknown', EPOCH, [], [], [], out, names)
    make_release_zip.write_sums(out, names + [record])


if __name__ == '__main__':
    main()
