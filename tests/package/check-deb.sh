#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the .deb from a built tree as docs/building.md says and checks it as a
# distribution would: lintian finds no error or warning, the AppStream
# metainfo and the desktop entry validate, the executable, menu entry, icons,
# manual pages, copyright file and changelog are where they belong, the
# executable is hardened (security-check.py), the Qt libraries are declared,
# and the extracted executable shows its window and exits cleanly when it is
# closed.
# Usage: check-deb.sh BUILD_DIR CLOSEWINDOW_LIBRARY QT_MAJOR LINK_MAP
# (LINK_MAP: the map the link of the packaged executable wrote, by which the
# security check finds the tool's own code.)
set -euo pipefail
build=$1
closer=$2
qt=$3
linkmap=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Built as docs/building.md says, into the build tree; an earlier build's
# package goes first, so that the one checked is this one.
rm -f "$build"/orvendel_*.deb
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack -G DEB did not build a package"; }
debs=("$build"/orvendel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# One that would not declare Qt (dpkg-shlibdeps off, as where it is missing)
# is refused, loudly, and none is left behind.
if (cd "$build" && cpack -G DEB -B "$work/refused" -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF) \
    >"$work/refused.log" 2>&1; then
    fail "cpack wrote a package that does not declare Qt"
fi
grep -q 'does not declare Qt' "$work/refused.log" \
    || { cat "$work/refused.log"; fail "cpack failed, but not for want of Qt in Depends"; }
left=$(find "$work/refused" -name '*.deb')
[ -z "$left" ] || fail "a package without Qt in Depends was left behind: $left"
echo "PASS: a package that does not declare Qt is refused"

# Debian's own checker, at its default level: errors and warnings fail.
lintian --allow-root --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 \
    || { cat "$work/lintian.log"; fail "lintian reports errors or warnings"; }
echo "$(lintian --version): no errors or warnings"

contents=$(dpkg-deb -c "$deb")
grep -Eq '^-rwxr-xr-x .* \./usr/bin/orvendel$' <<<"$contents" \
    || fail "no executable usr/bin/orvendel in the package:"$'\n'"$contents"
app_id=io.github.orvendel.Orvendel
for file in usr/share/applications/$app_id.desktop usr/share/metainfo/$app_id.metainfo.xml \
            usr/share/man/man1/orvendel.1.gz usr/share/man/zh_CN/man1/orvendel.1.gz \
            usr/share/doc/orvendel/copyright usr/share/doc/orvendel/changelog.gz; do
    grep -Eq " \./${file//./\\.}\$" <<<"$contents" || fail "no $file in the package"
done
for icon in 16x16/apps/orvendel.png 32x32/apps/orvendel.png 48x48/apps/orvendel.png \
            256x256/apps/orvendel.png scalable/apps/orvendel.svg; do
    grep -Eq " \./usr/share/icons/hicolor/$icon\$" <<<"$contents" \
        || fail "no themed icon usr/share/icons/hicolor/$icon in the package"
done

dpkg-deb -x "$deb" "$work/root"

# The executable as it ships: stripped, and hardened.
# (Debian's python3, which has the libraries that read the executable.)
/usr/bin/python3 "$(dirname "$0")/../binaries/security-check.py" --map "$linkmap" \
    "$work/root/usr/bin/orvendel" || fail "the packaged executable is not hardened"

# Each Qt library the executable links is declared by its package's name.
"$(dirname "$0")/check-depends.sh" "$deb" "$qt"
for field in Maintainer Description; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "empty $field"
done

# Any error, warning or info fails. AppStream before 1.0 does not know the
# <developer> element that 1.0 asks for: there, that one info may remain.
metainfo=$work/root/usr/share/metainfo/$app_id.metainfo.xml
if ! appstreamcli validate --no-net --strict "$metainfo" >"$work/appstream.log" 2>&1; then
    appstream=$(appstreamcli --version | sed -n 's/^AppStream version: //p')
    if dpkg --compare-versions "$appstream" ge 1.0; then
        cat "$work/appstream.log"; fail "the AppStream metainfo does not validate"
    fi
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 \
        || { cat "$work/appstream.log"; fail "the AppStream metainfo does not validate"; }
    if grep -E '^[EWI]: ' "$work/appstream.log" | grep -qv ': unknown-tag developer$'; then
        cat "$work/appstream.log"; fail "AppStream $appstream reports more than the <developer> element it does not know"
    fi
fi
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
    "$metainfo" || fail "the metainfo does not launch $app_id.desktop"
echo "$(appstreamcli --version): valid"

entry="$work/root/usr/share/applications/$app_id.desktop"
# Errors make the validator fail; warnings must not pass either, hints may.
report=$(desktop-file-validate "$entry") || fail "the desktop entry does not validate: $report"
! grep -v ': hint: ' <<<"$report" | grep -q . || fail "the desktop entry has warnings: $report"
grep -qx 'Exec=/usr/bin/orvendel' "$entry" || fail "Exec does not name /usr/bin/orvendel"
grep -qx 'Name=Orvendel' "$entry" || fail "Name is not Orvendel"
grep -qx 'Icon=orvendel' "$entry" || fail "Icon does not name the themed icon orvendel"

status=0
output=$(QT_QPA_PLATFORM=offscreen LD_PRELOAD="$closer" \
    timeout 60 "$work/root/usr/bin/orvendel" 2>"$work/stderr") || status=$?
[ "$status" -eq 0 ] || { cat "$work/stderr"; fail "the extracted tool exited with $status"; }
grep -q '^window: Orvendel(只支持Win7以上系统）, 13 line edits$' <<<"$output" \
    || fail "the extracted tool did not show its window: $output"
echo "PASS: the package installs a tool that starts and quits cleanly"
