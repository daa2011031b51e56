# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# What the signing tests share: a throwaway certificate authority with a
# code-signing certificate (in a PKCS#12 file, with a password) and an
# RFC 3161 timestamping authority, all made here by openssl; the
# timestamping authority answers on the loopback; and the paths (but the
# page, which each test names itself), the locale and the fail function
# they all use. Sourced by check-signing.sh,
# check-signed-rebuild.sh and with-signed-release.sh.

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)
sign=$source_dir/packaging/windows/sign-release
fail() { echo "FAIL: $*" >&2; exit 1; }
export LC_ALL=C.UTF-8

# The publisher the test certificate names, as a school's would be.
TEST_PUBLISHER='测试学校 Orvendel Test School'
TEST_PASSWORD='correct horse 电池'

# make_test_pki DIR: DIR/ca.pem (the root), DIR/signing.p12 (the key and
# its certificate, with the root), DIR/password (its password, one line),
# DIR/signing.pem and DIR/signing.key (the same, as PEM), DIR/tsa.cnf (the
# timestamping authority's openssl configuration).
make_test_pki() {
    local dir=$1
    mkdir -p "$dir"
    cat >"$dir/extensions.cnf" <<'EOF'
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[codesigning]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[timestamping]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EOF
    local quiet=$dir/openssl.log
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 30 \
        -subj '/CN=Orvendel Throwaway Test CA' -config "$dir/extensions.cnf" -extensions ca \
        >"$quiet" 2>&1
    local name serial=2
    for name in signing tsa; do
        local subject="/CN=$TEST_PUBLISHER/O=Orvendel tests" extension=codesigning
        [ $name = signing ] || { subject='/CN=Orvendel Throwaway Timestamps'; extension=timestamping; }
        openssl req -newkey rsa:2048 -nodes -keyout "$dir/$name.key" -out "$dir/$name.csr" \
            -utf8 -subj "$subject" -config "$dir/extensions.cnf" >>"$quiet" 2>&1
        openssl x509 -req -in "$dir/$name.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
            -set_serial $serial -days 30 -out "$dir/$name.pem" \
            -extfile "$dir/extensions.cnf" -extensions $extension >>"$quiet" 2>&1
        serial=$((serial + 1))
    done
    (umask 077 && printf '%s\n' "$TEST_PASSWORD" >"$dir/password")
    openssl pkcs12 -export -inkey "$dir/signing.key" -in "$dir/signing.pem" -certfile "$dir/ca.pem" \
        -out "$dir/signing.p12" -passout "file:$dir/password" >>"$quiet" 2>&1
    echo 01 >"$dir/tsa-serial"
    cat >"$dir/tsa.cnf" <<EOF
[tsa]
default_tsa = throwaway
[throwaway]
serial = $dir/tsa-serial
signer_cert = $dir/tsa.pem
certs = $dir/ca.pem
signer_key = $dir/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
}

# start_tsa DIR: the timestamping authority of make_test_pki DIR, answering
# on the loopback at TSA_URL, in a process group of its own (TSA_PID).
start_tsa() {
    local dir=$1 port _
    setsid python3 "$(dirname "${BASH_SOURCE[0]}")/tsa-responder.py" "$dir/tsa.cnf" \
        >"$dir/tsa.port" 2>"$dir/tsa.log" &
    TSA_PID=$!
    # It writes its port once it listens.
    for _ in $(seq 300); do
        port=$(cat "$dir/tsa.port")
        [ -z "$port" ] || break
        kill -0 "$TSA_PID" 2>/dev/null || { cat "$dir/tsa.log" >&2; return 1; }
        sleep 0.1
    done
    [ -n "$port" ] || return 1
    TSA_URL=http://127.0.0.1:$port/
}

# start_test_authorities WORK: make_test_pki WORK/pki (PKI), and its
# timestamping authority started (TSA_URL); stop_tsa, at the caller's exit,
# ends it.
start_test_authorities() {
    PKI=$1/pki
    make_test_pki "$PKI"
    start_tsa "$PKI" || fail "the throwaway timestamping authority did not start"
}

stop_tsa() {
    [ -z "${TSA_PID:-}" ] && return 0
    kill -TERM -- "-$TSA_PID" 2>/dev/null || true
    wait "$TSA_PID" 2>/dev/null || true
    TSA_PID=
}

# A URL where nothing answers: port 1 on the loopback refuses at once.
DEAD_TSA_URL=http://127.0.0.1:1/

# tree_state DIR: every file and folder under DIR with its SHA-256, mode
# and time, to show that a refused run left them as they were (DIR's own
# time changes with a scratch folder made and removed in it).
tree_state() {
    (cd "$1" && find . -mindepth 1 -printf '%p %y %m %T@\n' | LC_ALL=C sort \
        && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}

