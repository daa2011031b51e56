#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""packaging/windows/libexec/guide-to-text, which makes the release zip's 说明.txt
from the students' guide: small pages convert as Notepad needs them, a
guide that names another version or lacks the copyright line is refused,
and the real guide comes out with what the release check and a student
need, and no Markdown left. Runs on Linux, so that a broken 说明.txt shows
before the Windows build.

Usage: test_guide_text.py SOURCE_DIR VERSION COPYRIGHT
"""
import os
import re
import subprocess
import sys
import tempfile
import unicodedata
import unittest

SOURCE_DIR, VERSION, COPYRIGHT = sys.argv[1:4]
del sys.argv[1:4]
SCRIPT = os.path.join(SOURCE_DIR, 'packaging', 'windows', 'libexec', 'guide-to-text')
GUIDE = os.path.join(SOURCE_DIR, 'docs', 'zh_CN', '使用说明.md')
FENCE = '```'


def columns(line):
    return sum(2 if unicodedata.east_asian_width(c) in 'WFA' else 1 for c in line)


def read(path):
    with open(path, encoding='utf-8') as f:
        return f.read()


def convert(markdown, version='1.0.0', copyright='2026 X'):
    """(exit status, text, error) of guide-to-text on a guide in a source
    tree's docs/zh_CN/, where the real one is."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, 'docs', 'zh_CN'))
        guide, out = os.path.join(root, 'docs', 'zh_CN', 'guide.md'), os.path.join(root, 'guide.txt')
        with open(guide, 'w', encoding='utf-8') as f:
            f.write(markdown)
        run = subprocess.run([sys.executable, SCRIPT, guide, out, '--version', version,
                              '--copyright', copyright, '--root', root], capture_output=True, text=True)
        return run.returncode, read(out) if os.path.exists(out) else None, run.stderr


# Markdown in, text out (with the copyright line 2026 X in each page).
CASES = [
    ('headings underlined by their width in columns',
     '# 使用说明 2026 X\n\n## First run\n\n### Small\n',
     '使用说明 2026 X\n===============\n\nFirst run\n---------\n\nSmall\n'),
    ('comments and pictures go, code blocks are indented',
     '<!--\na comment, such as the licence header\n-->\n2026 X\n\n![窗口](../window.png)\n\n<!-- untested -->\n'
     + FENCE + 'bat\ncertutil -hashfile orvendel.exe SHA256\n' + FENCE + '\n',
     '2026 X\n\n    certutil -hashfile orvendel.exe SHA256\n'),
    ('code ticks and emphasis go, links are written out',
     '2026 X `a.exe` **重要** [下载](https://e.org/a) [说明](../w.md#x) [docs/w.md](../w.md)\n',
     '2026 X a.exe 重要 下载（https://e.org/a） 说明（源代码中的 docs/w.md） docs/w.md\n'),
    ('Chinese wraps at 80 columns, never before a closing mark or inside a word',
     '2026 X\n\n' + '汉' * 39 + '，说明.txt 字' + '\n',
     '2026 X\n\n' + '汉' * 39 + '，\n说明.txt 字\n'),
    ('list items wrap under their text',
     '2026 X\n\n- ' + '字' * 45 + '\n1. ' + 'word ' * 20 + '\n',
     '2026 X\n\n- ' + '字' * 39 + '\n  ' + '字' * 6 + '\n1. ' + ' '.join(['word'] * 15)
     + '\n   ' + ' '.join(['word'] * 5) + '\n'),
    ('two closing marks at the edge move on with the character before them',
     '2026 X\n\n' + '汉' * 39 + '字”：下\n',
     '2026 X\n\n' + '汉' * 39 + '\n字”：下\n'),
    ('an opening mark moves to the next line with what it opens',
     '2026 X\n\n' + '汉' * 39 + '“引号”\n',
     '2026 X\n\n' + '汉' * 39 + '\n“引号”\n'),
]


