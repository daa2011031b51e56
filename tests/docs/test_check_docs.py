#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""check-docs.py against small source trees: each bad page must fail with
the right check on the right line, and the good ones must pass, so that the
docs test can neither let a fault through nor cry wolf; and line by line,
which scripts open a page and which scripts a runner names.

Usage: test_check_docs.py   (run by CTest as docs-checker)
"""
import importlib.util
import os
import shutil
import sys
import tempfile
import unittest

here = os.path.dirname(os.path.abspath(__file__))
module_location = importlib.util.spec_from_file_location('check_docs', os.path.join(here, 'check-docs.py'))
check_docs = importlib.util.module_from_spec(module_location)
module_location.loader.exec_module(check_docs)

FENCE = '```'
# Tests that run scripts at the top of the tree, as tests/CMakeLists.txt
# runs those under tests/.
RUNNER = {'tests/CMakeLists.txt': 'add_test(NAME relink COMMAND ${PROJECT_SOURCE_DIR}/relink.sh)\n'
                                  'add_test(NAME relink-py COMMAND python3 ${PROJECT_SOURCE_DIR}/relink.py)\n'}
# A page whose block check.sh, which reads no page, does not run.
UNRUN = {'docs/windows-release.md': '# W\n\n<!-- tested by scripts/check.sh -->\n' + FENCE + 'sh\ncmake --install build\n'
                                    + FENCE + '\n',
         'scripts/check.sh': 'cmake --build build\n', 'tests/check.sh': 'cmake --build build\n'}

# Name, the tree's files, and the failures expected as (page, line, check);
# an empty list means the tree must pass.
CASES = [
    ('links that resolve', {
        'README.md': '# Orvendel\n\nSee [building](docs/building.md#by-hand), [the pictures](docs/),\n'
                     '[below](#two-words-here), ![window](docs/window.png) and [ref].\n\n'
                     '## Two *words*, `here`!\n\n[ref]: docs/building.md\n',
        'docs/building.md': '# Building\n\n## By hand\n\nBack to the [README](../README.md#orvendel).\n',
        'docs/window.png': 'PNG'}, []),
    ('a page that is missing', {
        'README.md': '# Orvendel\n\nSee [building](docs/bulding.md).\n'},
     [('README.md', 3, 'links')]),
    ('a picture that is missing', {
        'README.md': '# Orvendel\n\n![window](docs/window.png)\n'},
     [('README.md', 3, 'links')]),
    ('a reference definition that is missing', {
        'README.md': '# Orvendel\n\nSee [ref].\n\n[ref]: docs/none.md\n'},
     [('README.md', 5, 'links')]),
    ('an anchor on the same page that is missing', {
        'README.md': '# Orvendel\n\n## Building by hand\n\nSee [above](#building).\n'},
     [('README.md', 5, 'links')]),
    ('an anchor on another page that is missing', {
        'README.md': '# Orvendel\n\nSee [it](docs/testing.md#ci-times).\n',
        'docs/testing.md': '# Testing\n\n## CI\n'},
     [('README.md', 3, 'links')]),
    ('repeated headings numbered as GitHub numbers them', {
        'README.md': '# Use\n\n## Tested\n\n## Tested\n\n[first](#tested), [second](#tested-1), '
                     '[third](#tested-2)\n'},
     [('README.md', 7, 'links')]),
    ('Chinese headings keep their characters and lose their punctuation', {
        'guide.md': '# 使用说明\n\n## 在 Windows 10 和 11 上第一次运行（SmartScreen）\n\n'
                    '[好](#在-windows-10-和-11-上第一次运行smartscreen)\n'
                    '[也好](#%E4%BD%BF%E7%94%A8%E8%AF%B4%E6%98%8E)\n'
                    '[不对](#在-windows-10-和-11-上第一次运行（smartscreen）)\n'},
     [('guide.md', 7, 'links')]),
    ('a link out of the source tree', {
        'docs/a.md': '# A\n\n[up](../../outside.md)\n'},
     [('docs/a.md', 3, 'links')]),
    ('links in code are not links', {
        'README.md': '# A\n\n`[not](missing.md)`\n\n' + FENCE + 'text\n[not](missing.md)\n' + FENCE + '\n'},
     []),
    ('an anchor into a file that is not a page', {
        'README.md': '# A\n\n[line](run#L3) and [bad](run#usage)\n', 'run': 'echo\n'},
     [('README.md', 3, 'links')]),
    ('pages of third parties are theirs', {
        'third_party/lib/LICENSE.md': '# Licence\n\n[gone](nowhere.md), 31 min, TODO' + '(lead)\n'},
     []),

    ('links by CommonMark: a target with a space in brackets, in a table, in a list\'s reference definition, '
     'over two lines, after code over two lines', {
        'README.md': '# A\n\n[a](<docs/my page.md>) and [b](<docs/a page.md>)\n\n| x | y |\n| --- | --- |\n'
                     '| [c](docs/gone.md) | z |\n\n- an item\n\n  [d]: docs/none.md\n\nSee [d], [the\n'
                     'page](docs/none.md), `a\nb` and [e](docs/none.md).\n',
        'docs/my page.md': '# Mine\n'},
     [('README.md', 3, 'links'), ('README.md', 7, 'links'), ('README.md', 11, 'links'), ('README.md', 13, 'links'),
      ('README.md', 15, 'links')]),
    ('anchors of underlined headings and of ids', {
        'README.md': 'Orvendel\n========\n\nBuilding it\n-----------\n\n<a id="here"></a>\n\n'
                     '[a](#orvendel), [b](#building-it), [c](#here), [d](#nowhere)\n'},
     [('README.md', 9, 'links')]),
    ('a time, undated', {
        'README.md': '# A\n\nThe static Qt took 31 min to build.\n'},
     [('README.md', 3, 'figures')]),
    ('a size, undated', {
        'README.md': '# A\n\nThe exe is 12.8 MB.\n'},
     [('README.md', 3, 'figures')]),
    ('a hash, undated', {
        'README.md': '# A\n\nThe exe\'s SHA-256 begins `3f9a0c41d2`.\n'},
     [('README.md', 3, 'figures')]),
    ('a count, undated', {
        'README.md': '# A\n\nThe exe imports 576 functions from 17 DLLs.\n'},
     [('README.md', 3, 'figures'), ('README.md', 3, 'figures')]),
    ('a time in a table, undated', {
        'README.md': '# A\n\nCI:\n\n| run | time |\n| --- | --- |\n| warm | 1:44 |\n'},
     [('README.md', 7, 'figures')]),
    ('a Chinese time, undated', {
        'guide.md': '# 说明\n\n构建 Qt 大约需要 30 分钟。\n'},
     [('guide.md', 3, 'figures')]),
    ('figures dated with the machine, in a paragraph, a list and a table', {
        'README.md': '# A\n\nThe exe is 12.8 MB, measured 2026-12-16 on 2 cores, AMD EPYC, Debian 12.\n\n'
                     'Measured 2026-12-16 on 2 cores, AMD EPYC, Debian 12:\n\n- Qt: 31 min\n- exe: 576 functions\n\n'
                     'CI, measured on 2026-12-16 on the CI machine:\n\n| run | time |\n| --- | --- |\n| warm | 1:44 |\n'},
     []),
    ('a date without a machine is no date', {
        'README.md': '# A\n\nThe exe is 12.8 MB (measured 2026-12-16).\n'},
     [('README.md', 3, 'figures')]),
    ('a date that is no date', {
        'README.md': '# A\n\nThe exe is 12.8 MB, measured 2026-13-40 on 2 cores.\n'},
     [('README.md', 3, 'figures')]),
    ('a date in one paragraph does not date the next', {
        'README.md': '# A\n\nMeasured 2026-12-16 on 2 cores: 31 min.\n\nThe exe is 12.8 MB.\n'},
     [('README.md', 5, 'figures')]),
    ('versions, settings, commands and addresses are no figures', {
        'README.md': '# A\n\nQt 5.15.8 and the Qt 6 packages on Debian 12, Windows 7 SP1, a 611 × 487 window,\n'
                     'six links, `sha256sum -c SHA256SUMS`, <https://example.org/3f9a0c41d2e7>.\n\n'
                     + FENCE + 'text\nreal 31 min\n' + FENCE + '\n'},
     []),
    ('figures in a block a script writes', {
        'docs/benchmarks.md': '# Benchmarks\n\n<!-- BEGIN written by bench/run: do not edit -->\n'
                              '| start-up | 195 ms |\n<!-- END written by bench/run -->\n',
        'bench/run': '#!/bin/sh\n# writes docs/benchmarks.md\n'},
     []),
    ('figures in a section a script writes', {
        'docs/benchmarks.md': '# Benchmarks\n\n<!-- bench/run: linux begin -->\n| start-up | 195 ms |\n'
                              '<!-- bench/run: linux end -->\n\nIt took 3 min.\n',
        'bench/run': '#!/bin/sh\n# writes docs/benchmarks.md\n'},
     [('docs/benchmarks.md', 7, 'figures')]),
    ('markers quoted in code are no markers', {
        'docs/testing.md': '# T\n\nWrite `<!-- BEGIN written by SCRIPT -->` and `<!-- END written by SCRIPT -->`.\n'},
     []),
    ('a block said to be written by a script that does not exist', {
        'docs/benchmarks.md': '# B\n\n<!-- BEGIN written by bench/runner -->\n| start-up | 195 ms |\n'
                              '<!-- END written by bench/runner -->\n'},
     [('docs/benchmarks.md', 3, 'figures')]),
    ('a block said to be written by a script that does not name the page', {
        'docs/benchmarks.md': '# B\n\n<!-- BEGIN written by bench/run -->\n| start-up | 195 ms |\n'
                              '<!-- END written by bench/run -->\n',
        'bench/run': '#!/bin/sh\necho 1\n'},
     [('docs/benchmarks.md', 3, 'figures')]),
    ('a block a script writes, never closed', {
        'docs/benchmarks.md': '# B\n\n<!-- BEGIN written by bench/run -->\n| start-up | 195 ms |\n',
        'bench/run': '# docs/benchmarks.md\n'},
     [('docs/benchmarks.md', 3, 'figures')]),
    ('figures after the block a script writes', {
        'docs/benchmarks.md': '# B\n\n<!-- BEGIN written by bench/run -->\n| start-up | 195 ms |\n'
                              '<!-- END written by bench/run -->\n\nIt took 3 min.\n',
        'bench/run': '# docs/benchmarks.md\n'},
     [('docs/benchmarks.md', 7, 'figures')]),

    ('a shell block, unmarked', {
        'README.md': '# A\n\n' + FENCE + 'sh\n./run\n' + FENCE + '\n'},
     [('README.md', 3, 'commands')]),
    ('a block with no language, unmarked', {
        'README.md': '# A\n\n' + FENCE + '\n./run\n' + FENCE + '\n'},
     [('README.md', 3, 'commands')]),
    ('a Windows block, unmarked', {
        'README.md': '# A\n\n' + FENCE + 'bat\ncertutil -hashfile orvendel.exe SHA256\n' + FENCE + '\n'},
     [('README.md', 3, 'commands')]),
    ('blocks marked untested, and blocks that are no commands', {
        'README.md': '# A\n\n<!-- untested: needs a real Windows -->\n' + FENCE + 'bat\ncertutil\n' + FENCE + '\n\n'
                     '<!-- untested -->\n' + FENCE + 'sh\n./run\n' + FENCE + '\n\n'
                     + FENCE + 'text\n./run\n' + FENCE + '\n\n' + FENCE + 'cmake\nadd_test()\n' + FENCE + '\n'},
     []),
    ('a block tested by a script that runs its commands', dict(RUNNER, **{
        'README.md': '# A\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\n$ cmake -S . -B build-relink \\\n'
                     '      -DCMAKE_BUILD_TYPE=MinSizeRel   # configure\ncmake --build build-relink\n' + FENCE + '\n',
        'relink.sh': 'cmake -S . -B build-relink -DCMAKE_BUILD_TYPE=MinSizeRel\ncmake --build build-relink\n'}),
     []),
    ('a block tested by a script that takes it from the page by its mark', dict(RUNNER, **{
        'docs/windows-release.md': '# W\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\nanything\n' + FENCE + '\n',
        'relink.sh': 'python3 tests/docs/doc_blocks.py docs/windows-release.md relink.sh | bash\n'}),
     []),
    ('a block tested by a script that opens the page but never takes the block', dict(RUNNER, **{
        'docs/windows-release.md': '# W\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\nanything\n' + FENCE + '\n',
        'relink.sh': 'awk \'/^```sh$/ { n++ } n == 2\' docs/windows-release.md | bash\n'}),
     [('docs/windows-release.md', 4, 'commands')]),
    ('blocks tested by scripts that take another script\'s block, take theirs from another page, or only print '
     'how to', dict(RUNNER, **{
        'docs/windows-release.md': '# W\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\nanything\n' + FENCE + '\n\n'
                                   '<!-- tested by relink.py -->\n' + FENCE + 'sh\nanything\n' + FENCE + '\n\n'
                                   '<!-- tested by tests/check.sh -->\n' + FENCE + 'sh\nanything\n' + FENCE + '\n',
        'docs/building.md': '# B\n',
        'tests/CMakeLists.txt': RUNNER['tests/CMakeLists.txt'] + 'add_test(NAME check COMMAND check.sh)\n',
        'relink.sh': 'sed -n p docs/windows-release.md\n'
                     'python3 tests/docs/doc_blocks.py docs/windows-release.md tests/check.sh | bash\n',
        'relink.py': 'import doc_blocks\nPAGE = \'docs/windows-release.md\'\n'
                     'doc_blocks.tested_block(\'docs/building.md\', \'relink.py\')\n',
        'tests/check.sh': 'cat docs/windows-release.md\n'
                          'echo "run: python3 tests/docs/doc_blocks.py docs/windows-release.md tests/check.sh"\n'}),
     [('docs/windows-release.md', 4, 'commands'), ('docs/windows-release.md', 9, 'commands'),
      ('docs/windows-release.md', 14, 'commands')]),
    ('two blocks marked for a script that takes its block by its mark', dict(RUNNER, **{
        'docs/windows-release.md': '# W\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\nanything\n' + FENCE + '\n\n'
                                   '<!-- tested by relink.sh -->\n' + FENCE + 'sh\nother\n' + FENCE + '\n',
        'relink.sh': 'python3 tests/docs/doc_blocks.py docs/windows-release.md relink.sh | bash\n'}),
     [('docs/windows-release.md', 4, 'commands'), ('docs/windows-release.md', 9, 'commands')]),
    ('two blocks told apart by labels, each taken by its mark; a third label the script never asks for',
     dict(RUNNER, **{
         'docs/windows-release.md': '# W\n\n<!-- tested by relink.sh:first -->\n' + FENCE + 'sh\nanything\n' + FENCE
                                    + '\n\n<!-- tested by relink.sh:second -->\n' + FENCE + 'sh\nother\n' + FENCE
                                    + '\n\n<!-- tested by relink.sh:third -->\n' + FENCE + 'sh\nmore\n' + FENCE + '\n',
         'relink.sh': 'python3 tests/docs/doc_blocks.py docs/windows-release.md relink.sh:first | bash\n'
                      'python3 tests/docs/doc_blocks.py docs/windows-release.md relink.sh:second | bash\n'}),
     [('docs/windows-release.md', 14, 'commands')]),
    ('a block tested by a script that runs another command', dict(RUNNER, **{
        'README.md': '# A\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\ncmake --build build-relink\n'
                     'cmake --install build-relink\n' + FENCE + '\n',
        'relink.sh': 'cmake --build build-relink\n'}),
     [('README.md', 4, 'commands')]),
    ('a block tested by a script that runs a longer command: cd build is not cd build/windows', dict(RUNNER, **{
        'docs/testing.md': '# T\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\ncd build\nctest\n' + FENCE + '\n'
                           '\n`relink` and `relink-py` run it.\n',
        'relink.sh': '(cd build/windows && ctest)\n'}),
     [('docs/testing.md', 4, 'commands')]),
    ('a block tested by a script that runs the command with other arguments', dict(RUNNER, **{
        'README.md': '# A\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\n./test\n' + FENCE + '\n',
        'relink.sh': './test --windows\n./test-more\n'}),
     [('README.md', 4, 'commands')]),
    ('a block tested by a script that only quotes its commands or comments them out', dict(RUNNER, **{
        'README.md': '# A\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\n(cd build && cpack -G DEB)\n' + FENCE + '\n',
        'relink.sh': 'echo "==> (cd build && cpack -G DEB)"\necho \'cd build; cpack -G DEB\'\n'
                     '# cd build\nmake  # cpack -G DEB\n'}),
     [('README.md', 4, 'commands')]),
    ('a block tested by a script that runs its command without the environment the page gives', dict(RUNNER, **{
        'README.md': '# A\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\nQT_QPA_PLATFORM=offscreen ctest\n'
                     + FENCE + '\n',
        'relink.sh': 'ctest\nLANG=C ctest\n'}),
     [('README.md', 4, 'commands')]),
    ('a block tested by a script that names the page in a comment only', dict(RUNNER, **{
        'docs/windows-release.md': '# W\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\ncmake --install build\n'
                                   + FENCE + '\n',
        'relink.sh': '#!/bin/sh\n# Runs the commands of docs/windows-release.md.\n'
                     'cmake --build build  # docs/windows-release.md\n'}),
     [('docs/windows-release.md', 4, 'commands')]),
    ('a block tested by a Python script that names the page in docstrings and comments only', dict(RUNNER, **{
        'docs/windows-release.md': '# W\n\n<!-- tested by relink.py -->\n' + FENCE + 'sh\ncmake --install build\n'
                                   + FENCE + '\n',
        'relink.py': '"""Runs the commands of docs/windows-release.md."""\nimport os\n\n\ndef main():\n'
                     '    """docs/windows-release.md"""\n    return 1  # docs/windows-release.md\n'}),
     [('docs/windows-release.md', 4, 'commands')]),
    ('a block tested by a Python script that takes it from the page by its mark', dict(RUNNER, **{
        'docs/windows-release.md': '# W\n\n<!-- tested by relink.py -->\n' + FENCE + 'sh\ncmake --install build\n'
                                   + FENCE + '\n',
        'relink.py': '"""Runs a block."""\nimport os\nfrom doc_blocks import tested_block\n'
                     'PAGE = os.path.join(ROOT, \'docs/windows-release.md\')\n'
                     'COMMANDS = tested_block(PAGE, script=\'./relink.py\')\n'}),
     []),
    ('a block tested by a Python script that opens the page but never takes the block', dict(RUNNER, **{
        'docs/windows-release.md': '# W\n\n<!-- tested by relink.py -->\n' + FENCE + 'sh\ncmake --install build\n'
                                   + FENCE + '\n',
        'relink.py': 'import os\nimport doc_blocks\nPAGE = os.path.join(ROOT, \'docs/windows-release.md\')\n'
                     'COMMANDS = doc_blocks.fences(doc_blocks.parse(open(PAGE).read()))[0].body\n'
                     'print(\'relink.py\')\n'}),
     [('docs/windows-release.md', 4, 'commands')]),
    ('a block tested by a script that runs its commands with more environment, redirected, in conditions '
     'and subshells', dict(RUNNER, **{
        'README.md': '# A\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\n./run    # opens the window\n'
                     '(cd build && cpack -G DEB)\nQT_QPA_PLATFORM=offscreen ctest -L unit\n' + FENCE + '\n',
        'relink.sh': 'QT_QPA_PLATFORM=offscreen ./run >/tmp/run.log 2>&1 &\n'
                     'if true; then (cd build && cpack -G DEB) > /tmp/cpack.log 2>&1; fi\n'
                     'out="$(LANG=C QT_QPA_PLATFORM=offscreen ctest -L unit)"  # ctest\n'}),
     []),
    ('a block tested by scripts that open the page by its whole path, from variables and in messages that '
     'also open it', dict(RUNNER, **{
        'docs/windows-release.md': '# W\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\ncmake --install build\n'
                                   + FENCE + '\n\n<!-- tested by relink.py -->\n' + FENCE + 'sh\nctest\n' + FENCE + '\n',
        'relink.sh': 'fail() { echo "FAIL: $*" >&2; exit 1; }\nsource_dir=$1\n'
                     'page=$source_dir/docs/windows-release.md\n'
                     'echo "$(sed -n p "$(dirname "$0")/docs/windows-release.md")"\n'
                     'bash -c "$(python3 "$source_dir"/tests/docs/doc_blocks.py "$page" \'relink.sh\')"\n',
        'relink.py': 'import doc_blocks, os\nROOT = os.getcwd()\n'
                     'print(open(f\'{ROOT}/docs/windows-release.md\').read())\n'
                     'os.system(doc_blocks.tested_block(\'docs/windows-release.md\', \'relink.py\'))\n'}),
     []),
    ('a block tested by a script that opens another file whose name holds the page\'s', dict(RUNNER, **{
        'docs/windows-release.md': '# W\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\ncmake --install build\n'
                                   + FENCE + '\n',
        'relink.sh': 'cp docs/windows-release.md.bak /tmp/a\nsed -n p "$dir/old-docs/windows-release.md"\n'
                     'cat other/docs/windows-release.md\n'}),
     [('docs/windows-release.md', 4, 'commands')]),
    ('a block tested by a script that only prints the page\'s name', dict(RUNNER, **{
        'docs/windows-release.md': '# W\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\ncmake --install build\n'
                                   + FENCE + '\n',
        'relink.sh': 'fail() {\n    echo "FAIL: $*" >&2\n    exit 1\n}\necho "see docs/windows-release.md"\n'
                     'printf \'%s\\n\' docs/windows-release.md >&2\n'
                     'cmake --build build || fail "docs/windows-release.md: the build failed"\n'}),
     [('docs/windows-release.md', 4, 'commands')]),
    ('a block tested by a Python script that only prints the page\'s name', dict(RUNNER, **{
        'docs/windows-release.md': '# W\n\n<!-- tested by relink.py -->\n' + FENCE + 'sh\ncmake --install build\n'
                                   + FENCE + '\n',
        'relink.py': 'import sys\nprint(\'see docs/windows-release.md\')\n'
                     'print(f\'{sys.argv[0]}: docs/windows-release.md\')\n'
                     'assert len(sys.argv) > 1, \'docs/windows-release.md\'\nif not sys.argv:\n'
                     '    sys.exit(\'docs/windows-release.md is missing\')\n'
                     '    raise RuntimeError(\'docs/windows-release.md\')\n'}),
     [('docs/windows-release.md', 4, 'commands')]),
    ('a block tested by a script that a CMakeLists names by its path from its own folder', {
        'tests/windows/CMakeLists.txt': 'add_test(NAME check COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check.sh)\n',
        'docs/testing.md': '# T\n\n<!-- tested by tests/windows/check.sh -->\n' + FENCE + 'sh\nctest\n' + FENCE + '\n'
                           '\n`check` runs it.\n',
        'tests/windows/check.sh': 'ctest\n'},
     []),
    ('a block tested by a script that ./test and .ci/run name by its path from the top', dict(UNRUN, **{
        'test': 'scripts/check.sh "$release"\n',
        '.ci/run': '"$(dirname "$0")/../scripts/check.sh"\n',
        'scripts/check.sh': 'page="$1/docs/windows-release.md"\n'
                            'python3 "$1/tests/docs/doc_blocks.py" "$page" scripts/check.sh | bash\n'}),
     []),
    ('a block tested by a script of which a CMakeLists names only another with its base name', dict(UNRUN, **{
        'tests/CMakeLists.txt': 'add_test(NAME check COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check.sh)\n'
                                'add_test(NAME built COMMAND ${CMAKE_CURRENT_BINARY_DIR}/scripts/check.sh)\n',
        'scripts/check.sh': 'sed -n p docs/windows-release.md\n'}),
     [('docs/windows-release.md', 4, 'commands')]),
    ('a block tested by a script of which ./test names only others with its base name', dict(UNRUN, **{
        'test': 'tests/check.sh\nother/scripts/check.sh\n./check.sh\n',
        'scripts/check.sh': 'sed -n p docs/windows-release.md\n'}),
     [('docs/windows-release.md', 4, 'commands')]),
    ('a block tested by a script that only a comment in a CMakeLists names', {
        'tests/CMakeLists.txt': '# relink.sh is run by hand\nadd_test(NAME other COMMAND other.sh)\n',
        'README.md': '# A\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\n./run\n' + FENCE + '\n',
        'relink.sh': './run\n'},
     [('README.md', 4, 'commands')]),
    ('a block tested by a script that does not exist', dict(RUNNER, **{
        'README.md': '# A\n\n<!-- tested by relnk.sh -->\n' + FENCE + 'sh\n./run\n' + FENCE + '\n'}),
     [('README.md', 4, 'commands')]),
    ('a block tested by a script that no test runs', {
        'README.md': '# A\n\n<!-- tested by relink.sh -->\n' + FENCE + 'sh\n./run\n' + FENCE + '\n',
        'relink.sh': './run\n'},
     [('README.md', 4, 'commands')]),
    ('a mark that is not right before its block', {
        'README.md': '# A\n\n<!-- untested -->\nThe commands:\n\n' + FENCE + 'sh\n./run\n' + FENCE + '\n'},
     [('README.md', 6, 'commands')]),
    ('a second block right after a marked one, without a mark of its own', {
        'README.md': '# A\n\n<!-- untested: needs Windows -->\n' + FENCE + 'sh\ncertutil\n' + FENCE + '\n'
                     + FENCE + 'sh\n./run\n' + FENCE + '\n'},
     [('README.md', 7, 'commands')]),

    ('shell blocks in a list and in a quote, unmarked, beside marked ones', {
        'README.md': '# A\n\n1. Build:\n\n   ```sh\n   ./run\n   ```\n2. Test:\n\n   <!-- untested: slow -->\n'
                     '   ```sh\n   ./test\n   ```\n\n> ```sh\n> rm -rf build\n> ```\n\n'
                     '> <!-- untested: by hand -->\n> ```sh\n> make\n> ```\n'},
     [('README.md', 5, 'commands'), ('README.md', 15, 'commands')]),
    ('blocks in a longer fence and in a comment are no blocks', {
        'README.md': '# A\n\n````markdown\n```sh\n./run\n```\n````\n\n<!--\n```sh\n./old\n```\n-->\n'},
     []),
    ('a test that the testing page does not name, beside one in a comment and ones made with variables', {
        'tests/CMakeLists.txt': 'add_test(NAME named COMMAND a.sh)\nadd_test(NAME unnamed COMMAND b.sh)\n'
                                '# add_test(NAME in-a-comment COMMAND c.sh)\n',
        'tests/windows/CMakeLists.txt': 'foreach(mode a b)\n    add_test(NAME win-${mode}\n        COMMAND w.sh)\n'
                                        'endforeach()\nadd_test(NAME ${fixtureTest} COMMAND v.sh)\n',
        'docs/testing.md': '# T\n\n- `named`: it runs.\n- `win-*`: they run.\n'},
     [('docs/testing.md', 1, 'tests')]),
    ('a test made with a variable that the testing page names by one of its names', {
        'tests/windows/CMakeLists.txt': 'add_test(NAME win-${mode}-check COMMAND w.sh)\n',
        'docs/testing.md': '# T\n\n- `win-native-check`: it runs.\n'},
     []),
    ('a test made with a variable that the testing page names only in part', {
        'tests/windows/CMakeLists.txt': 'add_test(NAME win-${mode}-check COMMAND w.sh)\n',
        'docs/testing.md': '# T\n\n- `win-native`: it runs.\n'},
     [('docs/testing.md', 1, 'tests')]),

    ('a marker left for the lead', {
        'README.md': '# A\n\nThe exe is TODO' + '(lead): its size.\n'},
     [('README.md', 3, 'markers')]),
    ('a marker left for the lead in a block of commands', {
        'README.md': '# A\n\n<!-- untested -->\n' + FENCE + 'sh\nTODO' + '(lead)\n' + FENCE + '\n'},
     [('README.md', 5, 'markers')]),
]


class CheckDocsTest(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name):
                root = tempfile.mkdtemp()
                try:
                    for path, text in files.items():
                        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                        with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
                            f.write(text)
                    _, failures = check_docs.check(root)
                finally:
                    shutil.rmtree(root)
                found = sorted((f.page, f.line, f.kind) for f in failures)
                self.assertEqual(found, sorted(expected), '\n'.join(str(f) for f in failures))

    def test_script_commands(self):
        """What a line of a script runs, as the commands check compares it."""
        for line, commands in [
            ('(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure)  # all',
             [('cd', '"$build"'), ('ctest', '--output-on-failure')]),
            ('cmake --build b >/dev/null 2>&1 & wait $!; [ ${#a[@]} -gt $# ] || exit 1',
             [('cmake', '--build', 'b'), ('wait', '$!'), ('[', '${#a[@]}', '-gt', '$#', ']'), ('exit', '1')]),
            ('v="$(git -C "$d" rev-parse HEAD)" ; echo "a; b | c" \'#\'',
             [('git', '-C', '"$d"', 'rev-parse', 'HEAD'), ('"',), ('echo', '"a; b | c"', "'#'")]),
            ('while read -r x; do grep -q "$x" f || echo "$x" >> missing; done < list',
             [('read', '-r', 'x'), ('grep', '-q', '"$x"', 'f'), ('echo', '"$x"'), ('done',)]),
        ]:
            with self.subTest(line):
                found = [check_docs.simple_command(c) for c in check_docs.shell_line(line)[1]]
                self.assertEqual([w for _, w in found if w], commands)

    def test_pages_read(self):
        """Whether a script, one line at a time, opens docs/windows-release.md."""
        fail = 'fail() { echo "FAIL: $*" >&2; exit 1; }\n'
        for script, text, reads in [
            ('check.sh', 'sed -n p docs/windows-release.md\n', True),
            ('check.sh', 'page=$source_dir/docs/windows-release.md\n', True),
            ('check.sh', 'awk -f x "${source_dir}/docs/windows-release.md"\n', True),
            ('check.sh', 'sed -n p "$(dirname "$0")/../../docs/windows-release.md"\n', True),
            ('check.sh', 'while read -r l; do :; done <docs/windows-release.md\n', True),
            ('check.sh', 'echo "$(sed -n p docs/windows-release.md)"\n', True),
            ('check.sh', 'sed -n p docs/windows-release.md.bak\n', False),
            ('check.sh', 'sed -n p old-docs/windows-release.md\n', False),
            ('check.sh', 'sed -n p "$d/other/docs/windows-release.md"\n', False),
            ('check.sh', 'echo "see docs/windows-release.md"\n', False),
            ('check.sh', 'if true; then printf \'%s\\n\' docs/windows-release.md; fi\n', False),
            ('check.sh', fail + 'true || fail "docs/windows-release.md has no block"\n', False),
            ('check.sh', 'die()\n{\n    printf \'%s\\n\' "$*"\n}\ndie docs/windows-release.md\n', False),
            ('check.sh', '# reads docs/windows-release.md\n', False),
            ('check.py', 'open(os.path.join(ROOT, \'docs/windows-release.md\'))\n', True),
            ('check.py', 'PAGE = ROOT + \'/docs/windows-release.md\'\n', True),
            ('check.py', 'print(open(f\'{ROOT}/docs/windows-release.md\').read())\n', True),
            ('check.py', 'open(\'docs/windows-release.md.bak\')\n', False),
            ('check.py', 'print(\'see docs/windows-release.md\')\n', False),
            ('check.py', 'print(\'see %s\' % \'docs/windows-release.md\')\n', False),
            ('check.py', 'sys.exit(f\'{ROOT}/docs/windows-release.md: no block\')\n', False),
            ('check.py', 'raise ValueError(\'docs/windows-release.md\')\n', False),
            ('check.py', 'assert PAGE, \'docs/windows-release.md\'\n', False),
            ('check.py', '"""Reads docs/windows-release.md."""\n', False),
        ]:
            with self.subTest(text=text):
                folder = tempfile.mkdtemp()
                try:
                    path = os.path.join(folder, script)
                    with open(path, 'w', encoding='utf-8') as f:
                        f.write(text)
                    self.assertEqual(check_docs.reads_page(path, 'docs/windows-release.md'), reads)
                finally:
                    shutil.rmtree(folder)

    def test_blocks_taken(self):
        """Whether a script, one line at a time, takes the block of
        docs/windows-release.md marked with its own path, tests/check.sh."""
        for script, text, takes in [
            ('check.sh', 'python3 tests/docs/doc_blocks.py docs/windows-release.md tests/check.sh\n', True),
            ('check.sh', 'c=$(python3 "$here/../docs/doc_blocks.py" "$page" \'tests/check.sh\')\n', True),
            ('check.sh', 'bash -c "$(python3 "$d"/doc_blocks.py "${page}" ./tests/check.sh)"\n', True),
            ('check.sh', 'python3 tests/docs/doc_blocks.py "$1/docs/windows-release.md" tests/check.sh\n', True),
            ('check.sh', 'python3 tests/docs/doc_blocks.py docs/building.md tests/check.sh\n', False),
            ('check.sh', 'python3 tests/docs/doc_blocks.py "$1/docs/building.md" tests/check.sh\n', False),
            ('check.sh', 'python3 tests/docs/doc_blocks.py docs/windows-release.md tests/other.sh\n', False),
            ('check.sh', 'python3 tests/docs/doc_blocks.py tests/check.sh\n', False),
            ('check.sh', 'python3 tests/docs/blocks.py docs/windows-release.md tests/check.sh\n', False),
            ('check.sh', 'echo python3 tests/docs/doc_blocks.py docs/windows-release.md tests/check.sh\n', False),
            ('check.sh', '# python3 tests/docs/doc_blocks.py docs/windows-release.md tests/check.sh\n', False),
            ('check.py', 'import doc_blocks\ndoc_blocks.tested_block(PAGE, \'tests/check.py\')\n', True),
            ('check.py', 'from doc_blocks import tested_block\n'
                         'tested_block(os.path.join(ROOT, \'docs/windows-release.md\'), script=\'tests/check.py\')\n',
             True),
            ('check.py', 'import doc_blocks\ntested_block(f\'{ROOT}/docs/windows-release.md\', \'tests/check.py\')\n',
             True),
            ('check.py', 'import doc_blocks\ntested_block(\'docs/building.md\', \'tests/check.py\')\n', False),
            ('check.py', 'import doc_blocks\ntested_block(f\'{ROOT}/docs/building.md\', \'tests/check.py\')\n', False),
            ('check.py', 'import doc_blocks\ntested_block(PAGE, \'tests/other.py\')\n', False),
            ('check.py', 'import doc_blocks\ntested_block(\'tests/check.py\', PAGE)\n', False),
            ('check.py', 'import doc_blocks\nfences(PAGE, \'tests/check.py\')\n', False),
            ('check.py', 'import doc_blocks\n# tested_block(PAGE, \'tests/check.py\')\n', False),
            ('check.py', 'import os\ndef tested_block(page, script):\n    return open(page).read()\n'
                         'tested_block(PAGE, \'tests/check.py\')\n', False),
        ]:
            with self.subTest(text=text):
                folder = tempfile.mkdtemp()
                try:
                    path = os.path.join(folder, script)
                    with open(path, 'w', encoding='utf-8') as f:
                        f.write(text)
                    self.assertEqual(check_docs.takes_its_block(path, 'tests/' + script, 'docs/windows-release.md'),
                                     takes)
                finally:
                    shutil.rmtree(folder)

    def test_named_paths(self):
        """The scripts, by their paths in the source tree, that a runner names."""
        for runner, text, named, not_named in [
            ('tests/windows/CMakeLists.txt', 'add_test(NAME a COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check.sh)',
             'tests/windows/check.sh', 'check.sh'),
            ('tests/windows/CMakeLists.txt', 'add_test(NAME a COMMAND ${PROJECT_SOURCE_DIR}/scripts/check.sh)',
             'scripts/check.sh', 'tests/windows/scripts/check.sh'),
            ('tests/CMakeLists.txt', 'add_test(NAME a COMMAND ${CMAKE_CURRENT_BINARY_DIR}/check.sh)',
             None, 'tests/check.sh'),
            ('tests/CMakeLists.txt', 'add_test(NAME a COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/docs/t.py x)',
             'tests/docs/t.py', 'docs/t.py'),
            ('test', 'step "x" scripts/test-in-debian "$release"', 'scripts/test-in-debian', 'test-in-debian'),
            ('test', 'step "x" ./scripts/check.sh', 'scripts/check.sh', 'check.sh'),
            ('test', 'step "x" old-scripts/check.sh', 'old-scripts/check.sh', 'scripts/check.sh'),
            ('.ci/run', 'exec "$(dirname "$0")/../scripts/check.sh"', 'scripts/check.sh', '.ci/scripts/check.sh'),
        ]:
            with self.subTest(text=text):
                folder = tempfile.mkdtemp()
                try:
                    path = os.path.join(folder, runner)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, 'w', encoding='utf-8') as f:
                        f.write(text + '\n')
                    found = check_docs.named_paths(folder, runner)
                finally:
                    shutil.rmtree(folder)
                if named:
                    self.assertIn(named, found)
                self.assertNotIn(not_named, found)

    def test_github_slugs(self):
        for heading, slug in [
            ('Relinking with another Qt', 'relinking-with-another-qt'),
            ('`build-release`: usage', 'build-release-usage'),
            ('ORVENDEL_CACHE and **friends**', 'orvendel_cache-and-friends'),
            ('What [the release](x.md) holds', 'what-the-release-holds'),
            ('复制失败 / 无法预览', '复制失败--无法预览'),
            ('Qt 5.15 & Qt 6.2+', 'qt-515--qt-62'),
        ]:
            with self.subTest(heading):
                self.assertEqual(check_docs.github_slug(heading), slug)


if __name__ == '__main__':
    sys.exit(unittest.main(verbosity=1))
