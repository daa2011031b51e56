#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Signs copies of the release that build-release left, with a throwaway
# certificate authority, code-signing certificate and timestamping
# authority made here (signing-lib.sh), by the commands of "Signing the
# release" in docs/windows-release.md, read from the page:
#   PKCS#12   the key in a PKCS#12 file, its password in a file, a
#             timestamping authority that does not answer and one that
#             does: every file of the signed release is the one the
#             signing record names; SHA256SUMS covers them; each exe
#             verifies for the record's certificate, with the authority's
#             timestamp, and without its signature is the unsigned exe of
#             the build-info record; each zip holds the signed exe and
#             otherwise the unsigned zip's members; the build-info record
#             and the source archive are untouched; the password is on no
#             command line osslsigncode was given; the page's checks pass,
#             and fail for another certificate, for an untrusted root and
#             for a changed exe;
#   token     the key in a PKCS#11 token (SoftHSM), its PIN typed at a
#             terminal: the same checks pass;
#   refused   a wrong password, a wrong PIN, a certificate for a key, no
#             password and no terminal, another publisher, only a
#             timestamping authority that does not answer, two keys, a
#             password on the command line, a password file others can
#             read, a PIN in the key's URI, a signed release: each stops
#             with a clear message and leaves the release and the folder
#             it is in as they were;
#   attach    the bundle, attached to a copy of the release with one exe
#             changed, is refused, the exe named, and the copy untouched.
# Usage: check-signing.sh RELEASE_DIR VERSION
set -euo pipefail
release=$(realpath "$1")
version=$2
source "$(dirname "$0")/signing-lib.sh"
page=$source_dir/docs/windows-release.md

