#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a check of the shipped exe on the signed one: signs a copy of the
# release with a throwaway certificate (signing-lib.sh, as windows-signing
# does), requires the exe of WINDOWS (x64 or x86) to be signed and to
# verify, and runs COMMAND with each @SIGNED_EXE@ among its arguments
# replaced by that exe's path. Exits with COMMAND's status (77 too, a skip).
# Usage: with-signed-release.sh RELEASE_DIR WINDOWS COMMAND [ARGUMENT...]
set -euo pipefail
release=$(realpath "$1")
windows=$2
shift 2
source "$(dirname "$0")/signing-lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_test_pki "$work/pki"
mkdir "$work/signed"
cp -a "$release" "$work/signed/release"
"$sign" --pkcs12 "$work/pki/signing.p12" \
    --password-file "$work/pki/password" "$work/signed/release" >"$work/sign.log" 2>&1 \
    || { cat "$work/sign.log"; fail "the release could not be signed"; }
exes=("$work"/signed/release/orvendel-*-windows-"$windows"/orvendel.exe)
exe=${exes[0]}
[ -f "$exe" ] || fail "the release has no $windows exe"
cmp -s "$exe" "$release/${exe#"$work/signed/release/"}" && fail "$exe is not signed"
osslsigncode verify -CAfile "$work/pki/ca.pem" -in "$exe" >"$work/verify.log" 2>&1 \
    || { cat "$work/verify.log"; fail "the signed exe does not verify"; }
echo "the signed $windows exe: $exe ($(stat -c %s "$exe") bytes, SHA-256 $(sha256sum <"$exe" | cut -d' ' -f1))"
arguments=()
for argument in "$@"; do arguments+=("${argument//@SIGNED_EXE@/$exe}"); done
status=0
"${arguments[@]}" || status=$?
exit $status
