#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""A small release folder as build-release lays it out, made by
make-release-zip's and buildinfo.py's own code from the exes given: each
exe in its zip (with a short guide) and beside it, a build-info record
with their checksums, and SHA256SUMS. The signing tests sign it to get a
bundle for other exes than the release's (another version, a changed exe).
--changed changes a byte of each exe and makes its PE checksum right
again, as a build of other code would have it (osslsigncode keeps a right
checksum through signing and back, and puts a wrong one right).

Usage: small-release.py [--changed] OUT_DIR VERSION X64_EXE X86_EXE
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


def changed(data):
    """data with a byte past the headers changed and its PE checksum
    (16-bit sums with carry, the field itself left out, plus the length)
    made right."""
    data = bytearray(data)
    data[4096] ^= 1
    field = int.from_bytes(data[0x3c:0x40], 'little') + 24 + 64
    padded = bytes(data) + b'\0' * (len(data) % 2)
    total = 0
    for i in range(0, len(padded), 2):
        if i not in (field, field + 2):
            total += padded[i] | padded[i + 1] << 8
            total = (total & 0xffff) + (total >> 16)
    total = (total & 0xffff) + (total >> 16)
    data[field:field + 4] = ((total + len(data)) & 0xffffffff).to_bytes(4, 'little')
    return bytes(data)


def main():
    change = sys.argv[1:2] == ['--changed']
    if change:
        del sys.argv[1]
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    out, version = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    names = []
    for processor, exe in zip(make_release_zip.WINDOWS_NAMES, sys.argv[3:]):
        name = make_release_zip.release_name(version, processor)
        with open(exe, 'rb') as f:
            data = f.read()
        if change:
            data = changed(data)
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
