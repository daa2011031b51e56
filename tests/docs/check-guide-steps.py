#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the students' guide against a release folder, as a student meets
the two: what the guide's list says to download is there; its Linux
command, the block marked as tested by this script, passes in a folder that holds only
SHA256SUMS and one of the other downloads (a student takes the zip for
their Windows), fails once one of them is damaged or missing, and prints only words
that the guide tells the student to look for; every file that the guide
says to open in Notepad has Windows line ends; and every file that its
certutil and Get-FileHash lines hash is one that SHA256SUMS lists (an exe
by the folder its zip extracts to, as FOLDER/orvendel.exe) and that is in
the folder the guide had the student open before it.

Usage: check-guide-steps.py RELEASE_DIR [GUIDE]
GUIDE: docs/zh_CN/使用说明.md of this tree, unless given.
Prints each problem and exits with 1 if there is any.
"""
import os
import re
import subprocess
import sys
import tempfile
import zipfile

import doc_blocks

HERE = os.path.dirname(os.path.abspath(__file__))


def member_name(info):
    """A zip member's name as a Chinese Windows shows it: without the UTF-8
    flag the name is stored in GBK, as Windows' own zip folders read it.
    (orig_filename is the stored name as CP437 in every Python; newer
    ones put the UTF-8 name stored beside it into filename.)"""
    if info.flag_bits & 0x800:
        return info.filename
    return info.orig_filename.encode('cp437').decode('gbk')


def release_files(release_dir):
    """{name: bytes} of the release folder's files and of the zip's members."""
    files = {}
    for name in sorted(os.listdir(release_dir)):
        path = os.path.join(release_dir, name)
        if not os.path.isfile(path):
            continue
        with open(path, 'rb') as f:
            files[name] = f.read()
        if name.endswith('.zip'):
            with zipfile.ZipFile(path) as archive:
                for info in archive.infolist():
                    files.setdefault(member_name(info), archive.read(info))
    return files


def listed(sums):
    """The names SHA256SUMS lists."""
    return [line.split(b'  ', 1)[1].decode() for line in sums.splitlines() if b'  ' in line]


def named(text, names):
    """The names that occur in the text, the longest first."""
    found = []
    for name in sorted(names, key=len, reverse=True):
        if name in text:
            found.append(name)
            text = text.replace(name, ' ')
    return found


def run(command, folder, language):
    env = dict(os.environ, LC_ALL='C.UTF-8', LANGUAGE=language)
    return subprocess.run(['bash', '-c', command], cwd=folder, env=env, capture_output=True, text=True)


def check_linux_command(command, markdown, files, downloads):
    """The guide's Linux command, run where only the downloads are."""
    problems = []
    checked = [name for name in downloads if name in listed(files.get('SHA256SUMS', b''))]
    if not checked:
        return ['SHA256SUMS lists none of the files the guide says to download: %s' % ', '.join(downloads)]
    said = re.sub(r'\s+', '', markdown)
    with tempfile.TemporaryDirectory() as folder:
        for name in downloads:
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(files[name])
        # English, and Chinese as coreutils' own translation has it.
        for language in ('C', 'zh_CN'):
            result = run(command, folder, language)
            if result.returncode != 0:
                problems.append('"%s" in a folder with only %s exits with %d (LANGUAGE=%s): %s'
                                % (command, ', '.join(downloads), result.returncode, language,
                                   (result.stdout + result.stderr).strip()))
                continue
            for name in checked:
                status = re.search(r'^%s: (\S+)$' % re.escape(name), result.stdout, re.M)
                if not status:
                    problems.append('"%s" says nothing of %s (LANGUAGE=%s): %s'
                                    % (command, name, language, result.stdout.strip()))
                elif status.group(1) not in said:
                    problems.append('"%s" says "%s" of a good %s, which the guide does not mention'
                                    % (command, status.group(1), name))
        for name in checked:
            path = os.path.join(folder, name)
            damaged = bytearray(files[name])
            damaged[len(damaged) // 2] ^= 0x01
            with open(path, 'wb') as f:
                f.write(damaged)
            for language in ('C', 'zh_CN'):
                result = run(command, folder, language)
                status = re.search(r'^%s: (\S+)$' % re.escape(name), result.stdout, re.M)
                if result.returncode == 0:
                    problems.append('"%s" passes with a damaged %s' % (command, name))
                elif status and status.group(1) not in said:
                    problems.append('"%s" says "%s" of a damaged %s, which the guide does not mention'
                                    % (command, status.group(1), name))
            os.remove(path)
            result = run(command, folder, 'C')
            if result.returncode == 0:
                problems.append('"%s" passes without %s, as when a browser saved it under another name'
                                % (command, name))
            with open(path, 'wb') as f:
                f.write(files[name])
    return problems


def check(guide, release_dir):
    with open(guide, encoding='utf-8') as f:
        markdown = f.read()
    files = release_files(release_dir)
    problems = []
    try:
        linux = doc_blocks.tested_block(guide, 'tests/docs/check-guide-steps.py').strip()
    except LookupError as error:
        return [str(error)]

    # The files the guide's list says to download: "- NAME：what it is".
    downloads = [item.group(1) for item in re.finditer(r'^\s*[-*]\s+(\S+?)\s*[：:]', markdown, re.M)
                 if item.group(1) in files]
    if 'SHA256SUMS' not in downloads or len(downloads) < 2:
        problems.append('the guide\'s list of downloads names %s, not SHA256SUMS and what it checks'
                        % (', '.join(downloads) or 'no file of the release'))
    else:
        # A student downloads one zip, the one for their Windows, and
        # SHA256SUMS.
        for name in downloads:
            if name != 'SHA256SUMS':
                problems += check_linux_command(linux, markdown, files, ['SHA256SUMS', name])

    # Notepad on Windows 7 shows a file of bare line feeds as one line. The
    # files to open are those named right after 记事本, up to the next mark.
    text = re.sub(r'<!--.*?-->', '', markdown, flags=re.S)
    notepad = []
    for clause in re.findall(r'记事本([^，。；：！？\n]*)', text):
        notepad += named(clause, files)
    if not notepad:
        problems.append('the guide names no file of the release to open in Notepad')
    for name in notepad:
        data = files[name]
        if not data.endswith(b'\r\n') or data.count(b'\n') != data.count(b'\r\n'):
            problems.append('the guide says to open %s in Notepad, but its lines do not all end in CR LF' % name)

    # What the Windows commands hash must have a line in SHA256SUMS.
    commands = sorted(list(re.finditer(r'certutil\s+-hashfile\s+(\S+)\s+SHA256', text))
                      + list(re.finditer(r'Get-FileHash\s+(?:-Path\s+)?([^\s；;，。]+)', text)),
                      key=lambda command: command.start())
    hashed = [command.group(1) for command in commands]
    # ...and is in the folder where the guide last sent the student, "NAME
    # 所在的文件夹": the exe's for orvendel.exe, the zip's (压缩包) for a zip.
    # A command that follows the step into the download folder hashes no exe.
    folders = [(folder.start(), folder.group(1))
               for folder in re.finditer(r'([^\s，。；：、“”（）]+)\s*所在的文件夹', text)]
    for command in commands:
        name = command.group(1)
        opened = [folder for at, folder in folders if at < command.start()]
        wanted = (name, '压缩包') if name.endswith('.zip') else (name,)
        if not opened:
            problems.append('the guide hashes %s before it says which folder to open' % name)
        elif not any(what in opened[-1] for what in wanted):
            problems.append('the guide hashes %s in the folder where it left the student, "%s所在的文件夹",'
                            ' where it is not' % (name, opened[-1]))
    fences = doc_blocks.fences(doc_blocks.parse(markdown))
    if not any('certutil' in line for fence in fences for line in fence.body):
        problems.append('the guide has no block with a certutil line')
    # (An exe is hashed in the folder its zip was extracted to: SHA256SUMS
    # lists it as FOLDER/NAME.)
    sums = listed(files.get('SHA256SUMS', b''))
    for name in hashed:
        if not any(line == name or line.endswith('/' + name) for line in sums):
            problems.append('the guide hashes %s, which SHA256SUMS does not list' % name)
    return problems


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit('usage: check-guide-steps.py RELEASE_DIR [GUIDE]')
    release_dir = sys.argv[1]
    guide = sys.argv[2] if len(sys.argv) == 3 else os.path.join(HERE, '..', '..', 'docs/zh_CN/使用说明.md')
    problems = check(guide, release_dir)
    for problem in problems:
        print('FAIL: %s' % problem)
    if problems:
        sys.exit(1)
    print('PASS: %s holds for the release in %s' % (os.path.normpath(guide), release_dir))


if __name__ == '__main__':
    main()
