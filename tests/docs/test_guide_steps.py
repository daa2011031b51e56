#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The students' guide against a small release folder that make-release-zip's
own code names and sums (the real release is built for Windows only, where
tests/windows/check-release.sh runs the same check on it): the guide's
Linux command passes where a student has only the downloads, SHA256SUMS
has the Windows line ends that Notepad needs and that sha256sum reads, and
the certutil lines hash files that SHA256SUMS lists. Then guides and
releases with one fault each, which check-guide-steps.py must refuse.

Usage: test_guide_steps.py CHECK_GUIDE_STEPS SOURCE_DIR VERSION
CHECK_GUIDE_STEPS: the path of tests/docs/check-guide-steps.py, the check
under test.
"""
import importlib.machinery
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

CHECK_GUIDE_STEPS, SOURCE_DIR, VERSION = sys.argv[1:4]
del sys.argv[1:4]
GUIDE = os.path.join(SOURCE_DIR, 'docs/zh_CN/使用说明.md')


def load(name, path):
    loader = importlib.machinery.SourceFileLoader(name, path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(name, loader))
    loader.exec_module(module)
    return module


release = load('make_release_zip', os.path.join(SOURCE_DIR, 'packaging', 'windows', 'libexec', 'make-release-zip'))
steps = load('check_guide_steps', CHECK_GUIDE_STEPS)


def read(path):
    with open(path, encoding='utf-8') as f:
        return f.read()


def fabricate(folder):
    """A release as make-release-zip lays it out: its names, a zip with
    说明.txt stored as make-release-zip stores it, and its SHA256SUMS."""
    names = release.release_names(VERSION, ['x86_64', 'i686'])
    text = os.path.join(folder, 'guide.txt')
    with open(text, 'w', encoding='utf-8') as f:
        f.write('说明\n')
    contents = {}
    for zip_name, exe in zip(names[0:4:2], names[1:4:2]):
        contents[zip_name] = release.zip_bytes([('orvendel.exe', b'MZ ' + exe.encode()),
                                                ('说明.txt', release.text_for_windows(text))], 0)
        contents[exe] = b'MZ ' + exe.encode()
    contents[names[4]] = b'Format: 1.0\nSource: orvendel\n'
    contents[names[5]] = b'stand-in for the source archive'
    os.remove(text)
    for name, data in contents.items():
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    release.write_sums(folder, list(contents))


def with_line_feeds(folder):
    path = os.path.join(folder, 'SHA256SUMS')
    with open(path, 'rb') as f:
        data = f.read()
    with open(path, 'wb') as f:
        f.write(data.replace(b'\r\n', b'\n'))


class GuideStepsTest(unittest.TestCase):
    def test_sums_file(self):
        """SHA256SUMS as make-release-zip writes it: a line per file with
        CR LF, which Debian's sha256sum --check --strict reads, and which it
        fails once a file differs."""
        with tempfile.TemporaryDirectory() as folder:
            fabricate(folder)
            with open(os.path.join(folder, 'SHA256SUMS'), 'rb') as f:
                lines = f.read().split(b'\n')
            self.assertEqual(lines.pop(), b'')
            self.assertEqual([line.split(b'  ')[1] for line in lines],
                             [(name + '\r').encode()
                              for name in release.release_names(VERSION, ['x86_64', 'i686'])])
            check = ['sha256sum', '--check', '--strict', 'SHA256SUMS']
            good = subprocess.run(check, cwd=folder, capture_output=True, text=True,
                                  env=dict(os.environ, LC_ALL='C'))
            self.assertEqual(good.returncode, 0, good.stdout + good.stderr)
            self.assertEqual(good.stdout.count(': OK\n'), len(lines), good.stdout)
            with open(os.path.join(folder, 'orvendel-%s-windows-x86' % VERSION, 'orvendel.exe'), 'ab') as f:
                f.write(b'!')
            self.assertNotEqual(subprocess.run(check, cwd=folder, capture_output=True).returncode, 0)

    def test_guide(self):
        with tempfile.TemporaryDirectory() as folder:
            fabricate(folder)
            self.assertEqual(steps.check(GUIDE, folder), [])

    def test_faults(self):
        guide = read(GUIDE)
        linux = 'sha256sum -c --ignore-missing SHA256SUMS'
        zip_line = 'certutil -hashfile orvendel-%s-windows-x86.zip SHA256' % VERSION
        for name, old, new, spoil, expected in [
            ('the command that checks every file', linux, 'sha256sum -c SHA256SUMS', None, 'exits with 1'),
            ('a command that cannot fail', linux, linux + ' || true', None, 'passes with a damaged'),
            ('a command that checks nothing', linux, 'sha256sum -c --ignore-missing SHA256SUMS.txt || true', None,
             'says nothing of'),
            ('a certutil line for a file the release lacks', zip_line, zip_line.replace('x86', 'arm64'), None,
             'SHA256SUMS does not list'),
            ('the exe hashed in the download folder', zip_line, 'Get-FileHash orvendel.exe', None,
             'where it is not'),
            ('the zip hashed in the exe\'s folder', '1. 打开 orvendel.exe 所在的文件夹',
             '1. 打开 orvendel.exe 所在的文件夹，运行 ' + zip_line, None,
             'where it is not'),
            ('a download the release lacks', '- SHA256SUMS：', '- SHA256SUMS.txt：', None, 'list of downloads'),
            ('SHA256SUMS with bare line feeds', None, None, with_line_feeds, 'do not all end in CR LF'),
            ('a Linux command marked as another script\'s', '<!-- tested by tests/docs/check-guide-steps.py -->',
             '<!-- tested by tests/docs/test_guide_steps.py -->', None, 'has 0 blocks marked'),
        ]:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder, \
                    tempfile.TemporaryDirectory() as pages:
                fabricate(folder)
                text = guide
                if old:
                    self.assertEqual(guide.count(old), 1, 'the guide has changed: %s' % old)
                    text = guide.replace(old, new)
                if spoil:
                    spoil(folder)
                path = os.path.join(pages, 'guide.md')
                with open(path, 'w', encoding='utf-8') as f:
                    f.write(text)
                problems = steps.check(path, folder)
                self.assertTrue(any(expected in problem for problem in problems), problems)


if __name__ == '__main__':
    unittest.main(verbosity=1)
