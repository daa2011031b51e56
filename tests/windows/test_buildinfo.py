#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The build-info record as build-release reads it back: `buildinfo.py
check` passes a folder whose exe and zip match the record and fails one
where either differs or is missing; `buildinfo.py inputs` names every
package that differs from the record, and only warns.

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
