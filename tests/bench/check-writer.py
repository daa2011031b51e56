# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""bench/write-tables puts a run's tables between its section's markers,
under a line that dates the run and names the machine and the commit, and
changes nothing else: not the text around, not the other section; a second
run replaces the first. A page without exactly one pair of markers for the
section, in order, is left as it was and the writer fails.

Usage: check-writer.py SOURCE_DIR
"""
import datetime
import os
import subprocess
import sys
import tempfile

ABOVE = '# Benchmarks\n\nThe method, in prose.\n\n'
LINUX = '<!-- bench/run: linux begin -->\n\nNot yet written.\n\n<!-- bench/run: linux end -->\n'
BETWEEN = '\nSome words between the sections.\n\n'
WINDOWS = '<!-- bench/run: windows begin -->\n\nOld windows tables.\n\n<!-- bench/run: windows end -->\n'
BELOW = '\n## Earlier measurements\n\nKept as they are.\n'
PAGE = ABOVE + LINUX + BETWEEN + WINDOWS + BELOW

# Pages the writer must refuse, and leave as they are.
BROKEN_PAGES = {
    'no markers': ABOVE + BELOW,
    'only the begin marker': ABOVE + '<!-- bench/run: linux begin -->\n' + BELOW,
    'the end marker first': ABOVE + '<!-- bench/run: linux end -->\n<!-- bench/run: linux begin -->\n',
    'the section twice': PAGE + LINUX,
    'another section only': ABOVE + WINDOWS,
}


def main():
    source_dir = sys.argv[1]
    writer = os.path.join(source_dir, 'bench', 'write-tables')
    head = subprocess.run(['git', '-C', source_dir, 'rev-parse', '--short=12', 'HEAD'],
                          capture_output=True, text=True, check=True).stdout.strip()
    failures = []

    def expect(condition, message):
        if not condition:
            failures.append(message)

    with tempfile.TemporaryDirectory() as work:
        page = os.path.join(work, 'benchmarks.md')
        tables = os.path.join(work, 'tables.md')

        def write(section, text, note=None):
            open(tables, 'w', encoding='utf-8').write(text)
            return subprocess.run([writer, section, tables, page] + ([note] if note else []),
                                  capture_output=True, text=True)

        open(page, 'w', encoding='utf-8').write(PAGE)
        first = '| | tool (kB) | minimal program (kB) | tool ÷ minimal program |\n| --- | ---: | ---: | ---: |\n| after start-up | 2 | 1 | 2.000 |\n'
        result = write('linux', first, 'A quick run.')
        expect(result.returncode == 0, f'the writer failed: {result.stderr}')
        written = open(page, encoding='utf-8').read()
        expect(written.startswith(ABOVE), 'the text above the sections changed')
        expect(written.endswith(BETWEEN + WINDOWS + BELOW), 'the text after the linux section changed')
        section = written[len(ABOVE):len(written) - len(BETWEEN + WINDOWS + BELOW)]
        expect(section.startswith('<!-- bench/run: linux begin -->\n')
               and section.endswith('<!-- bench/run: linux end -->\n'), 'the markers moved')
        expect(first in section, 'the tables are not in the section')
        expect('Not yet written.' not in section, 'the old contents stayed')
        measured = [line for line in section.split('\n') if line.startswith('Measured ')]
        expect(len(measured) == 1, f'not one "Measured" line: {measured}')
        line = measured[0] if measured else ''
        for fact in (datetime.date.today().isoformat(), f'on {len(os.sched_getaffinity(0))} cores',
                     f'commit {head}', 'Debian', 'A quick run.'):
            expect(fact in line, f'the measurement line lacks "{fact}": {line}')
        expect(section.index(line) < section.index(first), 'the measurement line is not above the tables')

        second = '| | tool (kB) | minimal program (kB) | tool ÷ minimal program |\n| --- | ---: | ---: | ---: |\n| after start-up | 3 | 1 | 3.000 |\n'
        result = write('linux', second)
        written = open(page, encoding='utf-8').read()
        expect(result.returncode == 0 and second in written and first not in written
               and 'A quick run.' not in written, 'a second run did not replace the first')
        expect(written.count('Measured ') == 1, 'a second run added a second measurement line')

        result = write('windows', 'Windows tables.\n')
        written = open(page, encoding='utf-8').read()
        expect(result.returncode == 0 and second in written and 'Windows tables.' in written
               and 'Old windows tables.' not in written,
               'writing the windows section did not replace it alone')

        for name, broken in BROKEN_PAGES.items():
            open(page, 'w', encoding='utf-8').write(broken)
            result = write('linux', first)
            expect(result.returncode != 0, f'{name}: the writer did not fail')
            expect(open(page, encoding='utf-8').read() == broken, f'{name}: the page changed')

    for failure in failures:
        print('FAIL: ' + failure)
    if failures:
        sys.exit(1)
    print('the tables land between their markers, dated, and nothing else changes')


if __name__ == '__main__':
    main()
