# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the licensing of the source tree: `reuse lint` passes (every file
has its copyright and licence), and the Debian package's copyright file
agrees with it: for every file, the last paragraph of packaging/linux/copyright
whose Files match it names the same licence as the file's own REUSE
information, and every copyright holder the file names.

Usage: python3 check-licences.py SOURCE_DIR
       python3 check-licences.py --self-test SOURCE_DIR
           small trees, each with one fault (a file without SPDX lines, a
           licence or holder that the copyright file or .reuse/dep5 gets
           wrong, a file no paragraph covers), must fail, naming the fault,
           and the same tree without it must pass; SOURCE_DIR gives the
           licence texts
"""
import fnmatch
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Debian's short names for the licences the project uses, and their SPDX ids.
SPDX_FOR_DEBIAN = {'GPL-3+': 'GPL-3.0-or-later', 'Expat': 'MIT', 'FSFAP': 'FSFAP',
                   'BSD-3-clause': 'BSD-3-Clause', 'LGPL-3': 'LGPL-3.0-only'}


def debian_paragraphs(path):
    paragraphs = []
    for block in open(path, encoding='utf-8').read().split('\n\n'):
        fields, key = {}, None
        for line in block.split('\n'):
            if line[:1] in (' ', '\t') and key:
                fields[key] += '\n' + line.strip()
            elif ':' in line:
                key, value = line.split(':', 1)
                fields[key] = value.strip()
        if 'Files' in fields:
            paragraphs.append(fields)
    return paragraphs


def reuse_files(source_dir):
    """path -> (set of SPDX licences, copyright text) as reuse sees them."""
    report = subprocess.run(['reuse', '--root', source_dir, 'spdx'], check=True,
                            capture_output=True, text=True).stdout
    files = {}
    for block in report.split('\n\n'):
        name = re.search(r'^FileName: \./(.*)$', block, re.M)
        if not name:
            continue
        licences = set(re.findall(r'^LicenseInfoInFile: (.*)$', block, re.M))
        text = re.search(r'^FileCopyrightText: <text>(.*?)</text>', block, re.M | re.S)
        files[name.group(1)] = (licences, text.group(1) if text else '')
    return files


def holders(text):
    """The holders a file's SPDX header or .reuse/dep5 names, without years.
    Lines that start with 'Copyright' are what reuse found in a file's text
    (a licence statement, a string in code) and are left to the file."""
    names = set()
    for line in text.split('\n'):
        line = line.strip()
        if re.match(r'(Copyright|\(c\)|©)', line, re.I):
            continue
        line = re.sub(r'^SPDX-FileCopyrightText:\s*', '', line)
        line = re.sub(r'^[0-9][0-9, -]*\s+', '', line)
        if line:
            names.add(line)
    return names


def check(source_dir):
    """(passed, what was found) for the tree at source_dir."""
    lint = subprocess.run(['reuse', '--root', source_dir, 'lint'], capture_output=True, text=True)
    if lint.returncode != 0:
        return False, (lint.stdout + lint.stderr
                       + '\nFAIL: reuse lint: the source tree is not REUSE compliant')
    report = ['reuse lint: compliant']

    paragraphs = debian_paragraphs(source_dir + '/packaging/linux/copyright')
    failures = []
    files = reuse_files(source_dir)
    for path, (licences, text) in sorted(files.items()):
        matching = [p for p in paragraphs
                    if any(fnmatch.fnmatchcase(path, pattern) for pattern in p['Files'].split())]
        if not matching:
            failures.append('%s: no paragraph of the copyright file covers it' % path)
            continue
        paragraph = matching[-1]
        debian = SPDX_FOR_DEBIAN.get(paragraph['License'].split('\n')[0])
        if {debian} != licences:
            failures.append('%s: REUSE says %s, the copyright file %s'
                            % (path, ' AND '.join(sorted(licences)), paragraph['License']))
        for holder in holders(text) - holders(paragraph['Copyright']):
            failures.append('%s: the copyright file does not name %s' % (path, holder))
    if failures:
        report.append('FAIL: packaging/linux/copyright disagrees with the REUSE information:\n  '
                      + '\n  '.join(failures))
        return False, '\n'.join(report)
    report.append('PASS: the copyright file agrees with the REUSE information of %d files'
                  % len(files))
    return True, '\n'.join(report)


# The fixture: a small tree in step, with a file of others under another
# licence and a picture that .reuse/dep5 covers.
OURS = '2026 The Orvendel developers'
# Split, so that reuse does not take the fixture's tags for this file's.
TAG = 'SPDX-'
GOOD_TREE = {
    'src/main.cpp': f'// {TAG}FileCopyrightText: {OURS}\n'
                    f'// {TAG}License-Identifier: GPL-3.0-or-later\nint main() {{ return 0; }}\n',
    'third/lib.c': f'/* {TAG}FileCopyrightText: 2020 Jane Roe\n'
                   f' * {TAG}License-Identifier: MIT */\nint lib;\n',
    'picture.png': '\x89PNG\n',
    '.reuse/dep5': 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\n'
                   'Files: picture.png packaging/linux/copyright\n'
                   'Copyright: %s\nLicense: GPL-3.0-or-later\n' % OURS,
    'packaging/linux/copyright':
        'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\n'
        'Files: *\nCopyright: %s\nLicense: GPL-3+\n\n'
        'Files: third/*\nCopyright: 2020 Jane Roe\nLicense: Expat\n\n'
        'License: GPL-3+\n The GPL.\n\nLicense: Expat\n The MIT licence.\n' % OURS,
}
LICENCE_TEXTS = ['GPL-3.0-or-later', 'MIT']


def replaced(path, old, new):
    assert old in GOOD_TREE[path], (path, old)
    return {path: GOOD_TREE[path].replace(old, new)}


# (fault, the files it changes, what the check must say about it)
FAULTS = [
    ('a file without SPDX lines', {'src/new.cpp': 'int x;\n'}, 'src/new.cpp'),
    ('a file of others whose licence has no paragraph',
     replaced('packaging/linux/copyright', 'Files: third/*', 'Files: third/*.h'),
     'third/lib.c: REUSE says MIT, the copyright file GPL-3+'),
    ('a paragraph that names another licence',
     replaced('packaging/linux/copyright', 'License: Expat\n\n', 'License: GPL-3+\n\n'),
     'third/lib.c: REUSE says MIT, the copyright file GPL-3+'),
    ('a holder the copyright file does not name',
     replaced('third/lib.c', f' * {TAG}License', f' * {TAG}FileCopyrightText: 2021 Richard Doe\n'
              f' * {TAG}License'),
     'third/lib.c: the copyright file does not name Richard Doe'),
    ('.reuse/dep5 out of step with the copyright file',
     {'.reuse/dep5': GOOD_TREE['.reuse/dep5'].replace('Files: picture.png packaging',
                                                      'Files: packaging')
      + '\nFiles: picture.png\nCopyright: 2020 Jane Roe\nLicense: MIT\n'},
     'picture.png: REUSE says MIT, the copyright file GPL-3+'),
    ('a file no paragraph covers',
     replaced('packaging/linux/copyright', 'Files: *\n', 'Files: src/* packaging/*\n'),
     'picture.png: no paragraph of the copyright file covers it'),
]


def write_tree(root, files, source_dir):
    os.makedirs(root + '/LICENSES')
    for licence in LICENCE_TEXTS:
        shutil.copy(f'{source_dir}/LICENSES/{licence}.txt', root + '/LICENSES')
    for path, text in files.items():
        os.makedirs(os.path.dirname(f'{root}/{path}'), exist_ok=True)
        with open(f'{root}/{path}', 'w', encoding='utf-8') as f:
            f.write(text)


def self_test(source_dir):
    failed = []
    for fault, change, expected in [('none', {}, None)] + FAULTS:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root + '/tree', dict(GOOD_TREE, **change), source_dir)
            passed, said = check(root + '/tree')
        if expected is None and not passed:
            failed.append('the tree without a fault fails:\n' + said)
        elif expected is not None and (passed or expected not in said):
            failed.append(f'{fault}: not found as "{expected}"; the check said:\n{said}')
        else:
            print(f'{fault}: ' + ('passes' if passed else f'found ("{expected}")'))
    if failed:
        sys.exit('FAIL: ' + '\nFAIL: '.join(failed))


def main():
    if sys.argv[1] == '--self-test':
        self_test(sys.argv[2])
        return
    passed, said = check(sys.argv[1])
    print(said)
    if not passed:
        sys.exit(1)


if __name__ == '__main__':
    main()
