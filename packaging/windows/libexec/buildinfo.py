#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Windows release's build-info record, in the spirit of Debian's
.buildinfo files: what was built (version, commit, SOURCE_DATE_EPOCH), with
what (the version of every Debian package in build-inputs, each Qt's
configure line and our patches to Qt) and what came out (the SHA-256 of
each zip and of the exe beside it).

Usage:
  buildinfo.py inputs RECORD
      reads this machine's "NAME VERSION" lines on standard input and says
      which differ from the record; only warns (exit 0)
  buildinfo.py check RECORD DIR
      compares the zips and exes in DIR with the record's checksums;
      exit 1 if they differ, if the record lists no zip
      (orvendel-*-windows-*.zip), or a zip without its exe (for
      NAME.zip, NAME/orvendel.exe)
  buildinfo.py field RECORD NAME
      prints one field of the record

make-release-zip writes the record with write().
"""
import fnmatch
import hashlib
import os
import sys

FORMAT = '1.0'


def sha256(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def write(path, version, commit, epoch, configures, patches, inputs, directory, files):
    """configures: a Qt's "PROCESSOR: CONFIGURE LINE" each; patches: "SHA256
    NAME" lines; inputs: (name, version) pairs; files: the paths in
    directory whose checksums it lists, by those paths."""
    origin = 'unknown'
    if os.path.exists('/etc/os-release'):
        with open('/etc/os-release', encoding='utf-8') as f:
            fields = dict(line.rstrip('\n').split('=', 1) for line in f if '=' in line)
        origin = fields.get('PRETTY_NAME', origin).strip('"')
    lines = ['Format: ' + FORMAT,
             'Source: orvendel',
             'Version: ' + version,
             'Commit: ' + commit,
             'Source-Date-Epoch: %d' % epoch,
             'Build-Origin: ' + origin,
             'Qt-Configure:']
    lines += [' ' + line for line in configures]
    lines.append('Qt-Patches:')
    lines += [' ' + ' '.join(line.split()) for line in patches]
    lines.append('Build-Inputs:')
    lines += [' %s (= %s)' % pair for pair in inputs]
    lines.append('Checksums-Sha256:')
    for name in files:
        full = os.path.join(directory, name)
        lines.append(' %s %d %s' % (sha256(full), os.path.getsize(full), name))
    with open(path, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')


def read(path):
    """The record's fields; a multi-line field is the list of its lines."""
    fields, name = {}, None
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if line.startswith(' ') and name:
                fields[name].append(line.strip())
            elif ':' in line:
                name, value = line.split(':', 1)
                fields[name] = value.strip() or []
    return fields


def recorded_inputs(fields):
    """{name: version} of the record's Build-Inputs."""
    inputs = {}
    for line in fields.get('Build-Inputs', []):
        name, _, version = line.partition(' (= ')
        inputs[name] = version.rstrip(')')
    return inputs


def compare_inputs(record, current_lines):
    recorded = recorded_inputs(read(record))
    current = dict(line.split(' ', 1) for line in current_lines if line.strip())
    differences = []
    for name, version in current.items():
        if name not in recorded:
            differences.append('%s %s is not in the record' % (name, version))
        elif recorded[name] != version:
            differences.append('%s: %s here, %s in the record' % (name, version, recorded[name]))
    if differences:
        print('build-release: warning: this machine differs from %s, so the exe and the zip '
              'may not match it:' % os.path.basename(record), file=sys.stderr)
        for line in differences:
            print('  ' + line, file=sys.stderr)
    else:
        print('build-release: every input matches %s' % os.path.basename(record), file=sys.stderr)


# What a record must list: at least one zip, and the exe beside each (every
# file it lists is checked).
ZIPS = 'orvendel-*-windows-*.zip'
EXE = 'orvendel.exe'


def check(record, directory):
    recorded = {}
    ok = True
    for line in read(record).get('Checksums-Sha256', []):
        parts = line.split(' ', 2)
        if len(parts) != 3:
            print('unreadable checksum line in the record: %s' % line)
            ok = False
            continue
        digest, _, name = parts
        recorded[name] = digest
    zips = fnmatch.filter(recorded, ZIPS)
    if not zips:
        print('%s: NOT IN THE RECORD (it lists no checksum for a zip)' % ZIPS)
        ok = False
    for name in zips:
        exe = name[:-len('.zip')] + '/' + EXE
        if exe not in recorded:
            print('%s: NOT IN THE RECORD (it lists no checksum for the exe of %s)' % (exe, name))
            ok = False
    for name, digest in sorted(recorded.items()):
        path = os.path.join(directory, name)
        built = sha256(path) if os.path.isfile(path) else 'missing'
        same = built == digest
        ok = ok and same
        print('%s: %s (%s, the record says %s)' % (name, 'matches the record' if same else 'DIFFERS',
                                                  built, digest))
    return ok


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == 'inputs':
        compare_inputs(sys.argv[2], sys.stdin.read().splitlines())
    elif len(sys.argv) == 4 and sys.argv[1] == 'check':
        sys.exit(0 if check(sys.argv[2], sys.argv[3]) else 1)
    elif len(sys.argv) == 4 and sys.argv[1] == 'field':
        print(read(sys.argv[2])[sys.argv[3]])
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