class GuideToTextTest(unittest.TestCase):
    def test_conversion(self):
        for name, markdown, expected in CASES:
            with self.subTest(name):
                status, text, error = convert(markdown)
                self.assertEqual(status, 0, error)
                self.assertEqual(text, expected)

    def test_refuses_another_release(self):
        for name, markdown, message in [
            ('another version', '2026 X orvendel-0.9.0-windows-x64.zip\n', 'version 0.9.0'),
            ('no copyright line', '2025 X orvendel-1.0.0-windows-x64.zip\n', 'copyright'),
        ]:
            with self.subTest(name):
                status, text, error = convert(markdown)
                self.assertNotEqual(status, 0)
                self.assertIn(message, error)
                self.assertIsNone(text)

    def test_quotes_every_box(self):
        """Each title and text of the window's message boxes, as the source
        has them, is quoted in 说明.txt, so that a student can look up what
        a box means; a changed text in the source fails here until the
        guide follows."""
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, '说明.txt')
            subprocess.run([sys.executable, SCRIPT, GUIDE, out, '--version', VERSION,
                            '--copyright', COPYRIGHT], check=True)
            # Lines joined again, without the indentation of wrapped list items.
            text = re.sub(r'\n *', '', read(out))
        source = read(os.path.join(SOURCE_DIR, 'src', 'veltrumwidget.cpp'))
        self.assertEqual(len(re.findall(r'QMessageBox::\w+\(', source)), 4,
                         'the message boxes in veltrumwidget.cpp')
        # Each fromUtf8() call's string, its adjacent literals joined.
        strings = [''.join(re.findall(r'"([^"]*)"', call))
                   for call in re.findall(r'QString::fromUtf8\(((?:\s*"[^"]*")+)\s*\)', source)]
        self.assertGreaterEqual(len(strings), 6, strings)
        for string in strings:
            for piece in re.split(r'%1|\\n', string):
                if piece:
                    with self.subTest(piece):
                        self.assertTrue(piece in text, '说明.txt does not quote "%s"' % piece)

    def test_the_guide(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, '说明.txt')
            subprocess.run([sys.executable, SCRIPT, GUIDE, out, '--version', VERSION,
                            '--copyright', COPYRIGHT], check=True)
            text = read(out)
        # What tests/windows/check-release.sh asks of 说明.txt, and what a
        # student who meets a box needs to read.
        for needed in ['certutil -hashfile orvendel.exe SHA256', 'packaging/windows/build-release',
                       'release/orvendel-%s.buildinfo' % VERSION, 'orvendel-%s-source.tar.gz' % VERSION,
                       '仍要运行', '更多信息', 'Windows 已保护你的电脑', '复制失败', '无法预览',
                       '无法写入剪贴板，请从预览框中手动复制代码', '无法写入预览页面',
                       '无法启动浏览器。预览页面已保存在', 'docs/windows-release.md',
                       'CMAKE_PREFIX_PATH', 'LICENSE.txt', 'Qt-LGPLv3.txt', 'THIRD-PARTY-NOTICES.txt']:
            self.assertIn(needed, text)
        # What a 32-bit Windows says, and where to see which Windows it is,
        # however the lines wrap.
        joined = re.sub(r'\n *', '', text)
        # Windows 7's 系统类型 is these words alone (Windows 10 and 11 add
        # the processor), so the guide must quote them whole; Get-FileHash
        # came with Windows 8.1's PowerShell 4.0.
        for needed in ['不是有效的 Win32 应用程序', '此应用无法在你的电脑上运行', '系统类型',
                       '“64 位操作系统”', '“32 位操作系统”', '“基于 ARM 的处理器”', 'Windows 8.1 及以上']:
            self.assertIn(needed, joined)
        for leftover in ['```', '](', '<!--', '`', '**', '@']:
            self.assertNotIn(leftover, text)
        for number, line in enumerate(text.split('\n'), 1):
            self.assertFalse(line.startswith('#'), 'line %d is a Markdown heading' % number)
            width = columns(line)
            # A closing mark may hang over the edge; a word longer than a line stands alone.
            allowed = 82 if line and line[-1] in '，。、；：！？）”' else 80
            self.assertTrue(width <= allowed or ' ' not in line.strip(),
                            'line %d is %d columns: %s' % (number, width, line))
        self.assertFalse(re.search(r'\n\n\n', text), 'two blank lines in a row')


if __name__ == '__main__':
    unittest.main(verbosity=1)
