# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the shell scripts that run on their own (those git sees whose
first line is a #! for bash or sh) as CONTRIBUTING.md asks:

  comment   after the licence lines, an opening comment says what the script
            does and how it is called: a "Usage:" line, or the script named
            by its path ("./test --windows", "bench/run --quick");
  set       the first command is `set -euo pipefail`, or `set -uo pipefail`
            where a failure must not stop the rest; in a script that can
            also be sourced, the first command of its own part (under
            `if [ "${BASH_SOURCE[0]}" = "$0" ]; then`).

Usage: check-shell-scripts.py SOURCE_DIR
       check-shell-scripts.py --self-test
           small scripts that break each rule must fail on it, and good
           ones pass
"""
import re
import subprocess
import sys

SHEBANG = re.compile(r'#!(/usr/bin/env (bash|sh)|/bin/(bash|sh))\b')
SET = re.compile(r'set -e?uo pipefail$')
OWN_PART = 'if [ "${BASH_SOURCE[0]}" = "$0" ]; then'


def faults(path, text):
    """What path, a shell script with text, breaks: [(rule, why)]."""
    lines = text.split('\n')
    name = path.rsplit('/', 1)[-1]
    body = 1
    while body < len(lines) and lines[body].startswith('# SPDX-'):
        body += 1
    comment = []
    while body < len(lines) and lines[body].startswith('#'):
        comment.append(lines[body])
        body += 1
    found = []
    words = ' '.join(comment)
    if not re.search(r'\w', words):
        found.append(('comment', 'no opening comment after the licence lines'))
    elif not ('Usage:' in words or re.search(rf'(\./|\w/){re.escape(name)}\b', words)):
        found.append(('comment', f'the opening comment does not say how it is called '
                                 f'(a "Usage:" line, or {name} named by its path)'))
    commands = [line.strip() for line in lines[body:]
                if line.strip() and not line.strip().startswith('#')]
    first = commands[0] if commands else ''
    if not SET.match(first):
        own = commands.index(OWN_PART) if OWN_PART in commands else None
        if own is None or own + 1 >= len(commands) or not SET.match(commands[own + 1]):
            found.append(('set', f'the first command is "{first}", not set -euo pipefail '
                                 f'(or set -uo pipefail)'))
    return found


def scripts(source_dir):
    listing = subprocess.run(['git', '-C', source_dir, 'ls-files', '-z', '--cached', '--others',
                              '--exclude-standard'], capture_output=True, text=True)
    if listing.returncode != 0:
        sys.exit(f'FAIL: git cannot list the files of {source_dir}: {listing.stderr.strip()}')
    for path in sorted(set(listing.stdout.split('\0')) - {''}):
        try:
            with open(f'{source_dir}/{path}', encoding='utf-8') as f:
                text = f.read()
        except (FileNotFoundError, IsADirectoryError, UnicodeDecodeError):
            continue
        if SHEBANG.match(text):
            yield path, text


# (Its tags split, so that reuse does not take them for this file's.)
TAG = 'SPDX-'
HEADER = (f'#!/usr/bin/env bash\n# {TAG}FileCopyrightText: 2026 X\n'
          f'# {TAG}License-Identifier: GPL-3.0-or-later\n')
# (case, path, text, the rules it breaks)
CASES = [
    ('good', 'scripts/tidy', HEADER + '# Tidies.\n# Usage: scripts/tidy DIR\nset -euo pipefail\n'
     'rm -rf "$1"\n', []),
    ('named by its path, set -uo', 'test', HEADER + '# Runs it all.\n# ./test --quick: less.\n\n'
     'set -uo pipefail\n', []),
    ('sourced too', 'lib/inputs', HEADER + '# Lists inputs.\n# Usage: lib/inputs STAGE\n'
     'inputs() { echo a; }\n' + OWN_PART + '\n    set -euo pipefail\n    inputs\nfi\n', []),
    ('no comment', '.ci/run', HEADER + '\nset -euo pipefail\nexec ./test\n', ['comment']),
    ('only licence lines', 'run', HEADER + 'set -euo pipefail\n', ['comment']),
    ('not how it is called', 'scripts/tidy', HEADER + '# Tidies the tree.\nset -euo pipefail\n',
     ['comment']),
    ('named without its path', 'test', HEADER + '# Runs every test.\nset -euo pipefail\n',
     ['comment']),
    ('no set', 'scripts/tidy', HEADER + '# Usage: scripts/tidy\ncd "$1"\nrm -rf build\n', ['set']),
    ('set -e only', 'scripts/tidy', HEADER + '# Usage: scripts/tidy\nset -e\n', ['set']),
    ('set after a command', 'scripts/tidy', HEADER + '# Usage: scripts/tidy\ncd /\n'
     'set -euo pipefail\n', ['set']),
    ('sourced too, its own part without set', 'lib/inputs', HEADER + '# Usage: lib/inputs\n'
     'inputs() { echo a; }\n' + OWN_PART + '\n    inputs\nfi\n', ['set']),
]


def self_test():
    wrong = []
    for case, path, text, rules in CASES:
        broken = sorted({rule for rule, _ in faults(path, text)})
        if broken != sorted(rules):
            wrong.append(f'{case}: breaks {broken or "nothing"}, not {rules or "nothing"}')
    if not SHEBANG.match(HEADER) or SHEBANG.match('#!/usr/bin/env python3\n'):
        wrong.append('the #! line of a shell script is not told from that of another')
    for line in wrong:
        print('FAIL: ' + line)
    if wrong:
        sys.exit(1)
    print(f'each of {len(CASES)} scripts judged right')


def main():
    if sys.argv[1] == '--self-test':
        self_test()
        return
    count, failed = 0, False
    for path, text in scripts(sys.argv[1]):
        count += 1
        for rule, why in faults(path, text):
            print(f'FAIL: {path}: {rule}: {why}')
            failed = True
    if failed:
        sys.exit(1)
    print(f'PASS: {count} shell scripts open with what they do and how they are called, '
          f'and with set -euo pipefail')


if __name__ == '__main__':
    main()
