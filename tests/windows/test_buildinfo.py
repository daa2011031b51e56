#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The build-info record as build-release reads it back: `buildinfo.py
check` passes a folder whose exe and zips match the record and fails one
where any differs or is missing, or whose record lists no checksum for the
exe or for a zip; `buildinfo.py inputs` names every package that differs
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

FILES = {'orvendel.exe': b'MZ the exe', 'orvendel-9.9.9-windows-x64.zip': b'PK the zip'}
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
            with open(os.path.join(self.release, name), 'wb') as f:
                f.write(data)
        self.record = os.path.join(self.folder.name, 'orvendel-9.9.9.buildinfo')
        buildinfo.write(self.record, '9.9.9', 'abc123', 1797480000, '-static', [], INPUTS,
                        [os.path.join(self.release, name) for name in sorted(FILES)])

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
        buildinfo.write(record, '9.9.9', 'abc123', 1797480000, '-static', [], INPUTS,
                        [os.path.join(self.release, name) for name in names])
        return record

    def test_record_without_checksums(self):
        # What the record lists | what check must say it lacks.
        exe, zip_ = 'orvendel.exe', 'orvendel-9.9.9-windows-x64.zip'
        cases = [
            ([], ['orvendel.exe', 'orvendel-*-windows-*.zip']),
            ([zip_], ['orvendel.exe']),
            ([exe], ['orvendel-*-windows-*.zip']),
        ]
        for listed, lacking in cases:
            with self.subTest(listed=listed):
                result = run('check', self.write_record(listed), self.release)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertNotIn('Traceback', result.stderr)
                for name in ['orvendel.exe', 'orvendel-*-windows-*.zip']:
                    said = '%s: NOT IN THE RECORD' % name in result.stdout
                    self.assertEqual(said, name in lacking, result.stdout)
                self.assertEqual(result.stdout.count('matches the record'), len(listed), result.stdout)

    def test_more_than_one_zip(self):
        other = 'orvendel-9.9.9-windows-arm64.zip'
        with open(os.path.join(self.release, other), 'wb') as f:
            f.write(b'PK another zip')
        record = self.write_record(sorted(FILES) + [other])
        result = run('check', record, self.release)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout.count('matches the record'), len(FILES) + 1, result.stdout)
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
