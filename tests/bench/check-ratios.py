# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Recomputes every column headed `A ÷ B` in the Markdown tables of a page:
in each row, the figure must be column A over column B, as printed, to the
figure's own last digit. Units in the headers, `(µs)`, `(ms)`, `(kB)`, are
taken into account; a figure with `%` is a hundredth. A section that
bench/run wrote (between its markers, under its "Measured" line) must hold
at least one such figure, so that the check cannot pass by finding none.

Usage: check-ratios.py PAGE
       check-ratios.py --self-test
"""
import re
import sys
from decimal import Decimal

UNITS = {'ns': Decimal('1e-9'), 'µs': Decimal('1e-6'), 'us': Decimal('1e-6'),
         'ms': Decimal('1e-3'), 's': Decimal(1), 'bytes': Decimal(1), 'kB': Decimal(1000),
         'MB': Decimal(10) ** 6, 'chars': Decimal(1)}


def tables(text):
    """Each table as (its line number, header cells, rows of cells)."""
    lines = text.split('\n')
    found = []
    i = 0
    while i < len(lines) - 1:
        if lines[i].startswith('|') and re.fullmatch(r'\|( *:?-+:? *\|)+', lines[i + 1].strip()):
            header = cells(lines[i])
            rows = []
            j = i + 2
            while j < len(lines) and lines[j].startswith('|'):
                rows.append((j + 1, cells(lines[j])))
                j += 1
            found.append((i + 1, header, rows))
            i = j
        else:
            i += 1
    return found


def cells(line):
    return [cell.strip() for cell in line.strip().strip('|').split('|')]


def name_and_unit(header):
    match = re.fullmatch(r'(.*?) \((\S+)\)', header)
    if match and match.group(2) in UNITS:
        return match.group(1), UNITS[match.group(2)]
    return header, Decimal(1)


def number(cell):
    """(value, the half unit of its last printed digit)."""
    percent = cell.endswith('%')
    text = cell.rstrip('%').strip()
    value = Decimal(text)
    half = Decimal(1).scaleb(value.as_tuple().exponent) / 2
    if percent:
        value, half = value / 100, half / 100
    return value, half


def problems(text):
    found = []
    checked = 0
    for line, header, rows in tables(text):
        names = [name_and_unit(cell) for cell in header]
        for column, cell in enumerate(header):
            if ' ÷ ' not in cell:
                continue
            numerator, denominator = cell.split(' ÷ ', 1)
            where = {name: index for index, (name, _) in enumerate(names)}
            if numerator not in where or denominator not in where:
                found.append(f'line {line}: "{cell}" does not name two columns of its table')
                continue
            a_column, b_column = where[numerator], where[denominator]
            for row_line, row in rows:
                try:
                    a = number(row[a_column])[0] * names[a_column][1]
                    b = number(row[b_column])[0] * names[b_column][1]
                    printed, half = number(row[column])
                    ratio = a / b
                except (IndexError, ArithmeticError, ValueError):
                    found.append(f'line {row_line}: "{cell}" has no figures to check')
                    continue
                if abs(ratio - printed) > half:
                    found.append(f'line {row_line}: {row[column]} under "{cell}", but '
                                 f'{row[a_column]} / {row[b_column]} is {ratio:.6g}')
                checked += 1
    return found, checked


SELF_TEST = [
    # table, whether the check must find a fault
    ('| | tool (kB) | minimal (kB) | tool ÷ minimal |\n| --- | ---: | ---: | ---: |\n'
     '| start | 88000 | 85000 | 1.035 |\n', False),
    ('| | tool (kB) | minimal (kB) | tool ÷ minimal |\n| --- | ---: | ---: | ---: |\n'
     '| start | 88000 | 85000 | 1.036 |\n', True),
    # Rounded columns that no longer give the ratio printed beside them.
    ('| | tool (MB) | minimal (MB) | tool ÷ minimal |\n| --- | --- | --- | --- |\n'
     '| size | 12.8 | 12.8 | 1.004 |\n', True),
    # Units: 0.110 µs over 1.02 ms.
    ('| fields | compose (µs) | keystroke (ms) | compose ÷ keystroke |\n| --- | --- | --- | --- |\n'
     '| default | 0.110 | 1.02 | 0.0108 % |\n', False),
    ('| fields | compose (µs) | keystroke (ms) | compose ÷ keystroke |\n| --- | --- | --- | --- |\n'
     '| default | 0.110 | 1.02 | 0.0108 |\n', True),
    ('| | tool (ms) | minimal (ms) | tool ÷ baseline |\n| --- | --- | --- | --- |\n'
     '| start | 2 | 1 | 2.0 |\n', True),
    # A median of ratios is not checked against the medians.
    ('| | tool (ms) | minimal (ms) | ratio, median of the pairs\' |\n| --- | --- | --- | --- |\n'
     '| start | 195.0 | 192.0 | 1.040 |\n', False),
]


MEASURED = 'Measured 2026-12-16 by `bench/run` on 2 cores.\n\n'
SELF_TEST += [
    # A measured section must have something to check.
    ('<!-- bench/run: linux begin -->\n' + MEASURED + '| a | b |\n| --- | --- |\n| 1 | 2 |\n'
     '<!-- bench/run: linux end -->\n', True),
    ('<!-- bench/run: linux begin -->\n' + MEASURED + SELF_TEST[0][0]
     + '<!-- bench/run: linux end -->\n', False),
    ('<!-- bench/run: linux begin -->\nNot yet written.\n<!-- bench/run: linux end -->\n', False),
]


def self_test():
    failures = []
    for table, must_fail in SELF_TEST:
        found, _ = page_problems('Text above.\n\n' + table + '\nText below.\n')
        if bool(found) != must_fail:
            failures.append(('passed' if must_fail else 'failed: ' + '; '.join(found)) + '\n' + table)
    for failure in failures:
        print('FAIL: the check ' + failure)
    if failures:
        sys.exit(1)
    print('each wrong ratio found; right ones pass')


def sections(text):
    """name -> text between the markers bench/run writes within."""
    return dict(re.findall(r'^<!-- bench/run: (\S+) begin -->$(.*?)^<!-- bench/run: \1 end -->$',
                           text, re.M | re.S))


def page_problems(text):
    found, checked = problems(text)
    for name, section in sections(text).items():
        if re.search(r'^Measured ', section, re.M) and not problems(section)[1]:
            found.append(f'section "{name}" holds measurements but no figure headed "A ÷ B"')
    return found, checked


def main():
    if sys.argv[1] == '--self-test':
        self_test()
        return
    found, checked = page_problems(open(sys.argv[1], encoding='utf-8').read())
    for problem in found:
        print(f'FAIL: {sys.argv[1]}: {problem}')
    if found:
        sys.exit(1)
    print(f'{sys.argv[1]}: {checked} figures headed "A ÷ B" agree with their columns')


if __name__ == '__main__':
    main()
