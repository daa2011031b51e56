#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The signed release rebuilt as a rebuilder rebuilds it: a copy of the
# release is signed (a throwaway certificate and timestamping authority,
# signing-lib.sh); then, by the commands of "Attaching the signatures, for
# a rebuilder" in docs/windows-release.md, read from the page, its source
# archive is unpacked into a folder with spaces and Chinese in its path and
# built with build-release --signatures and the signed release's bundle:
# the signed zips and exes, the bundle and the signing record must be the
# signed release's, byte for byte, and match its SHA256SUMS, and
# sign-release --check must pass on the rebuilt release. Then, in the same folder,
# build-release --signatures with bundles that sign-release made for other
# exes (the release's exes each changed by a byte; another version) must
# stop with status 1, naming both exes, and leave the unsigned release.
# Usage: check-signed-rebuild.sh RELEASE_DIR VERSION
set -euo pipefail
release=$(realpath "$1")
version=$2
source "$(dirname "$0")/signing-lib.sh"
page=$source_dir/docs/windows-release.md
here=$source_dir/tests/windows
names=("orvendel-$version-windows-x64" "orvendel-$version-windows-x86")

[ ! -e "$release/orvendel-$version.signing" ] || fail "$release is signed already: the test signs a copy"
work=$(mktemp -d)
TSA_PID=
trap 'stop_tsa; rm -rf "$work"' EXIT
start_test_authorities "$work"
pki=$PKI
key=(--pkcs12 "$pki/signing.p12" --password-file "$pki/password" --timestamp "$TSA_URL")

# sign_copy FOLDER RELEASE: RELEASE copied to FOLDER/release and signed.
sign_copy() {
    mkdir -p "$1"
    cp -a "$2" "$1/release"
    "$sign" "${key[@]}" "$1/release" >"$1.log" 2>&1 || { cat "$1.log"; fail "$2 could not be signed"; }
}
sign_copy "$work/signed" "$release"
signed=$work/signed/release
bundle=orvendel-$version-signatures.tar

# Bundles for other exes, made by sign-release from small releases: the
# release's exes changed by a byte, and the release's exes as another
# version's.
exes=("$release/${names[0]}/orvendel.exe" "$release/${names[1]}/orvendel.exe")
python3 "$here/small-release.py" --changed "$work/changed-release" "$version" "${exes[@]}"
sign_copy "$work/changed" "$work/changed-release"
python3 "$here/small-release.py" "$work/other-release" 0.0.1 "${exes[@]}"
sign_copy "$work/other" "$work/other-release"

commands=$(/usr/bin/python3 "$source_dir/tests/docs/doc_blocks.py" "$page" tests/windows/check-signed-rebuild.sh)
grep -qF -- "--signatures ../$bundle" <<<"$commands" || fail "$page's rebuilding commands do not attach ../$bundle"
downloads="$work/My Downloads/签名 重建"
mkdir -p "$downloads"
cp "$signed/orvendel-$version-source.tar.gz" "$signed/$bundle" "$downloads/"
echo "$commands"
(cd "$downloads" && env -u SOURCE_DATE_EPOCH bash -euo pipefail -c "$commands") >"$work/rebuild.log" 2>&1 \
    || { tail -n 30 "$work/rebuild.log"; fail "the page's rebuilding commands failed"; }
rebuilt=$downloads/orvendel-$version/build/windows/release
# (An unpacked archive makes no source archive, and its record names no
# git: those two, and so SHA256SUMS, are the release's alone.)
files=("$bundle" "orvendel-$version.signing")
for name in "${names[@]}"; do files+=("$name.zip" "$name/orvendel.exe"); done
for file in "${files[@]}"; do
    cmp -s "$rebuilt/$file" "$signed/$file" || fail "$file rebuilt differs from the signed release's"
    grep -qxF "$(sha256sum "$rebuilt/$file" | cut -d' ' -f1)  $file"$'\r' "$signed/SHA256SUMS" \
        || fail "$file rebuilt does not match the signed release's SHA256SUMS"
done
(cd "$rebuilt" && sha256sum --check --strict --quiet SHA256SUMS) || fail "the rebuilt SHA256SUMS does not match"
"$sign" --check --ca "$pki/ca.pem" "$rebuilt" >"$work/check.log" 2>&1 \
    || { cat "$work/check.log"; fail "sign-release --check failed on the rebuilt release"; }
echo "PASS: the source archive and the bundle rebuild the signed release's signed files:"
(cd "$rebuilt" && sha256sum "${files[@]}")

# name|what it must say of each exe
cases=("changed|: not the exe the signature was made for" "other|: the bundle holds no signature for it")
for row in "${cases[@]}"; do
    name=${row%%|*} said=${row#*|}
    status=0
    (cd "$downloads/orvendel-$version" &&
        env -u SOURCE_DATE_EPOCH packaging/windows/build-release --signatures "$work/$name/release/orvendel-"*-signatures.tar) \
        >"$work/$name-attach.log" 2>&1 || status=$?
    [ $status -eq 1 ] || { tail -n 20 "$work/$name-attach.log"; fail "$name: build-release exited with $status, not 1"; }
    for exe in "${names[@]}"; do
        grep -qF "$exe/orvendel.exe$said" "$work/$name-attach.log" \
            || { tail -n 20 "$work/$name-attach.log"; fail "$name: build-release did not name $exe/orvendel.exe"; }
        cmp -s "$rebuilt/$exe/orvendel.exe" "$release/$exe/orvendel.exe" \
            || fail "$name: the refused bundle left $exe/orvendel.exe other than the unsigned exe"
    done
    [ ! -e "$rebuilt/orvendel-$version.signing" ] || fail "$name: the refused bundle left a signing record"
    echo "ok: refused: the bundle for $name exes: $(grep -m1 -F "$said" "$work/$name-attach.log")"
done
