#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Windows release's build-info record, in the spirit of Debian's
.buildinfo files: what was built (version, commit, SOURCE_DATE_EPOCH), with
what (the version of every Debian package in build-inputs, each Qt's
configure line and our patches to Qt) and what came out (the SHA-256 of
each zip and of the exe beside it).

Usage:
  buildinfo.py inputs RECORD [PROCESSOR...]
      reads this machine's "NAME VERSION" lines on standard input and says
      which differ from the record (from its entries for the Qts of those
      processors, and from those of every processor if none is named);
      only warns (exit 0)
  buildinfo.py check RECORD DIR [ZIP...]
      compares the zips and exes in DIR with the record's checksums;
      exit 1 if they differ, if the record lists no zip
      (orvendel-*-windows-*.zip), or a zip without its exe (for
      NAME.zip, NAME/orvendel.exe). With ZIPs (those one run built, by
      their names in DIR), only those zips and their exes are compared,
      and each must be in the record; the rest of the record is left
      unchecked.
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
    NAME" lines; inputs: (name, version) pairs, or (name, version,
    processor) for an input of one processor's Qt alone (see
    qt_inputs); files: the paths in directory whose checksums it lists, by
    those paths."""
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
    for entry in inputs:
        name, version = entry[:2]
        processor = entry[2] if len(entry) > 2 else None
        lines.append(' %s (= %s)%s' % (name, version, ' [%s]' % processor if processor else ''))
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


def qt_inputs(per_processor):
    """The Build-Inputs entries of the Qts, from (processor, [(name,
    version)...]) for each Qt: one entry (name, version) for a package that
    every Qt listing it was built with at one version; where two Qts, built
    at different times, had it at different versions, an entry (name,
    version, processor) for each, so that a rebuild of one processor is
    held to its own Qt's."""
    versions = {}
    for processor, pairs in per_processor:
        for name, version in pairs:
            versions.setdefault(name, []).append((processor, version))
    entries = []
    for name, seen in versions.items():
        if len({version for _, version in seen}) == 1:
            entries.append((name, seen[0][1]))
        else:
            entries += [(name, version, processor) for processor, version in seen]
    return entries


def recorded_inputs(fields):
    """{name: [(version, processor or None)...]} of the record's
    Build-Inputs. (A record made before entries named their processor may
    list a package twice, at two versions: both are kept.)"""
    inputs = {}
    for line in fields.get('Build-Inputs', []):
        name, _, rest = line.partition(' (= ')
        version, _, processor = rest.partition(')')
        processor = processor.strip().strip('[]') or None
        inputs.setdefault(name, []).append((version, processor))
    return inputs


def compare_inputs(record, current_lines, processors=()):
    recorded = recorded_inputs(read(record))
    current = dict(line.split(' ', 1) for line in current_lines if line.strip())
    differences = []
    for name, version in current.items():
        entries = [(other, processor) for other, processor in recorded.get(name, [])
                   if not processors or processor is None or processor in processors]
        if not entries:
            differences.append('%s %s is not in the record' % (name, version))
        for other, processor in entries:
            if other != version:
                differences.append('%s: %s here, %s in the record%s' % (
                    name, version, other, ' for the %s Qt' % processor if processor else ''))
    if differences:
        print('build-release: warning: this machine differs from %s, so the exe and the zip '
              'may not match it:' % os.path.basename(record), file=sys.stderr)
        for line in differences:
            print('  ' + line, file=sys.stderr)
    else:
        print('build-release: every input matches %s' % os.path.basename(record), file=sys.stderr)


# What a record must list: at least one zip, and the exe beside each (every
# file it lists is checked, or every file of the zips built).
ZIPS = 'orvendel-*-windows-*.zip'
EXE = 'orvendel.exe'


def exe_of(zip_name):
    """NAME/orvendel.exe, the exe beside NAME.zip."""
    return zip_name[:-len('.zip')] + '/' + EXE


def check(record, directory, built=None):
    """Whether the files in directory match the record: every file it
    lists, or with built (the zips one run built) those zips and their
    exes, each of which the record must list."""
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
    if built is None:
        zips = fnmatch.filter(recorded, ZIPS)
        compared = set(recorded)
    else:
        zips = list(built)
        compared = set(zips) | {exe_of(name) for name in zips}
    if not zips:
        print('%s: NOT IN THE RECORD (it lists no checksum for a zip)' % ZIPS
              if built is None else 'no zip was built to compare with the record')
        ok = False
    for name in zips:
        if name not in recorded:
            print('%s: NOT IN THE RECORD (it lists no checksum for it)' % name)
            ok = False
        if exe_of(name) not in recorded:
            print('%s: NOT IN THE RECORD (it lists no checksum for the exe of %s)' % (exe_of(name), name))
            ok = False
    for name in sorted(set(recorded) - compared):
        print('%s: not built here, so not compared' % name)
    for name, digest in sorted(recorded.items()):
        if name not in compared:
            continue
        path = os.path.join(directory, name)
        here = sha256(path) if os.path.isfile(path) else 'missing'
        same = here == digest
        ok = ok and same
        print('%s: %s (%s, the record says %s)' % (name, 'matches the record' if same else 'DIFFERS',
                                                  here, digest))
    return ok


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == 'inputs':
        compare_inputs(sys.argv[2], sys.stdin.read().splitlines(), sys.argv[3:])
    elif len(sys.argv) >= 4 and sys.argv[1] == 'check':
        built = sys.argv[4:] if len(sys.argv) > 4 else None
        sys.exit(0 if check(sys.argv[2], sys.argv[3], built) else 1)
    elif len(sys.argv) == 4 and sys.argv[1] == 'field':
        print(read(sys.argv[2])[sys.argv[3]])
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
