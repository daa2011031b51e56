#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The build-info record as build-release reads it back: `buildinfo.py
check` passes a folder whose zips and exes match the record and fails one
where any differs or is missing, or whose record lists no zip, or a zip
without its exe; told the zips one processor's build made, it holds them
and their exes alone to a record of both, and fails when one is missing
from the record or differs; `buildinfo.py inputs` names every package that
differs from the record, and only warns; a record lists each Qt's tool
once, or once for each Qt where the two Qts had it at two versions, and a
rebuild of one processor is held to its own Qt's.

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

    def test_one_processor(self):
        # What the record lists | the zips built | what is spoiled in the
        # folder | what check must say is not in the record | what differs.
        exe, x64 = 'orvendel-9.9.9-windows-x64/orvendel.exe', 'orvendel-9.9.9-windows-x64.zip'
        exe32, x86 = 'orvendel-9.9.9-windows-x86/orvendel.exe', 'orvendel-9.9.9-windows-x86.zip'
        cases = [
            (sorted(FILES), [x86], None, [], []),
            (sorted(FILES), [x64], None, [], []),
            (sorted(FILES), [x64, x86], None, [], []),
            (sorted(FILES), [x86], exe32, [], [exe32]),
            (sorted(FILES), [x86], x86, [], [x86]),
            (sorted(FILES), [x86], 'removed ' + exe32, [], [exe32]),
            # The other processor's files, spoiled or gone, are not this build's.
            (sorted(FILES), [x86], 'removed ' + exe, [], []),
            ([x64, exe], [x86], None, [x86, exe32], []),
            ([x64, exe, x86], [x86], None, [exe32], []),
            ([x64, exe, exe32], [x86], None, [x86], []),
        ]
        for listed, built, spoiled, lacking, differing in cases:
            with self.subTest(listed=listed, built=built, spoiled=spoiled):
                record = self.write_record(listed)
                if spoiled:
                    path = os.path.join(self.release, spoiled.replace('removed ', ''))
                    if spoiled.startswith('removed '):
                        os.remove(path)
                    else:
                        with open(path, 'ab') as f:
                            f.write(b'!')
                result = run('check', record, self.release, *built)
                for name, data in FILES.items():
                    with open(os.path.join(self.release, name), 'wb') as f:
                        f.write(data)
                self.assertNotIn('Traceback', result.stderr)
                self.assertEqual(result.returncode, 1 if lacking or differing else 0,
                                 result.stdout + result.stderr)
                compared = set(built) | {buildinfo.exe_of(name) for name in built}
                for name in FILES:
                    self.assertEqual('%s: NOT IN THE RECORD' % name in result.stdout, name in lacking,
                                     result.stdout)
                    self.assertEqual('%s: DIFFERS' % name in result.stdout, name in differing, result.stdout)
                    self.assertEqual('%s: not built here' % name in result.stdout,
                                     name in listed and name not in compared, result.stdout)
                self.assertEqual(result.stdout.count('matches the record'),
                                 len(compared & set(listed)) - len(differing), result.stdout)

    def test_qt_inputs(self):
        # Each Qt's (processor, inputs) | the record's entries.
        gcc, gcc_new = ('g++', '4:12.2.0-3'), ('g++', '4:12.2.0-4')
        common, common_new = ('mingw-w64-common', '10.0.0-3'), ('mingw-w64-common', '10.0.0-4')
        own64, own32 = ('mingw-w64-x86-64-dev', '10.0.0-3'), ('mingw-w64-i686-dev', '10.0.0-3')
        cases = [
            ([('x86_64', [common, own64, gcc]), ('i686', [common, own32, gcc])],
             [common, own64, gcc, own32]),
            ([('x86_64', [common, own64, gcc]), ('i686', [common_new, own32, gcc_new])],
             [common + ('x86_64',), common_new + ('i686',), own64, gcc + ('x86_64',), gcc_new + ('i686',),
              own32]),
            ([('i686', [common, own32, gcc])], [common, own32, gcc]),
        ]
        for per_processor, entries in cases:
            with self.subTest(per_processor=per_processor):
                self.assertEqual(buildinfo.qt_inputs(per_processor), entries)
                record = os.path.join(self.folder.name, 'qts.buildinfo')
                buildinfo.write(record, '9.9.9', 'abc123', 1797480000, [], [], entries, self.release, [])
                with open(record, encoding='utf-8') as f:
                    lines = f.read().splitlines()
                # Every entry once: a package twice names the Qt of each.
                listed = lines[lines.index('Build-Inputs:') + 1:lines.index('Checksums-Sha256:')]
                self.assertEqual(len(listed), len(set(listed)))
                for name, version in [pair for _, pairs in per_processor for pair in pairs]:
                    named = [line for line in listed if line.startswith(' %s (= ' % name)]
                    self.assertTrue(named, lines)
                    if len(named) > 1:
                        self.assertTrue(all(line.endswith(']') for line in named), named)

    def test_inputs_of_one_processor(self):
        # Both Qts with mingw-w64-common, at two versions, and each with its own compiler.
        record = os.path.join(self.folder.name, 'qts.buildinfo')
        buildinfo.write(record, '9.9.9', 'abc123', 1797480000, [], [],
                        [('mingw-w64-common', '10.0.0-3', 'x86_64'), ('mingw-w64-common', '10.0.0-4', 'i686'),
                         ('mingw-w64-x86-64-dev', '10.0.0-3'), ('mingw-w64-i686-dev', '10.0.0-4'),
                         ('cmake', '3.25.1-1')], self.release, [])
        # The processors built | this machine | what the warning must name, and not.
        cases = [
            (['i686'], 'mingw-w64-common 10.0.0-4\nmingw-w64-i686-dev 10.0.0-4\ncmake 3.25.1-1\n', [], []),
            (['x86_64'], 'mingw-w64-common 10.0.0-3\nmingw-w64-x86-64-dev 10.0.0-3\n', [], []),
            (['x86_64'], 'mingw-w64-common 10.0.0-4\n',
             ['mingw-w64-common: 10.0.0-4 here, 10.0.0-3 in the record for the x86_64 Qt'], ['i686']),
            (['x86_64', 'i686'], 'mingw-w64-common 10.0.0-4\n',
             ['mingw-w64-common: 10.0.0-4 here, 10.0.0-3 in the record for the x86_64 Qt'], ['i686 Qt']),
            (['i686'], 'mingw-w64-x86-64-dev 10.0.0-3\n', [], []),
            (['i686'], 'git 1:2.39.5\n', ['git 1:2.39.5 is not in the record'], []),
        ]
        for processors, here, named, unnamed in cases:
            with self.subTest(processors=processors, here=here):
                result = run('inputs', record, *processors, stdin=here)
                self.assertEqual(result.returncode, 0, result.stderr)
                if not named:
                    self.assertIn('every input matches', result.stderr)
                for line in named:
                    self.assertIn('  ' + line + '\n', result.stderr)
                for words in unnamed:
                    self.assertNotIn(words, result.stderr)

    def test_inputs_of_an_older_record(self):
        # Before entries named their Qt, a package of two Qts built at two
        # versions was listed twice: either version is the record's.
        record = os.path.join(self.folder.name, 'older.buildinfo')
        with open(record, 'w', encoding='utf-8') as f:
            f.write('Format: 1.0\nBuild-Inputs:\n g++ (= 4:12.2.0-3)\n g++ (= 4:12.2.0-4)\n'
                    ' cmake (= 3.25.1-1)\nChecksums-Sha256:\n')
        result = run('inputs', record, 'i686', stdin='g++ 4:12.2.0-4\ncmake 3.25.1-1\n')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('  g++: 4:12.2.0-4 here, 4:12.2.0-3 in the record\n', result.stderr)
        self.assertNotIn('cmake', result.stderr)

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
