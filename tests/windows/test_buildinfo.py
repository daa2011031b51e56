#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The build-info record as build-release reads it back: `buildinfo.py
check` passes a folder whose zips and exes match the record and fails one
where any differs or is missing, or whose record lists no zip, or a zip
without its exe; `buildinfo.py inputs` names every package that differs
from the record, and only warns.

Usage: test_buildinfo.py SOURCE_DIR"""
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.getcwd()
LIBEXEC = os.path.join(SOURCE_DIR, 'packaging', 'windows', 'libexec')
SCRIPT = os.path.join(LIBEXEC, 'buildinfo.py')
sys.path.insert(0, LIBEXEC)
import buildinfo  # noqa: E402

FILES = {'orvendel-9.9.9-windows-x64/orvendel.exe': b'MZ the exe',
         'orvendel-9.9.9-windows-x64.zip': b'PK the zip',
         'orvendel-9.9.9-windows-x86/orvendel.exe': b'MZ the 32-bit exe',
         'orvendel-9.9.9-windows-x86.zip': b'PK the 32-bit zip'}
INPUTS = [('zlib1g', '1:1.2.13.dfsg-1'), ('cmake', '3.25.1-1')]


def run(*arguments, stdin=''):
    return subprocess.run([sys.executable, SCRIPT] + list(arguments), input=stdin,
                          capture_output=True, text=True)


class RecordTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.release = os.path.join(self.folder.name, 'release')
        os.mkdir(self.release)
        for name, data in FILES.items():
            os.makedirs(os.path.dirname(os.path.join(self.release, name)), exist_ok=True)
            with open(os.path.join(self.release, name), 'wb') as f:
                f.write(data)
        self.record = self.write_record(sorted(FILES))

    def test_check(self):
        result = run('check', self.record, self.release)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout.count('matches the record'), len(FILES), result.stdout)
        for name in sorted(FILES):
            for spoil in ('changed', 'missing'):
                with self.subTest(name=name, spoil=spoil):
                    path = os.path.join(self.release, name)
                    if spoil == 'changed':
                        with open(path, 'ab') as f:
                            f.write(b'!')
                    else:
                        os.remove(path)
                    result = run('check', self.record, self.release)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertIn('%s: DIFFERS (%s' % (name, 'missing' if spoil == 'missing' else ''),
                                  result.stdout)
                    self.assertNotIn('Traceback', result.stderr)
                    with open(path, 'wb') as f:
                        f.write(FILES[name])

    def write_record(self, names):
        """A record listing the checksums of names (in self.release) only."""
        record = os.path.join(self.folder.name, 'listing.buildinfo')
        buildinfo.write(record, '9.9.9', 'abc123', 1797480000, ['x86_64: -static'], [], INPUTS,
                        self.release, names)
        return record

    def test_record_without_checksums(self):
        # What the record lists | what check must say it lacks.
        exe, zip_ = 'orvendel-9.9.9-windows-x64/orvendel.exe', 'orvendel-9.9.9-windows-x64.zip'
        exe32, zip32 = 'orvendel-9.9.9-windows-x86/orvendel.exe', 'orvendel-9.9.9-windows-x86.zip'
        any_zip = 'orvendel-*-windows-*.zip'
        cases = [
            ([], [any_zip]),
            ([zip_], [exe]),
            ([exe], [any_zip]),
            ([exe, zip_, zip32], [exe32]),
            ([exe, zip_, exe32], []),  # one zip with its exe will do
        ]
        for listed, lacking in cases:
            with self.subTest(listed=listed):
                result = run('check', self.write_record(listed), self.release)
                self.assertEqual(result.returncode, 1 if lacking else 0, result.stdout + result.stderr)
                self.assertNotIn('Traceback', result.stderr)
                for name in [exe, exe32, any_zip]:
                    said = '%s: NOT IN THE RECORD' % name in result.stdout
                    self.assertEqual(said, name in lacking, result.stdout)
                self.assertEqual(result.stdout.count('matches the record'), len(listed), result.stdout)

    def test_a_third_zip(self):
        other, other_exe = 'orvendel-9.9.9-windows-arm64.zip', 'orvendel-9.9.9-windows-arm64/orvendel.exe'
        os.mkdir(os.path.join(self.release, os.path.dirname(other_exe)))
        for name in (other, other_exe):
            with open(os.path.join(self.release, name), 'wb') as f:
                f.write(b'another ' + name.encode())
        record = self.write_record(sorted(FILES) + [other, other_exe])
        result = run('check', record, self.release)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout.count('matches the record'), len(FILES) + 2, result.stdout)
        with open(os.path.join(self.release, other), 'ab') as f:
            f.write(b'!')
        result = run('check', record, self.release)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(other + ': DIFFERS', result.stdout)

    def test_inputs(self):
        same = run('inputs', self.record, stdin='zlib1g 1:1.2.13.dfsg-1\ncmake 3.25.1-1\n')
        self.assertEqual(same.returncode, 0)
        self.assertIn('every input matches', same.stderr)
        newer = run('inputs', self.record, stdin='zlib1g 1:1.2.13.dfsg-1+deb12u1\ncmake 3.25.1-1\ngit 1:2.39.5\n')
        self.assertEqual(newer.returncode, 0, 'a package that differs is a warning, not a refusal')
        self.assertIn('zlib1g: 1:1.2.13.dfsg-1+deb12u1 here, 1:1.2.13.dfsg-1 in the record', newer.stderr)
        self.assertIn('git 1:2.39.5 is not in the record', newer.stderr)
        self.assertNotIn('cmake', newer.stderr)


if __name__ == '__main__':
    unittest.main()
