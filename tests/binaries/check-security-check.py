#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Shows the security check right on fixtures: programs built fully hardened
and without one hardening flag each.

Usage: check-security-check.py CHECK FIXTURE=PROPERTIES...

PROPERTIES names, comma-separated, the properties the check must fail on
FIXTURE, and no other; empty for a fully hardened fixture, on which it must
pass. The check reads FIXTURE's link map, FIXTURE.map. The check must report the same properties for every fixture, and each
of them must be the only failure of some fixture: a property no fixture
takes away alone is not shown to be checked.

The fully hardened fixture is then judged twice more: without a map,
CANARY and FORTIFY must fail, and nothing else; with the map of a fixture
built without a canary, whose functions lie elsewhere, the check must
refuse the map (exit status 2) rather than judge by it.
"""
import re
import subprocess
import sys

LINE = re.compile(r'^(PASS|FAIL) (.+) ([A-Z_]+): (.*)$')


def run(check, fixture, linkmap):
    """The check's result on FIXTURE, judged with LINKMAP (None: no map)."""
    arguments = ['--map', linkmap] if linkmap else []
    result = subprocess.run([sys.executable, check, *arguments, fixture],
                            capture_output=True, text=True)
    print(result.stdout + result.stderr, end='')
    return result


def main():
    if len(sys.argv) < 3:
        sys.exit('usage: check-security-check.py CHECK FIXTURE=PROPERTIES...')
    check = sys.argv[1]
    problems = []
    reported = None
    shown_alone = set()
    hardened = without_canary = None
    for argument in sys.argv[2:]:
        fixture, _, expected = argument.rpartition('=')
        expected = set(filter(None, expected.split(',')))
        if not expected:
            hardened = fixture
        elif expected == {'CANARY'} and without_canary is None:
            without_canary = fixture
        result = run(check, fixture, fixture + '.map')
        lines = [LINE.match(line) for line in result.stdout.splitlines()]
        if not lines or None in lines or any(m.group(2) != fixture for m in lines):
            problems.append('%s: unexpected output' % fixture)
            continue
        properties = [m.group(3) for m in lines]
        failed = {m.group(3) for m in lines if m.group(1) == 'FAIL'}
        if len(set(properties)) != len(properties):
            problems.append('%s: a property reported twice' % fixture)
        if reported is None:
            reported = set(properties)
        elif set(properties) != reported:
            problems.append('%s: properties %s, where the first fixture had %s'
                            % (fixture, ' '.join(sorted(properties)), ' '.join(sorted(reported))))
        if failed != expected:
            problems.append('%s: failed %s, expected to fail %s'
                            % (fixture, ' '.join(sorted(failed)) or 'nothing',
                               ' '.join(sorted(expected)) or 'nothing'))
        if result.returncode != (1 if expected else 0):
            problems.append('%s: exit status %d' % (fixture, result.returncode))
        if len(expected) == 1:
            shown_alone |= expected
    for prop in sorted((reported or set()) - shown_alone):
        problems.append('no fixture fails %s alone' % prop)

    if hardened is None or without_canary is None:
        problems.append('no fully hardened fixture and none that lacks a canary alone')
    else:
        # Without a map the own code is unknown: both properties it decides fail.
        result = run(check, hardened, None)
        failed = {m.group(3) for m in map(LINE.match, result.stdout.splitlines())
                  if m and m.group(1) == 'FAIL'}
        if failed != {'CANARY', 'FORTIFY'} or result.returncode != 1:
            problems.append('%s without a map: failed %s, exit status %d; expected CANARY and '
                            'FORTIFY, exit status 1' % (hardened, ' '.join(sorted(failed)) or 'nothing',
                                                         result.returncode))
        # Another link's map does not fit these functions: refused, not used.
        result = run(check, hardened, without_canary + '.map')
        if result.returncode != 2:
            problems.append('%s with the map of %s: exit status %d, not 2'
                            % (hardened, without_canary, result.returncode))
    for problem in problems:
        print('FAIL: ' + problem)
    if problems:
        sys.exit(1)
    print('PASS: the check fails each fixture on exactly the property it lacks: %s'
          % ' '.join(sorted(reported)))


if __name__ == '__main__':
    main()
