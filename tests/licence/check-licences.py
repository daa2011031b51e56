# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the licensing of the source tree: `reuse lint` passes (every file
has its copyright and licence), and the Debian package's copyright file
agrees with it: for every file, the last paragraph of packaging/linux/copyright
whose Files match it names the same licence as the file's own REUSE
information, and every copyright holder the file names.

Usage: python3 check-licences.py SOURCE_DIR
"""
import fnmatch
import re
import subprocess
import sys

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


def main():
    source_dir = sys.argv[1]
    lint = subprocess.run(['reuse', '--root', source_dir, 'lint'], capture_output=True, text=True)
    if lint.returncode != 0:
        print(lint.stdout + lint.stderr)
        sys.exit('FAIL: reuse lint: the source tree is not REUSE compliant')
    print('reuse lint: compliant')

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
        sys.exit('FAIL: packaging/linux/copyright disagrees with the REUSE information:\n  '
                 + '\n  '.join(failures))
    print('PASS: the copyright file agrees with the REUSE information of %d files' % len(files))


if __name__ == '__main__':
    main()
