# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# What shapes the bytes of the Windows release, and where those inputs come
# from; sourced by build-qt and build-inputs. The one list below is read
# for the static Qt cache's key, for the build-info record written beside
# the release, and for the comparison of a rebuild's machine with a record.

# STAGE:PACKAGE, for the Debian packages whose versions shape the bytes.
#   qt       Qt's static libraries, and so the exe (part of the cache's key);
#   release  the exe and the zip beyond Qt: CMake writes the build, Python's
#            zlib deflates the zip, qtattributionsscanner reads the notices;
#   archive  only the source archive, which git writes.
# src:NAME is a source package; the rest are installed binary packages.
# The host g++ is not listed: it builds only Qt's own tools (qmake, moc,
# rcc, uic), whose output does not depend on the compiler that built them.
build_inputs=(
    qt:src:qtbase-opensource-src
    qt:g++-mingw-w64-x86-64-posix
    qt:gcc-mingw-w64-x86-64-posix
    qt:gcc-mingw-w64-x86-64-posix-runtime
    qt:gcc-mingw-w64-base
    qt:binutils-mingw-w64-x86-64
    qt:mingw-w64-x86-64-dev
    qt:mingw-w64-common
    qt:perl
    release:cmake
    release:make
    release:python3
    release:zlib1g
    release:qtattributionsscanner-qt5
    archive:git
)

# The packages of build_inputs, for ensure-packages.
build_input_packages() {
    local input
    for input in "${build_inputs[@]}"; do
        input=${input#*:}
        [[ $input == src:* ]] || echo "$input"
    done
}

# Cache of the static Qt and of the Debian roots the tests use: root's in
# /var/cache, anybody else's in their own cache folder, so that a user with
# sudo only for apt-get can build too.
if [ "$(id -u)" -eq 0 ]; then
    orvendel_cache=${ORVENDEL_CACHE:-/var/cache/orvendel}
else
    orvendel_cache=${ORVENDEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvendel}
fi

# deb-src entries, derived from the machine's own apt sources and kept in a
# private sources list and lists folder, so that the machine's apt
# configuration is left as it was.
private_apt=$orvendel_cache/apt
write_private_sources() {
    rm -rf "$private_apt/parts"
    mkdir -p "$private_apt/parts" "$private_apt/lists/partial"
    local file
    : >"$private_apt/sources.list"
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$private_apt/sources.list"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        sed 's/^Types:.*/Types: deb-src/' "$file" >"$private_apt/parts/$(basename "$file")"
    done
}

# apt_private apt-get|apt-cache ARGS...
apt_private() {
    local tool=$1
    shift
    "$tool" -o Dir::Etc::sourcelist="$private_apt/sources.list" \
            -o Dir::Etc::sourceparts="$private_apt/parts" \
            -o Dir::State::lists="$private_apt/lists" \
            -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= "$@"
}

# The newest version of source package $1 that apt offers, or nothing
# when no source list answers (offline).
newest_source_version() {
    write_private_sources
    # A third-party source without source packages makes update complain;
    # only Debian's matter here.
    apt_private apt-get update -qq >/dev/null 2>&1 || true
    apt_private apt-cache showsrc --only-source "$1" 2>/dev/null \
        | sed -n 's/^Version: //p' | sort -V | tail -n1
}

# input_versions QT_SOURCE_VERSION STAGE...: "NAME VERSION" for each input
# of those stages, in the list's order; a binary package's version as
# installed ("not-installed" when it is not), src: packages the version given.
input_versions() {
    local source_version=$1 input stage name version
    shift
    for input in "${build_inputs[@]}"; do
        stage=${input%%:*}
        name=${input#*:}
        [[ " $* " == *" $stage "* ]] || continue
        if [[ $name == src:* ]]; then
            version=${source_version:-unknown}
        else
            version=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) || true
            version=${version:-not-installed}
        fi
        echo "$name $version"
    done
}
