#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Windows release as a student or teacher receives it: SHA256SUMS
# matches both zips (x64 and x86), the exe beside each, the build-info
# record and the source archive; the record names the commit, its time, the
# inputs, our patches to Qt, each Qt's configure line and every zip's and
# exe's checksum, and the source archive carries it in its release/ folder;
# each zip holds exactly its exe and the four texts, unpacks without error,
# and its exe is the one beside it, of the zip's processor; 说明.txt keeps
# its Chinese name for Windows' own zip folders (GBK) and for unzip and
# 7-Zip (the UTF-8 name beside it); the texts are for Windows' Notepad; and
# the students' guide holds for this release (tests/docs/check-guide-steps.py:
# its Linux command where only the downloads are, SHA256SUMS with
# Windows line ends for Notepad, its certutil lines).
# Usage: check-release.sh RELEASE_DIR VERSION
set -euo pipefail
release=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$release" && sha256sum --check --strict SHA256SUMS) || fail "SHA256SUMS does not match"
record=orvendel-$version.buildinfo
source=orvendel-$version-source.tar.gz
files=()
for windows in x64 x86; do
    files+=("orvendel-$version-windows-$windows.zip" "orvendel-$version-windows-$windows/orvendel.exe")
done
# Its lines end in CR LF, for Notepad.
for file in "${files[@]}" "$record" "$source"; do
    [ -f "$release/$file" ] || fail "no $release/$file"
    grep -Fq "  $file"$'\r' "$release/SHA256SUMS" || fail "SHA256SUMS lacks a line for $file"
done
/usr/bin/python3 "$here/../docs/check-guide-steps.py" "$release" \
    || fail "the students' guide does not hold for this release"

buildinfo="python3 $here/../../packaging/windows/libexec/buildinfo.py"
$buildinfo check "$release/$record" "$release" || fail "the record's checksums are not the release's"
[ "$($buildinfo field "$release/$record" Version)" = "$version" ] || fail "the record names another version"
grep -Eq '^Commit: [0-9a-f]{40}$' "$release/$record" || fail "the record names no commit"
grep -Eq '^Source-Date-Epoch: [0-9]+$' "$release/$record" || fail "the record has no SOURCE_DATE_EPOCH"
for processor in x86_64 i686; do
    grep -Eq "^ $processor: .*CROSS_COMPILE=$processor-w64-mingw32- .*-static" "$release/$record" \
        || fail "the record has no configure line for the $processor Qt"
done
for patch in "$here"/../../packaging/windows/qt-patches/*.patch; do
    grep -Fxq " $(sha256sum "$patch" | cut -d' ' -f1) qt-patches/$(basename "$patch")" "$release/$record" \
        || fail "the record does not name $(basename "$patch") as it stands"
done
for input in src:qtbase-opensource-src g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
             mingw-w64-x86-64-dev g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev \
             cmake python3 git; do
    grep -Fq " $input (= " "$release/$record" || fail "the record has no version of $input"
done
! grep -q 'not-installed\|(= unknown)' "$release/$record" || fail "the record lacks a version"
# Each package once: twice only where the two Qts had it at two versions,
# each entry naming its Qt's processor.
twice=$(sed -n '/^Build-Inputs:/,/^[^ ]/ s/^ \([^ ]*\) (= [^)]*)\( \[[a-z0-9_]*\]\)\{0,1\}$/\1\2/p' "$release/$record" \
            | sort | uniq -d)
[ -z "$twice" ] || fail "the record lists a package twice for one Qt: $twice"
tar -xzOf "$release/$source" "orvendel-$version/release/$record" | cmp -s - "$release/$record" \
    || fail "the source archive does not carry the record in its release/ folder"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# check_zip WINDOWS FORMAT: the zip for x64 or x86, whose exe is of that
# format (objdump's).
check_zip() {
    local name=orvendel-$version-windows-$1
    local zip=$release/$name.zip
    rm -rf "$work" && mkdir "$work"
    LC_ALL=C.UTF-8 unzip -q "$zip" -d "$work" || fail "$name.zip does not unpack"
    cmp -s "$work/orvendel.exe" "$release/$name/orvendel.exe" || fail "$name.zip's exe is not the one beside it"
    [ "$(x86_64-w64-mingw32-objdump -f "$work/orvendel.exe" | sed -n 's/.*file format //p')" = "$2" ] \
        || fail "$name.zip's exe is not $2"
    [ "$(cd "$work" && LC_ALL=C.UTF-8 ls | LC_ALL=C sort | tr '\n' ' ')" = \
      "LICENSE.txt Qt-LGPLv3.txt THIRD-PARTY-NOTICES.txt orvendel.exe 说明.txt " ] \
        || fail "the zip holds: $(cd "$work" && ls | tr '\n' ' ')"

    python3 - "$zip" <<'EOF' || fail "the zip's names are not as Windows and unzip read them"
import struct, sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
# Without the UTF-8 flag, Python reads the stored bytes as code page 437
# (into orig_filename; newer ones put the UTF-8 name beside it in filename).
raw = {info.orig_filename.encode('cp437'): info for info in archive.infolist()}
info = raw['说明.txt'.encode('gbk')]
assert not info.flag_bits & 0x800, 'the UTF-8 flag is set'
tag, size = struct.unpack('<HH', info.extra[:4])
assert tag == 0x7075 and info.extra[9:4 + size].decode('utf-8') == '说明.txt', info.extra
EOF

    for text in LICENSE.txt Qt-LGPLv3.txt THIRD-PARTY-NOTICES.txt 说明.txt; do
        [ "$(head -c 3 "$work/$text" | od -An -tx1 | tr -d ' ')" = efbbbf ] \
            || fail "$text has no UTF-8 byte order mark"
        ! tr -d '\r' <"$work/$text" | cmp -s - "$work/$text" || fail "$text does not have Windows line ends"
        ! grep -q $'[^\r]$' "$work/$text" || fail "$text has a line without a Windows line end"
    done
    grep -q 'GNU GENERAL PUBLIC LICENSE' "$work/LICENSE.txt" || fail "LICENSE.txt is not the GPL"
    grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$work/Qt-LGPLv3.txt" || fail "Qt-LGPLv3.txt is not the LGPL"
    grep -q 'certutil -hashfile orvendel.exe SHA256' "$work/说明.txt" \
        || fail "说明.txt does not say how to check the exe"
    grep -q 'packaging/windows/build-release' "$work/说明.txt" && grep -q "release/$record" "$work/说明.txt" \
        || fail "说明.txt does not say how to rebuild from the source archive"
    grep -q '仍要运行' "$work/说明.txt" || fail "说明.txt does not say how to get past SmartScreen"
    ! grep -q '@[A-Z_]*@' "$work/说明.txt" || fail "说明.txt has an unfilled @VARIABLE@"
    echo "ok: $name.zip"
}
check_zip x64 pei-x86-64
check_zip x86 pei-i386
echo "PASS: both zips of $release and SHA256SUMS"
