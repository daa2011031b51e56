# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The release is the same everywhere it is written. The newest heading of
CHANGELOG.md, `## X.Y.Z (YYYY-MM-DD)`, gives the version and the date, and
these must give the same:

  CMakeLists.txt                 project(VERSION), as written and as CMake read it
  packaging/linux/changelog      the newest entry's version and date
  the AppStream metainfo         the newest <release>'s version and date
  the manual pages               .TH's date and "Orvendel X.Y.Z"
  the Windows manifest           assemblyIdentity's version, X.Y.Z.0
  the Markdown pages             the release's file names, orvendel-X.Y.Z...
                                 and orvendel_X.Y.Z_...; README.md,
                                 docs/building.md, docs/windows-release.md
                                 and the students' guide must have some

No other file may name a released version (one that a heading of
CHANGELOG.md gives), so that a new place for the version is added here, and
to CONTRIBUTING.md's list, instead of being forgotten at the next release.
The files are those git sees (tracked, or new and not ignored), but for
those whose versions are made up (EXEMPT).

Usage: check-versions.py SOURCE_DIR PROJECT_VERSION
       check-versions.py --self-test SOURCE_DIR PROJECT_VERSION
           each kind of disagreement, made by changing one file's text, must
           be found, and so must each place left stale in a new release
           made everywhere else
