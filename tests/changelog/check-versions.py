# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The release is the same everywhere it is named: the newest heading of
CHANGELOG.md, `## X.Y.Z (YYYY-MM-DD)`, gives the project's version (from
CMakeLists.txt's project(VERSION), as CMake read it), the version and date
of the newest entry of the Debian changelog, and the version and date of the
newest release in the AppStream metainfo.

Usage: check-versions.py SOURCE_DIR PROJECT_VERSION
       check-versions.py --self-test SOURCE_DIR PROJECT_VERSION
           each kind of disagreement, made by changing one file's text, must
           be found
"""
import email.utils
import re
import sys
import xml.etree.ElementTree as ElementTree

CHANGELOG = 'CHANGELOG.md'
DEBIAN = 'packaging/linux/changelog'
METAINFO = 'packaging/linux/io.github.orvendel.Orvendel.metainfo.xml'


def version_key(version):
    return tuple(int(part) for part in version.split('.'))


def newest_in_changelog(text):
    """(version, date) of the first release heading. Any second-level
    heading that is not one is an error: a mistyped heading would otherwise
    hide the release under it."""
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
    return releases[0]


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


def disagreements(changelog, project_version, debian, metainfo):
    try:
        version, date = newest_in_changelog(changelog)
        others = [
            ('CMakeLists.txt project(VERSION)', project_version, None),
            (DEBIAN,) + newest_in_debian(debian),
            (METAINFO,) + newest_in_metainfo(metainfo),
        ]
    except ValueError as error:
        return [str(error)]
    found = []
    for where, other_version, other_date in others:
        if other_version != version:
            found.append(f'{where} says {other_version}, {CHANGELOG} {version}')
        if other_date is not None and other_date != date:
            found.append(f'{where} dates {other_version} {other_date}, {CHANGELOG} {date}')
    return found


def read(source_dir, name):
    return open(f'{source_dir}/{name}', encoding='utf-8').read()


def self_test(source_dir, project_version):
    real = {
        'changelog': read(source_dir, CHANGELOG),
        'project_version': project_version,
        'debian': read(source_dir, DEBIAN),
        'metainfo': read(source_dir, METAINFO),
    }
    if disagreements(**real):
        sys.exit('FAIL: the files disagree already; the self-test needs them agreeing')
    version, date = newest_in_changelog(real['changelog'])
    major, minor, patch = version_key(version)
    later = f'{major}.{minor}.{patch + 1}'
    year, month, day = (int(part) for part in date.split('-'))
    # A day that is surely another one (the 1st or the 2nd), in each file's
    # own format.
    other_day = 2 if day == 1 else 1
    other_date = f'{year:04d}-{month:02d}-{other_day:02d}'
    debian_date = re.search(r'^ -- .+?  \w{3}, (\d{1,2}) ', real['debian'], re.M)

    def changed(key, old, new):
        assert old in real[key], (key, old)
        return dict(real, **{key: real[key].replace(old, new, 1)})

    cases = [
        ('CHANGELOG.md newer', changed('changelog', f'## {version} (', f'## {later} (')),
        ('CHANGELOG.md dated otherwise', changed('changelog', f'({date})', f'({other_date})')),
        ('CHANGELOG.md heading mistyped', changed('changelog', f'## {version} ({date})',
                                                  f'## {version} - {date}')),
        ('CHANGELOG.md, an older release on top',
         changed('changelog', f'## {version} (', f'## 0.0.1 (2000-01-01)\n\n## {version} (')),
        ('project version newer', dict(real, project_version=later)),
        ('Debian changelog newer', changed('debian', f'orvendel ({version}', f'orvendel ({later}')),
        ('Debian changelog dated otherwise',
         changed('debian', debian_date.group(0),
                 debian_date.group(0).replace(f' {debian_date.group(1)} ', f' {other_day} '))),
        ('metainfo newer', changed('metainfo', f'version="{version}"', f'version="{later}"')),
        ('metainfo dated otherwise', changed('metainfo', f'date="{date}"', f'date="{other_date}"')),
        ('metainfo, a newer release below',
         changed('metainfo', '</releases>', f'<release version="{later}" date="{date}"/></releases>')),
    ]
    missed = [name for name, files in cases if not disagreements(**files)]
    for name in missed:
        print(f'FAIL: not found: {name}')
    if missed:
        sys.exit(1)
    print('each disagreement found')


def main():
    if sys.argv[1] == '--self-test':
        self_test(sys.argv[2], sys.argv[3])
        return
    source_dir, project_version = sys.argv[1], sys.argv[2]
    found = disagreements(read(source_dir, CHANGELOG), project_version,
                          read(source_dir, DEBIAN), read(source_dir, METAINFO))
    for disagreement in found:
        print('FAIL: ' + disagreement)
    if found:
        sys.exit(1)
    version, date = newest_in_changelog(read(source_dir, CHANGELOG))
    print(f'{version} ({date}) in {CHANGELOG}, CMakeLists.txt, {DEBIAN} and {METAINFO}')


if __name__ == '__main__':
    main()
