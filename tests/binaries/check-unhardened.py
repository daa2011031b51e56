#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Shows that the security check sees the tool's own code: the tool built
with -DORVENDEL_HARDENING=OFF, against the same Qt (for Windows the static,
hardened Qt), must fail CANARY, naming every own object to which the
hardened build gives canaries.

Usage: check-unhardened.py CHECK HARDENED_EXE HARDENED_MAP BUILD_DIR EXE_NAME
                           SOURCE_DIR CMAKE_ARGUMENTS...

Configures SOURCE_DIR in BUILD_DIR with CMAKE_ARGUMENTS and
-DORVENDEL_HARDENING=OFF, builds the tool there (BUILD_DIR/src/EXE_NAME),
and runs CHECK on the hardened exe and on that one, each with its link map.
"""
import os
import re
import subprocess
import sys


def check(command, exe, linkmap):
    """The check's exit status and {property: (passed, why)}."""
    result = subprocess.run([sys.executable, command, '--map', linkmap, exe],
                            capture_output=True, text=True)
    print(result.stdout + result.stderr, end='')
    lines = re.findall(r'^(PASS|FAIL) \S.* ([A-Z_]+): (.*)$', result.stdout, re.M)
    return result.returncode, {prop: (verdict == 'PASS', why) for verdict, prop, why in lines}


def objects(why):
    """The objects a CANARY line names: 'OBJECT (details)', '; '-separated."""
    listed = why.split(': ', 1)[1] if ': ' in why else ''
    return {item.split(' (')[0] for item in listed.split('; ') if ' (' in item}


def main():
    if len(sys.argv) < 7:
        sys.exit(__doc__.split('\n\n')[1])
    command, hardened, hardened_map, build, name, source = sys.argv[1:7]
    configure = ['cmake', '-S', source, '-B', build, *sys.argv[7:],
                 '-DORVENDEL_HARDENING=OFF', '-DBUILD_TESTING=OFF']
    for step in (configure, ['cmake', '--build', build, '--target', 'orvendel',
                             '-j%d' % (os.cpu_count() or 1)]):
        result = subprocess.run(step, capture_output=True, text=True)
        if result.returncode:
            print(result.stdout + result.stderr, end='')
            sys.exit('FAIL: %s failed' % ' '.join(step))
    print('built the tool with -DORVENDEL_HARDENING=OFF in %s' % build)

    status, properties = check(command, hardened, hardened_map)
    passed, why = properties.get('CANARY', (False, 'not reported'))
    protected = objects(why)
    if not passed or not protected:
        sys.exit('FAIL: the hardened exe has no own object with canaries to compare with')

    exe = os.path.join(build, 'src', name)
    status, properties = check(command, exe, os.path.join(build, 'src', 'orvendel.map'))
    passed, why = properties.get('CANARY', (True, 'not reported'))
    problems = []
    if status != 1:
        problems.append('the check exited with %d, not 1' % status)
    if passed:
        problems.append('CANARY passed: %s' % why)
    missing = sorted(protected - objects(why))
    if missing:
        problems.append('CANARY does not name %s, which the hardened build protects'
                        % ', '.join(missing))
    for problem in problems:
        print('FAIL: ' + problem)
    if problems:
        sys.exit(1)
    print('PASS: the check refuses the unhardened tool on CANARY, naming %s'
          % ', '.join(sorted(protected)))


if __name__ == '__main__':
    main()