"""
import email.utils
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

CHANGELOG = 'CHANGELOG.md'
DEBIAN = 'packaging/linux/changelog'
METAINFO = 'packaging/linux/io.github.orvendel.Orvendel.metainfo.xml'
# The release's history, older releases included; read whole below.
HISTORY = (CHANGELOG, DEBIAN, METAINFO)

MAN_PAGE = r'^\.TH \S+ \S+ (?P<date>\S+) "Orvendel (?P<version>[\d.]+)"'
# Each place outside the history: (path, what it is, a pattern whose group
# "version", and "date" where it has one, give the release). Each must be
# found at least once.
PLACES = [
    ('CMakeLists.txt', 'project(VERSION)', r'^project\(\w+ VERSION (?P<version>[\d.]+)'),
    ('packaging/linux/orvendel.1', 'the manual page\'s .TH line', MAN_PAGE),
    ('packaging/linux/orvendel.zh_CN.1', 'the manual page\'s .TH line', MAN_PAGE),
    ('packaging/windows/orvendel.manifest', 'the assemblyIdentity version',
     r'<assemblyIdentity\b[^>]*\bversion="(?P<version>\d+\.\d+\.\d+)\.0"'),
]
# The release's files as the Markdown pages name them (the zip, the source
# archive and its folder, the build-info record, the .deb); the pages that
# must name some.
FILE_NAME = r'\borvendel[-_](?P<version>\d+\.\d+\.\d+)(?!\d)'
PAGES_WITH_FILE_NAMES = ['README.md', 'docs/building.md', 'docs/windows-release.md',
                         'docs/zh_CN/使用说明.md']
# Files whose versions are not the release's.
EXEMPT = {
    'tests/changelog/': 'this check',
    'tests/docs/test_guide_text.py': 'the guide converter\'s cases, with a version of their own',
    'third_party/': 'files of others, as published',
}


def version_key(version):
    return tuple(int(part) for part in version.split('.'))


def releases_in_changelog(text):
    """[(version, date)], newest first, from the release headings. Any
    second-level heading that is not one is an error: a mistyped heading
    would otherwise hide the release under it."""
    headings = re.findall(r'^## (.*)$', text, re.M)
    if not headings:
        raise ValueError(f'{CHANGELOG}: no release heading')
    releases = []
    for heading in headings:
        match = re.fullmatch(r'(\d+\.\d+\.\d+) \((\d{4}-\d{2}-\d{2})\)', heading)
        if not match:
            raise ValueError(f'{CHANGELOG}: "## {heading}" is not "## X.Y.Z (YYYY-MM-DD)"')
        releases.append(match.groups())
    for newer, older in zip(releases, releases[1:]):
        if version_key(newer[0]) <= version_key(older[0]) or newer[1] < older[1]:
            raise ValueError(f'{CHANGELOG}: {newer[0]} ({newer[1]}) is above {older[0]} '
                             f'({older[1]}): the newest release comes first')
    return releases


def newest_in_debian(text):
    """(upstream version, date) of the first entry: its heading line and its
    trailer line, whose date is taken as written, in its own time zone."""
    match = re.match(r'orvendel \(([^)]+)\) ', text)
    if not match:
        raise ValueError(f'{DEBIAN}: the first line is not "orvendel (VERSION) ..."')
    version = match.group(1).split(':')[-1].rsplit('-', 1)[0]
    trailer = re.search(r'^ -- .+?  (.+)$', text, re.M)
    parsed = trailer and email.utils.parsedate_tz(trailer.group(1))
    if not parsed:
        raise ValueError(f'{DEBIAN}: no trailer line with a date for the first entry')
    year, month, day = parsed[:3]
    return version, f'{year:04d}-{month:02d}-{day:02d}'


def newest_in_metainfo(text):
    """(version, date) of the release with the highest version."""
    releases = ElementTree.fromstring(text).findall('./releases/release')
    if not releases:
        raise ValueError(f'{METAINFO}: no <release>')
    newest = max(releases, key=lambda release: version_key(release.get('version')))
    if newest is not releases[0]:
        raise ValueError(f'{METAINFO}: the newest release, {newest.get("version")}, is not the first')
    if not newest.get('date'):
        raise ValueError(f'{METAINFO}: release {newest.get("version")} has no date')
    return newest.get('version'), newest.get('date')


def exempt(path):
    return any(path == name or (name.endswith('/') and path.startswith(name)) for name in EXEMPT)


def patterns_for(path):
    """(what, pattern) of each place in the file at path."""
    found = [(what, pattern) for place, what, pattern in PLACES if place == path]
    if path.endswith('.md') and path not in HISTORY:
        found.append(('the release\'s file names', FILE_NAME))
    return found


def line_of(text, position):
    return text.count('\n', 0, position) + 1


def disagreements(files, project_version):
    """What disagrees with CHANGELOG.md's newest release in files, a dict
    of each file's path and text."""
    try:
        releases = releases_in_changelog(files[CHANGELOG])
        version, date = releases[0]
        history = [
            ('CMakeLists.txt project(VERSION)', project_version, None),
            (DEBIAN,) + newest_in_debian(files[DEBIAN]),
            (METAINFO,) + newest_in_metainfo(files[METAINFO]),
        ]
    except (KeyError, ValueError) as error:
        return [str(error)]
    found = []
    for where, other_version, other_date in history:
        if other_version != version:
            found.append(f'{where} says {other_version}, {CHANGELOG} {version}')
        if other_date is not None and other_date != date:
            found.append(f'{where} dates {other_version} {other_date}, {CHANGELOG} {date}')

    for place, what, _ in PLACES:
        if place not in files:
            found.append(f'{place}: missing, where {what} gives the version')
    for page in PAGES_WITH_FILE_NAMES:
        if page in files and not re.search(FILE_NAME, files[page]):
            found.append(f'{page}: names none of the release\'s files, orvendel-{version}...')

    released = '|'.join(re.escape(release) for release, _ in releases)
    any_release = re.compile(rf'(?<![\d.])({released})(?!\d)')
    for path, text in sorted(files.items()):
        if path in HISTORY or exempt(path):
            continue
        held = set()
        for what, pattern in patterns_for(path):
            matches = list(re.finditer(pattern, text, re.M))
            if not matches and any(place == path for place, _, _ in PLACES):
                found.append(f'{path}: {what} not found')
            for match in matches:
                held.add(match.start('version'))
                at = f'{path}:{line_of(text, match.start())}'
                if match.group('version') != version:
                    found.append(f'{at}: {what} says {match.group("version")}, '
                                 f'{CHANGELOG} {version}')
                if 'date' in match.groupdict() and match.group('date') != date:
                    found.append(f'{at}: {what} dates it {match.group("date")}, '
                                 f'{CHANGELOG} {date}')
        for match in any_release.finditer(text):
            if match.start() in held:
                continue
            at = f'{path}:{line_of(text, match.start())}'
            if match.group(1) == version:
                found.append(f'{at}: names {version} where this check does not hold it: add the '
                             f'place to PLACES in tests/changelog/check-versions.py and to '
                             f'CONTRIBUTING.md\'s list')
            else:
                found.append(f'{at}: names {match.group(1)}, an older release than {version}')
    return found