for tool in osslsigncode:osslsigncode openssl:openssl softhsm2-util:softhsm2 script:bsdutils unzip:unzip; do
    command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing: apt-get install ${tool#*:}"
done
softhsm=/usr/lib/softhsm/libsofthsm2.so
[ -f "$softhsm" ] || fail "$softhsm is missing: apt-get install softhsm2"
[ -f "$release/SHA256SUMS" ] && [ ! -e "$release/orvendel-$version.signing" ] \
    || fail "$release is not an unsigned release of $version"
names=("orvendel-$version-windows-x64" "orvendel-$version-windows-x86")

work=$(mktemp -d)
TSA_PID=
trap 'stop_tsa; rm -rf "$work"' EXIT
start_test_authorities "$work"
pki=$PKI
fingerprint=$(openssl x509 -in "$pki/signing.pem" -outform DER | sha256sum | cut -d' ' -f1)
other_fingerprint=$(openssl x509 -in "$pki/tsa.pem" -outform DER | sha256sum | cut -d' ' -f1)

# osslsigncode as sign-release finds it, keeping each command line it is
# given and the password it read, if any, apart.
mkdir "$work/bin"
cat >"$work/bin/osslsigncode" <<EOF
#!/bin/bash
printf '%s\n' "\$*" >>"$work/osslsigncode-commands"
exec $(command -v osslsigncode) "\$@"
EOF
chmod +x "$work/bin/osslsigncode"

# fresh_copy NAME: a copy of the unsigned release, alone in a folder.
fresh_copy() {
    mkdir -p "$work/$1"
    cp -a "$release" "$work/$1/release"
    echo "$work/$1/release"
}

# The page's commands, with the test's files for the page's.
maintainer=$(/usr/bin/python3 "$source_dir/tests/docs/doc_blocks.py" "$page" tests/windows/check-signing.sh:maintainer)
token=$(/usr/bin/python3 "$source_dir/tests/docs/doc_blocks.py" "$page" tests/windows/check-signing.sh:token)
check_command=$(/usr/bin/python3 "$source_dir/tests/docs/doc_blocks.py" "$page" tests/windows/check-signing.sh:check)
hand_checks=$(/usr/bin/python3 "$source_dir/tests/docs/doc_blocks.py" "$page" tests/windows/check-signing.sh:by-hand)
for placeholder in school.p12 password.txt http://timestamp.digicert.com http://timestamp.sectigo.com \
                   '"某某学校"' build/windows/release; do
    grep -qF -- "$placeholder" <<<"$maintainer" || fail "$page's signing command names no $placeholder"
done
for placeholder in school-certificate.pem 'pkcs11:token=School;object=codesigning' \
                   /usr/lib/x86_64-linux-gnu/opensc-pkcs11.so; do
    grep -qF -- "$placeholder" <<<"$token" || fail "$page's token command names no $placeholder"
done
# page_commands FOLDER COMMANDS: the page's commands with the test's files,
# and the release copy in FOLDER for build/windows/release.
page_commands() {
    local commands=$2
    commands=${commands//school.p12/$pki/signing.p12}
    commands=${commands//password.txt/$pki/password}
    commands=${commands//http:\/\/timestamp.digicert.com/$DEAD_TSA_URL}
    commands=${commands//http:\/\/timestamp.sectigo.com/$TSA_URL}
    commands=${commands//\"某某学校\"/\"$TEST_PUBLISHER\"}
    commands=${commands//school-certificate.pem/$pki/signing.pem}
    commands=${commands//school-ca.pem/$pki/ca.pem}
    commands=${commands//\/usr\/lib\/x86_64-linux-gnu\/opensc-pkcs11.so/$softhsm}
    commands=${commands//build\/windows\/release/$1}
    printf 'cd %q\nexport PATH=%q:"$PATH"\n%s\n' "$source_dir" "$work/bin" "$commands"
}
run_page_commands() {
    bash -euo pipefail -c "$(page_commands "$@")"
}

# check_signed FOLDER: the signed release in FOLDER against the unsigned one.
check_signed() {
    local signed=$1 name file listed expected record_fields
    local signing=$signed/orvendel-$version.signing bundle=$signed/orvendel-$version-signatures.tar
    [ -f "$signing" ] && [ -f "$bundle" ] || fail "$signed has no signing record and bundle"
    expected=$( (cd "$release" && find . | LC_ALL=C sort; echo ./orvendel-$version-signatures.tar
                 echo ./orvendel-$version.signing) | LC_ALL=C sort)
    [ "$(cd "$signed" && find . | LC_ALL=C sort)" = "$expected" ] \
        || fail "the signed release holds other files than the release, its bundle and its record"
    for file in "orvendel-$version.buildinfo" "orvendel-$version-source.tar.gz"; do
        cmp -s "$release/$file" "$signed/$file" || fail "signing changed $file"
    done
    (cd "$signed" && sha256sum --check --strict --quiet SHA256SUMS) || fail "SHA256SUMS does not match"
    listed=$(tr -d '\r' <"$signed/SHA256SUMS" | cut -d' ' -f3 | tr '\n' ' ')
    [ "$listed" = "${names[0]}.zip ${names[0]}/orvendel.exe ${names[1]}.zip ${names[1]}/orvendel.exe orvendel-$version.buildinfo orvendel-$version-source.tar.gz orvendel-$version-signatures.tar orvendel-$version.signing " ] \
        || fail "SHA256SUMS lists $listed"
    grep -qxF "Publisher: $TEST_PUBLISHER" "$signing" || fail "the record names another publisher"
    grep -qxF "Certificate-Sha256: $fingerprint" "$signing" || fail "the record names another certificate"
    listed=$(tar -tf "$bundle" | LC_ALL=C sort | tr '\n' ' ')
    [ "$listed" = "${names[0]}/orvendel.exe.pem ${names[1]}/orvendel.exe.pem orvendel-$version.signing " ] \
        || fail "the bundle holds $listed"
    tar -xOf "$bundle" "orvendel-$version.signing" | cmp -s - "$signing" \
        || fail "the bundle's record is not the release's"
    for name in "${names[@]}"; do
        file=$name/orvendel.exe
        cmp -s "$release/$file" "$signed/$file" && fail "$file is not signed"
        grep -qF " $(sha256sum <"$release/$file" | cut -d' ' -f1) $(stat -c %s "$release/$file") $file" "$signing" \
            || fail "the record does not name $file's unsigned bytes"
        grep -qF " $(sha256sum <"$signed/$file" | cut -d' ' -f1) $(stat -c %s "$signed/$file") $file" "$signing" \
            || fail "the record does not name $file's signed bytes"
        osslsigncode verify -CAfile "$pki/ca.pem" -TSA-CAfile "$pki/ca.pem" \
            -require-leaf-hash "sha256:$fingerprint" -in "$signed/$file" >"$work/verify.log" 2>&1 \
            || { cat "$work/verify.log"; fail "$file does not verify"; }
        ! osslsigncode verify -CAfile "$pki/ca.pem" -TSA-CAfile "$pki/ca.pem" \
            -require-leaf-hash "sha256:$other_fingerprint" -in "$signed/$file" >/dev/null 2>&1 \
            || fail "$file verifies for another certificate too"
        rm -f "$work/unsigned.exe"
        osslsigncode remove-signature -in "$signed/$file" -out "$work/unsigned.exe" >/dev/null
        grep -qxF " $(sha256sum <"$work/unsigned.exe" | cut -d' ' -f1) $(stat -c %s "$work/unsigned.exe") $file" \
            "$signed/orvendel-$version.buildinfo" \
            || fail "$file without its signature is not the exe the build-info record names"
        unzip -p "$signed/$name.zip" orvendel.exe | cmp -s - "$signed/$file" \
            || fail "$name.zip does not hold the signed exe"
        python3 - "$release/$name.zip" "$signed/$name.zip" <<'EOF' || fail "$name.zip's other members changed"
import sys, zipfile
unsigned, signed = (zipfile.ZipFile(path) for path in sys.argv[1:])
def members(archive):
    return [(i.filename, i.date_time, i.external_attr, archive.read(i) if i.filename != 'orvendel.exe' else b'')
            for i in archive.infolist()]
sys.exit(members(unsigned) != members(signed))
EOF
    done
}

# --- The key in a PKCS#12 file, as the page signs. ---------------------------
signed=$(fresh_copy pkcs12)
: >"$work/osslsigncode-commands"
run_page_commands "$signed" "$maintainer" >"$work/pkcs12.log" 2>&1 \
    || { cat "$work/pkcs12.log"; fail "the page's signing command failed"; }
grep -qF "$DEAD_TSA_URL gave no timestamp" "$work/pkcs12.log" \
    || { cat "$work/pkcs12.log"; fail "sign-release did not say that $DEAD_TSA_URL gave no timestamp"; }
check_signed "$signed"
for name in "${names[@]}"; do
    grep -qxF " $name/orvendel.exe $TSA_URL" "$signed/orvendel-$version.signing" \
        || fail "the record does not name $TSA_URL's timestamp for $name"
    # Microsoft's attribute for an RFC 3161 timestamp, in the signature.
    tar -xOf "$signed/orvendel-$version-signatures.tar" "$name/orvendel.exe.pem" \
        | openssl asn1parse >"$work/asn1.txt"
    grep -q ':1.3.6.1.4.1.311.3.3.1$' "$work/asn1.txt" || fail "$name's signature holds no timestamp"
done
grep -q -- '-readpass' "$work/osslsigncode-commands" || fail "osslsigncode was not given -readpass"
! grep -qF "$TEST_PASSWORD" "$work/osslsigncode-commands" || fail "the password was on osslsigncode's command line"
! grep -rqF "$TEST_PASSWORD" "$signed" || fail "the password is in the signed release"
echo "ok: PKCS#12: signed by the page's command, $TSA_URL's timestamp after $DEAD_TSA_URL gave none"
(cd "$signed" && sha256sum "${names[0]}/orvendel.exe" "${names[1]}/orvendel.exe" && stat -c '%s bytes: %n' */orvendel.exe)

run_page_commands "$signed" "$check_command" >"$work/checks.log" 2>&1 \
    || { cat "$work/checks.log"; fail "the page's check of the signed release failed"; }
(cd "$signed" && run_page_commands "$signed" "$hand_checks") >"$work/hand.log" 2>&1 \
    || { cat "$work/hand.log"; fail "the page's checks by hand failed"; }
unsigned=$(sha256sum <"$signed/unsigned.exe" | cut -d' ' -f1)
rm "$signed/unsigned.exe"
grep -qF "$unsigned" "$work/hand.log" || fail "the page's checks by hand did not print the unsigned exe's SHA-256"
grep -qF " $unsigned " "$signed/orvendel-$version.buildinfo" \
    || fail "the page's checks by hand gave an unsigned exe that the build-info record does not name"
echo "ok: the page's checks pass"
! "$sign" --check "$signed" >"$work/check.log" 2>&1 || fail "--check trusted the throwaway root without --ca"
# A copy of the signed release with one exe's signature changed by a byte.
damaged=$work/damaged/release
mkdir -p "$work/damaged" && cp -a "$signed" "$damaged"
size=$(stat -c %s "$damaged/${names[1]}/orvendel.exe")
printf '\x5a' | dd of="$damaged/${names[1]}/orvendel.exe" bs=1 seek=$((size - 100)) conv=notrunc 2>/dev/null
! "$sign" --check --ca "$pki/ca.pem" "$damaged" >"$work/check.log" 2>&1 || fail "--check passed a changed exe"
echo "ok: --check refuses an untrusted root and a changed exe"

# --- The key in a token, the PIN typed at a terminal. --------------------------
export SOFTHSM2_CONF=$work/softhsm/softhsm2.conf
mkdir -p "$work/softhsm/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' \
    "$work/softhsm/tokens" >"$SOFTHSM2_CONF"
pin=246810
# The token and the key as the page names them.
softhsm2-util --init-token --free --label School --so-pin 13579 --pin "$pin" >/dev/null
openssl pkcs8 -topk8 -nocrypt -in "$pki/signing.key" -out "$work/softhsm/signing.p8"
softhsm2-util --import "$work/softhsm/signing.p8" --token School --label codesigning --id 01 \
    --pin "$pin" >/dev/null
rm -f "$work/softhsm/signing.p8"
signed=$(fresh_copy token)
: >"$work/osslsigncode-commands"
page_commands "$signed" "$token" >"$work/token-commands"
# script gives the run a terminal, whose input the PIN is.
printf '%s\n' "$pin" | setsid script -qec "bash -euo pipefail $(printf %q "$work/token-commands")" /dev/null \
    >"$work/token.log" 2>&1 || { cat "$work/token.log"; fail "signing with the token failed"; }
grep -q 'Password for' "$work/token.log" || fail "sign-release did not ask the terminal for the PIN"
check_signed "$signed"
grep -q -- '-readpass /dev/fd/' "$work/osslsigncode-commands" || fail "the PIN did not reach osslsigncode through a pipe"
! grep -qF "$pin" "$work/osslsigncode-commands" || fail "the PIN was on osslsigncode's command line"
"$sign" --check --ca "$pki/ca.pem" "$signed" >"$work/check.log" 2>&1 \
    || { cat "$work/check.log"; fail "--check failed on the release signed with the token"; }
echo "ok: token: signed with SoftHSM, the PIN typed at a terminal"

# --- Refused, and the release left as it was. ---------------------------------
(umask 077 && printf 'not the password\n' >"$work/wrong-password" && printf '000000\n' >"$work/wrong-pin")
cp "$pki/password" "$work/shared-password"
chmod 644 "$work/shared-password"
pkcs12=(--pkcs12 "$pki/signing.p12")
token_key=(--pkcs11-module "$softhsm" --key 'pkcs11:token=School;object=codesigning;type=private'
           --cert "$pki/signing.pem")
# name|status|what it must say|options (an array's name)
wrong_password=("${pkcs12[@]}" --password-file "$work/wrong-password")
wrong_pin=("${token_key[@]}" --password-file "$work/wrong-pin")
certificate_for_key=(--pkcs12 "$pki/ca.pem" --password-file "$pki/password")
no_password=("${pkcs12[@]}")
other_publisher=("${pkcs12[@]}" --password-file "$pki/password" --publisher 'Someone Else')
no_timestamp=("${pkcs12[@]}" --password-file "$pki/password" --timestamp "$DEAD_TSA_URL")
two_keys=("${pkcs12[@]}" --password-file "$pki/password" --key 'pkcs11:object=codesigning')
password_option=("${pkcs12[@]}" --password "$TEST_PASSWORD")
shared_password=("${pkcs12[@]}" --password-file "$work/shared-password")
pin_in_uri=(--pkcs11-module "$softhsm" --key "pkcs11:token=School;object=codesigning;pin-value=$pin"
            --cert "$pki/signing.pem")
cases=(
    "wrong_password|1|could not sign with the key in"
    "wrong_pin|1|could not sign with the key pkcs11:"
    "certificate_for_key|1|could not sign with the key in"
    "no_password|1|no --password-file, and no terminal"
    "other_publisher|1|names the publisher \"$TEST_PUBLISHER\", not \"Someone Else\""
    "no_timestamp|1|no timestamping authority answered"
    "two_keys|2|usage:"
    "password_option|2|usage:"
    "shared_password|1|can be read by others: chmod 600 it first"
    "pin_in_uri|1|leave the PIN out of the URI"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name status said <<<"$row"
    declare -n options=$name
    copy=$(fresh_copy "$name")
    before=$(tree_state "$(dirname "$copy")")
    got=0
    setsid -w "$sign" "${options[@]}" "$copy" </dev/null >"$work/$name.log" 2>&1 || got=$?
    unset -n options
    [ $got -eq "$status" ] || { cat "$work/$name.log"; fail "$name: exit status $got, not $status"; }
    grep -qF -- "$said" "$work/$name.log" || { cat "$work/$name.log"; fail "$name: sign-release did not say: $said"; }
    [ "$(tree_state "$(dirname "$copy")")" = "$before" ] \
        || fail "$name: the release, or the folder it is in, changed"
    echo "ok: refused: $name: $(grep -m1 -F -- "$said" "$work/$name.log")"
done
# A signed release is not signed again.
before=$(tree_state "$work/pkcs12")
! "$sign" "${pkcs12[@]}" --password-file "$pki/password" "$work/pkcs12/release" >"$work/again.log" 2>&1 \
    || fail "a signed release was signed again"
grep -qF 'is signed already' "$work/again.log" || { cat "$work/again.log"; fail "no clear refusal of a signed release"; }
[ "$(tree_state "$work/pkcs12")" = "$before" ] || fail "signing a signed release changed it"
echo "ok: refused: a signed release"

# --- The bundle attached to a changed exe. ---------------------------------------
changed=$(fresh_copy changed)
printf '\x01' | dd of="$changed/${names[0]}/orvendel.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
before=$(tree_state "$changed")
! python3 "$source_dir/packaging/windows/libexec/signatures.py" attach \
    "$work/pkcs12/release/orvendel-$version-signatures.tar" "$changed" >"$work/attach.log" 2>&1 \
    || fail "the bundle was attached to a changed exe"
grep -qF "${names[0]}/orvendel.exe: not the exe the signature was made for" "$work/attach.log" \
    || { cat "$work/attach.log"; fail "the refusal does not name the changed exe"; }
[ "$(tree_state "$changed")" = "$before" ] || fail "the refused bundle changed the release"
echo "ok: refused: the bundle for a changed exe ($(grep -m1 'not the exe' "$work/attach.log" | cut -c1-80)...)"
echo "PASS: the release signs, checks and refuses as it should"
