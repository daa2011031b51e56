#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the .deb from a built tree and checks it as a distribution would:
# lintian finds no error or warning, the AppStream metainfo and the desktop
# entry validate, the executable, menu entry, icons, manual pages, copyright
# file and changelog are where they belong, the Qt libraries are declared,
# and the extracted executable shows its window and exits cleanly when it is
# closed.
# Usage: check-deb.sh BUILD_DIR CLOSEWINDOW_LIBRARY QT_MAJOR
set -euo pipefail
build=$1
closer=$2
qt=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# ldconfig lives in sbin, which a user's PATH may lack.
PATH=$PATH:/usr/sbin:/sbin

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack -G DEB did not build a package"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb")"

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

# Each Qt library the executable links must be declared by the name of the
# package that ships it on this release (libqt5core5a on Debian 12,
# libqt5core5t64 on Debian 13), as the dynamic linker and dpkg see it here.
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
needed=$(readelf -d "$work/root/usr/bin/orvendel" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for module in Core Gui Widgets; do
    soname=$(grep -x "libQt${qt}$module\.so\.$qt" <<<"$needed") \
        || fail "the executable does not link Qt $qt's $module library: $needed"
    # awk reads to the end: an early exit would cut ldconfig off with SIGPIPE.
    library=$(ldconfig -p | awk -v soname="$soname" '$1 == soname && /x86-64/ && !found { found = $NF } END { print found }')
    [ -n "$library" ] || fail "the dynamic linker does not know $soname"
    # dpkg knows the file under its real path (/usr/lib on a merged /usr).
    package=$(dpkg -S "$(readlink -f "$library")" | sed -n '1s/:.*//p')
    grep -Eq "(^|[ ,|])$package( |,|\$)" <<<"$depends" \
        || fail "Depends does not name $package, which ships $soname"
    echo "$soname: $package declared"
done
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