def read_tree(source_dir):
    """Each file git sees (tracked, or new and not ignored) that is text:
    its path and text."""
    listing = subprocess.run(['git', '-C', source_dir, 'ls-files', '-z', '--cached', '--others',
                              '--exclude-standard'], capture_output=True, text=True)
    if listing.returncode != 0:
        sys.exit(f'FAIL: git cannot list the files of {source_dir}: {listing.stderr.strip()}')
    files = {}
    for path in sorted(set(listing.stdout.split('\0')) - {''}):
        try:
            with open(f'{source_dir}/{path}', 'rb') as f:
                data = f.read()
            if b'\0' not in data:
                files[path] = data.decode('utf-8')
        except (FileNotFoundError, IsADirectoryError, UnicodeDecodeError):
            pass  # deleted but not yet committed, a submodule, or not text
    for path in HISTORY:
        if path not in files:
            sys.exit(f'FAIL: {path} is not in {source_dir}')
    return files


def new_release(files, version, later, date):
    """The tree as a new release, later, made everywhere: a heading and an
    entry on top of each history, and version written later elsewhere."""
    trailer = re.search(r'^ -- .*$', files[DEBIAN], re.M).group(0)
    replaced = re.compile(rf'(?<![\d.]){re.escape(version)}(?!\d)')
    released = {}
    for path, text in files.items():
        if path == CHANGELOG:
            text = re.sub(r'^## ', f'## {later} ({date})\n\nA fix.\n\n## ', text, count=1, flags=re.M)
        elif path == DEBIAN:
            text = (f'orvendel ({later}) unstable; urgency=medium\n\n  * A fix.\n\n'
                    f'{trailer}\n\n{text}')
        elif path == METAINFO:
            text = text.replace('<release ', f'<release version="{later}" date="{date}"/>\n'
                                '    <release ', 1)
        elif not exempt(path):
            text = replaced.sub(later, text)
        released[path] = text
    return released


