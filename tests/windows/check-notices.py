# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks THIRD-PARTY-NOTICES.txt against the build it came from.

Usage: python3 check-notices.py NOTICES LINK_MAP

- Each component of a table known to be linked into orvendel.exe has its
  section, with words from its copyright lines and from its licence text.
- Each library the link map shows the exe took code from is named in a
  section, so a library linked in later cannot go without its notice.
- Every section has a copyright line and a licence; nothing is a
  placeholder or an unfilled template variable.
"""
import os
import re
import sys

# Section title, then words of its copyright lines and of its licence text.
KNOWN = [
    ('Qt 5.15.8', 'The Qt Company Ltd.', 'GNU LESSER GENERAL PUBLIC LICENSE'),
    ('Anti-aliasing rasterizer from FreeType 2 (in Qt)',
     'David Turner, Robert Wilhelm, and Werner Lemberg', 'The FreeType Project LICENSE'),
    ('HarfBuzz-NG 1.7.4 (in Qt)', 'Behdad Esfahbod', 'Permission is hereby granted, without written agreement'),
    ('LibPNG 1.6.37 (in Qt)', 'Glenn Randers-Pehrson', 'PNG Reference Library License'),
    ('LibJPEG-turbo 2.1.1 (in Qt)', 'Thomas G. Lane, Guido Vollbeding',
     'the Independent JPEG Group'),
    ('Data Compression Library (zlib) 1.2.11 (in Qt)', 'Jean-loup Gailly and Mark Adler',
     'This software is provided \'as-is\''),
    ('Efficient Binary-Decimal and Decimal-Binary Conversion Routines for IEEE Doubles',
     'the V8 project authors', 'Redistribution and use in source and binary'),
    ('Unicode Character Database (UCD) 26 (in Qt)', 'Unicode, Inc.', 'UNICODE, INC. LICENSE AGREEMENT'),
    ('Bootstrap 3.3.7', 'Twitter, Inc.', 'Permission is hereby granted, free of charge'),
    ('normalize.css 3.0.3', 'Nicolas Gallagher and Jonathan Neal', 'Permission is hereby granted'),
    ('mingw-w64 runtime', 'the mingw-w64 project', 'ZPL-2.1'),
    ('winpthreads (mingw-w64)', 'Lockless Inc.', 'Redistribution and use in source and binary'),
    ('GCC runtime libraries (libstdc++, libgcc)', 'Free Software Foundation, Inc.',
     'GCC RUNTIME LIBRARY EXCEPTION'),
]
# Lines the licences' acknowledgement clauses ask for.
CREDITS = ['The FreeType Project (www.freetype.org)', 'the Independent JPEG Group']
PLACEHOLDERS = re.compile(r'TODO|FIXME|TBD|PLACEHOLDER|@[A-Z_]+@|<copyright holders>|'
                          r'\{[a-z_]+\}|%\(?[a-z_]*\)?s', re.I)
RULE = '=' * 78


def sections(text):
    """Numbered sections: title -> body."""
    parts = text.split(RULE + '\n')
    found = {}
    for header, body in zip(parts[1::2], parts[2::2]):
        title = re.match(r'\d+\. (.*)', header.strip()).group(1)
        found[title] = body
    return found


def linked_libraries(link_map):
    libraries = set()
    with open(link_map, encoding='utf-8', errors='replace') as f:
        for line in f:
            match = re.match(r'^(/.+\.a)\(', line)
            if match:
                libraries.add(os.path.basename(match.group(1)))
    return libraries


def main():
    notices_path, link_map = sys.argv[1:]
    text = open(notices_path, encoding='utf-8').read()
    found = sections(text)
    failures = []
    for title, copyright, licence in KNOWN:
        matches = [t for t in found if t.startswith(title)]
        if not matches:
            failures.append('no section for %s' % title)
            continue
        body = found[matches[0]]
        if copyright not in body:
            failures.append('%s: no copyright line naming %s' % (title, copyright))
        if licence not in body:
            failures.append('%s: no licence text with "%s"' % (title, licence))
    for credit in CREDITS:
        if credit not in text.split(RULE)[0]:
            failures.append('the opening lacks the acknowledgement naming %s' % credit)
    libraries = linked_libraries(link_map)
    if len(libraries) < 10:
        failures.append('the link map names only %d libraries: is it the exe\'s?' % len(libraries))
    for library in sorted(libraries):
        if library not in text:
            failures.append('%s is linked into the exe, but no section names it' % library)
    for title, body in list(found.items())[:-1]:  # the last is the GPL's text
        licence = re.search(r'^Licence: (.+)$', body, re.M)
        if not licence:
            failures.append('%s: no line naming its licence' % title)
            continue
        if 'public domain' in licence.group(1).lower():
            if not body.split(licence.group(0))[1].strip():
                failures.append('%s: nothing says whose work it is' % title)
            continue
        if not re.search(r'Copyright|\(C\)|©', body, re.I):
            failures.append('%s: no copyright line' % title)
        if len(body.split('\n')) < 12:
            failures.append('%s: too short to hold a licence text' % title)
    for number, line in enumerate(text.split('\n'), 1):
        if PLACEHOLDERS.search(line):
            failures.append('line %d is a placeholder: %s' % (number, line.strip()))
    if failures:
        sys.exit('FAIL: %s:\n  %s' % (notices_path, '\n  '.join(failures)))
    print('PASS: %d sections, every linked library named: %s'
          % (len(found), ', '.join(sorted(libraries))))


if __name__ == '__main__':
    main()
