#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/run's arguments and its 32-bit Windows section as a user runs them,
# without building or running anything Windows: a user made as Debian's
# useradd makes users, logged in (runuser -l), in a copy of the tree:
#   - the 32-bit section (bench/run's windows32_bench, on stand-in exes)
#     cannot run for a user: it is skipped, saying why (wine32-setup's
#     reason), bench/run goes on (status 0), no page is written and the
#     bench's work folder is gone;
#   - --quick writes into build/benchmarks-quick.md, a copy of the page,
#     and leaves docs/benchmarks.md as it was; BENCH_PAGE still names the
#     page when given.
# Removes the user it made. Exits 77 unless root of the whole machine.
# Usage: check-windows-as-user.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$source_dir/packaging/windows/libexec/build-inputs"
real_root || { echo "SKIP: needs root of the whole machine, to make a user"; exit 77; }

user=orvendel-bencher
# Only a user carrying this comment, one this test made, is ever removed.
made_by_test="Orvendel bench test user"
source "$source_dir/tests/windows/test-user.sh"
remove_user || exit 1
trap remove_user EXIT
make_user
as_user() { runuser -l "$user" -c "$1"; }

tree=$home/orvendel
mkdir "$tree"
(cd "$source_dir" && git ls-files -z --cached | tar --null -T - -cf -) | tar -C "$tree" -xf -
# Stand-ins for the exes: nothing may start them.
mkdir -p "$tree/build/windows/x86/src" "$tree/build/windows/x86/bench" "$home/tmp"
touch "$tree/build/windows/x86/src/orvendel.exe" "$tree/build/windows/x86/bench/minimalwindow.exe"
chown -R "$user:" "$tree" "$home/tmp"
cp "$tree/docs/benchmarks.md" "$home/page-before.md"

# The bench's folders go into the user's own TMPDIR, to be counted.
status=0
as_user 'cd orvendel && export TMPDIR=$HOME/tmp && source bench/run && set -euo pipefail &&
         windows32_bench "$PWD/build/windows"' >"$home/out" 2>"$home/err" || status=$?
[ $status -eq 0 ] || fail "the 32-bit section ended bench/run (status $status): $(cat "$home/err")"
grep -q "wine32-setup: cannot run 32-bit Windows programs here: this needs root of the whole machine .*, not $user\$" \
    "$home/err" || fail "the skip does not say why: $(cat "$home/err")"
grep -q '^bench/run: the 32-bit section (windows32) is skipped' "$home/err" \
    || fail "bench/run did not say that it skipped the 32-bit section: $(cat "$home/err")"
[ -z "$(ls -A "$home/tmp")" ] || fail "the bench left its work folder: $(ls -A "$home/tmp")"
cmp -s "$home/page-before.md" "$tree/docs/benchmarks.md" || fail "the skipped section changed docs/benchmarks.md"
echo "PASS: as $user, the 32-bit section is skipped with its reason, bench/run goes on, and no work folder is left"

# parse_arguments ARGUMENTS BENCH_PAGE: prints windows, then BENCH_PAGE.
parse() {
    as_user "cd orvendel && source bench/run && set -euo pipefail && BENCH_PAGE='$2' &&
             parse_arguments $1 && echo \"\$windows\" && echo \"\${BENCH_PAGE:-}\""
}
output=$(parse "--quick --windows" "")
[ "$output" = "true"$'\n'"$tree/build/benchmarks-quick.md" ] \
    || fail "bench/run --quick --windows: the page is not build/benchmarks-quick.md: $output"
cmp -s "$tree/docs/benchmarks.md" "$tree/build/benchmarks-quick.md" \
    || fail "build/benchmarks-quick.md is not a copy of docs/benchmarks.md"
cmp -s "$home/page-before.md" "$tree/docs/benchmarks.md" || fail "--quick changed docs/benchmarks.md"
output=$(parse "--quick" "$home/mine.md")
[ "$output" = "false"$'\n'"$home/mine.md" ] || fail "bench/run --quick with BENCH_PAGE: $output"
output=$(parse "" "")
[ "$output" = "false"$'\n' ] || [ "$output" = false ] || fail "bench/run: a page was named: $output"
echo "PASS: --quick writes into build/benchmarks-quick.md, a copy, unless BENCH_PAGE names a page; docs/benchmarks.md stays"