def self_test(source_dir, project_version):
    real = read_tree(source_dir)
    if disagreements(real, project_version):
        sys.exit('FAIL: the files disagree already; the self-test needs them agreeing')
    version, date = releases_in_changelog(real[CHANGELOG])[0]
    major, minor, patch = version_key(version)
    later = f'{major}.{minor}.{patch + 1}'
    year, month, day = (int(part) for part in date.split('-'))
    # A day that is surely another one (the 1st or the 2nd), in each file's
    # own format.
    other_day = 2 if day == 1 else 1
    other_date = f'{year:04d}-{month:02d}-{other_day:02d}'
    debian_date = re.search(r'^ -- .+?  \w{3}, (\d{1,2}) ', real[DEBIAN], re.M)

    def changed(path, old, new, files=real):
        assert old in files[path], (path, old)
        return dict(files, **{path: files[path].replace(old, new, 1)})

    # (name, files, project version, the path a message must name or None)
    cases = [
        ('CHANGELOG.md newer', changed(CHANGELOG, f'## {version} (', f'## {later} ('),
         project_version, None),
        ('CHANGELOG.md dated otherwise', changed(CHANGELOG, f'({date})', f'({other_date})'),
         project_version, None),
        ('CHANGELOG.md heading mistyped',
         changed(CHANGELOG, f'## {version} ({date})', f'## {version} - {date}'),
         project_version, CHANGELOG),
        ('CHANGELOG.md, an older release on top',
         changed(CHANGELOG, f'## {version} (', f'## 0.0.1 (2000-01-01)\n\n## {version} ('),
         project_version, CHANGELOG),
        ('project version newer', real, later, 'CMakeLists.txt'),
        ('Debian changelog newer', changed(DEBIAN, f'orvendel ({version}', f'orvendel ({later}'),
         project_version, DEBIAN),
        ('Debian changelog dated otherwise',
         changed(DEBIAN, debian_date.group(0),
                 debian_date.group(0).replace(f' {debian_date.group(1)} ', f' {other_day} ')),
         project_version, DEBIAN),
        ('metainfo newer', changed(METAINFO, f'version="{version}"', f'version="{later}"'),
         project_version, METAINFO),
        ('metainfo dated otherwise', changed(METAINFO, f'date="{date}"', f'date="{other_date}"'),
         project_version, METAINFO),
        ('metainfo, a newer release below',
         changed(METAINFO, '</releases>', f'<release version="{later}" date="{date}"/></releases>'),
         project_version, METAINFO),
        ('a manual page dated otherwise',
         changed('packaging/linux/orvendel.1', f' {date} "', f' {other_date} "'),
         project_version, 'packaging/linux/orvendel.1'),
        ('a page that must name the release\'s files names none',
         dict(real, **{'README.md': re.sub(FILE_NAME, 'orvendel', real['README.md'])}),
         project_version, 'README.md'),
        ('the version written in a new place',
         dict(real, **{'packaging/linux/notes.txt': f'Orvendel {version}\n'}),
         project_version, 'packaging/linux/notes.txt'),
    ]

    # A new release made in every place: accepted; then with each place
    # left as it was, found, by the place's name.
    released = new_release(real, version, later, date)
    stale = [path for path in sorted(real) if released[path] != real[path]]
    cases += [(f'{path} left at {version} in release {later}', dict(released, **{path: real[path]}),
               later, None if path == CHANGELOG else path)
              for path in stale]
    problems = disagreements(released, later)
    if problems:
        sys.exit(f'FAIL: release {later}, made in every place, is refused:\n  '
                 + '\n  '.join(problems))
    places = {path for path, _, _ in PLACES} | set(PAGES_WITH_FILE_NAMES) | set(HISTORY)
    if not places <= set(stale):
        sys.exit(f'FAIL: the new release changed nothing in {sorted(places - set(stale))}')

    missed = []
    for name, files, version_read, path in cases:
        found = disagreements(files, version_read)
        if not found or (path and not any(line.startswith(path) for line in found)):
            missed.append(name)
            print(f'FAIL: not found: {name}' + ''.join(f'\n  (said: {line})' for line in found))
    if missed:
        sys.exit(1)
    print(f'each of {len(cases)} disagreements found, and a release made in every place of '
          f'{", ".join(stale)} accepted')


def main():
    if sys.argv[1] == '--self-test':
        self_test(sys.argv[2], sys.argv[3])
        return
    source_dir, project_version = sys.argv[1], sys.argv[2]
    files = read_tree(source_dir)
    found = disagreements(files, project_version)
    for disagreement in found:
        print('FAIL: ' + disagreement)
    if found:
        sys.exit(1)
    version, date = releases_in_changelog(files[CHANGELOG])[0]
    places = sorted({CHANGELOG, DEBIAN, METAINFO} | {path for path, _, _ in PLACES}
                    | {path for path in files if path.endswith('.md')
                       and re.search(FILE_NAME, files[path])})
    print(f'{version} ({date}) in ' + ', '.join(places))


if __name__ == '__main__':
    main()
