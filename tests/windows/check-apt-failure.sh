#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# build-qt's word on apt's failures (build-inputs' newest_source_version,
# connection_failure and apt_failure), with real apt-get runs against
# mirrors on this machine's loopback:
#  - a closed port: a connection failure, which alone lets build-qt go on
#    offline, with apt's own words for it;
#  - a web server without the archive (a wrong mirror path or suite): not
#    a connection failure, and the sentence is apt's own error line.
# In a cache folder whose path has a space. Leaves no server running.
# Usage: check-apt-failure.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
server=
stop_server() {
    [ -z "$server" ] || { kill -- "-$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
}
trap 'stop_server; rm -rf "$work"' EXIT
export ORVENDEL_CACHE="$work/build cache"
source "$source_dir/packaging/windows/libexec/build-inputs"

mkdir "$work/empty"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
setsid python3 -m http.server --bind 127.0.0.1 --directory "$work/empty" "$port" >"$work/server.log" 2>&1 &
server=$!
until python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null; do
    kill -0 "$server" 2>/dev/null || { cat "$work/server.log"; fail "the web server did not start"; }
    sleep 0.1
done

# case MIRROR KIND EXPECTED: newest_source_version fails at MIRROR, whose
# failure must be a connection failure (KIND offline) or not (KIND stop),
# and apt_failure's sentence must match EXPECTED.
case_of() {
    local mirror=$1 kind=$2 expected=$3 sentence
    export ORVENDEL_DEBIAN_MIRROR=$mirror
    ! newest_source_version qtbase-opensource-src || fail "$mirror: apt found a source version"
    if connection_failure "$private_apt/update.log" >/dev/null; then
        [ "$kind" = offline ] || fail "$mirror: taken for a connection failure: $(cat "$private_apt/update.log")"
    else
        [ "$kind" = stop ] || fail "$mirror: not taken for a connection failure: $(cat "$private_apt/update.log")"
    fi
    sentence=$(apt_failure qtbase-opensource-src)
    grep -qE -- "$expected" <<<"$sentence" || fail "$mirror: apt_failure said: $sentence"
    echo "PASS: $mirror: $sentence"
}
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
closed=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
case_of "http://127.0.0.1:$closed/debian" offline \
    "^the Debian mirror http://127.0.0.1:$closed/debian is unreachable \(apt-get update: .*(Could not|Unable to) connect to 127.0.0.1:$closed"
case_of "http://127.0.0.1:$port/debian" stop \
    "^apt-get update failed: (E|Error): The repository 'http://127.0.0.1:$port/debian $suite Release' does not have a Release file\.$"
