#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Our patches to Qt apply exactly or not at all, and only what they do to
# the source keys the static Qt's cache:
#  - the files a patch changes are read from its headers, not from a hunk
#    line that looks like one;
#  - a patch whose context no longer matches Debian's source stops
#    build-qt, which names the patch and the hunk;
#  - the same patches written with five lines of context instead of three
#    (another text, the same patched source) take the same cached Qt.
# Usage: check-qt-patches.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# copy_tree DIR: this source tree's packaging/ and scripts/, where build-qt
# and its patches live.
copy_tree() {
    mkdir -p "$1"
    (cd "$source_dir" && git ls-files -z packaging scripts | tar --null -T - -cf -) | tar -C "$1" -xf -
}

# The files a patch changes come from its headers alone: a hunk that
# removes a line starting "-- " and adds one starting "++ b/" names none.
source "$source_dir/packaging/windows/libexec/build-inputs"
cat >"$work/tricky.patch" <<'PATCH'
--- a/src/one.txt
+++ b/src/one.txt
@@ -1,2 +1,2 @@
 keep
--- a/old line
+++ b/not/a/file
--- a/src/two.txt	2026-12-17 00:00:00
+++ b/src/two.txt	2026-12-17 00:00:00
@@ -1 +1 @@
-x
+y
PATCH
[ "$(patched_paths "$work/tricky.patch")" = $'src/one.txt\nsrc/two.txt' ] \
    || fail "the patched files read from the fixture: $(patched_paths "$work/tricky.patch")"

# The patched source, once, as the tree has it.
patched=$("$source_dir/packaging/windows/build-qt" --patched-source "$work/patched" 2>"$work/patched.log") \
    || { cat "$work/patched.log"; fail "the patches do not apply to Debian's source"; }

# A context line that Debian's source does not have.
copy_tree "$work/broken"
broken=$(ls "$work"/broken/packaging/windows/qt-patches/0003-*.patch)
sed -i '/^ *\*totalStringLength = 0;$/s/total/totle/' "$broken"
grep -q totleStringLength "$broken" || fail "the fixture did not change patch 0003's context"
if "$work/broken/packaging/windows/build-qt" --patched-source "$work/broken-source" >/dev/null 2>"$work/broken.log"; then
    fail "a patch whose context does not match was applied"
fi
grep -q "Hunk #2 FAILED" "$work/broken.log" && grep -q "$(basename "$broken") does not apply exactly" "$work/broken.log" \
    || { cat "$work/broken.log"; fail "build-qt did not name the patch and the hunk that failed"; }

# The same patches with more context: each patched file against itself
# with the patch taken back, under the patch's own header.
copy_tree "$work/wider"
for patch in "$work"/wider/packaging/windows/qt-patches/*.patch; do
    sed '/^--- a\//,$d' "$patch" >"$patch.new"
    for file in $(sed -n 's|^+++ b/\([^[:space:]]*\).*|\1|p' "$patch"); do
        mkdir -p "$work/before/$(dirname "$file")"
        cp "$patched/$file" "$work/before/$file"
    done
    patch -d "$work/before" -p1 -R --fuzz=0 --quiet <"$patch"
    for file in $(sed -n 's|^+++ b/\([^[:space:]]*\).*|\1|p' "$patch"); do
        diff -U5 --label "a/$file" --label "b/$file" "$work/before/$file" "$patched/$file" >>"$patch.new" || true
    done
    cmp -s "$patch" "$patch.new" && fail "$(basename "$patch") came out the same with more context"
    mv "$patch.new" "$patch"
done
key=$("$source_dir/packaging/windows/build-qt" --key 2>/dev/null | tail -n1)
wider_key=$("$work/wider/packaging/windows/build-qt" --key 2>"$work/wider.log" | tail -n1) \
    || { cat "$work/wider.log"; fail "build-qt did not take the patches with more context"; }
[ "$key" = "$wider_key" ] \
    || fail "the same patched source took another Qt: $wider_key, not $key"
echo "PASS: a patch that does not match stops build-qt at its hunk; more context, the same Qt ($key)"
