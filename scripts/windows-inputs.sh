# shellcheck shell=bash disable=SC2034,SC2154
# Sourced by scripts/build-windows.sh and scripts/update-windows-lock.sh: what the Windows build
# takes from outside the tree, pinned in packaging/windows/build-inputs.lock, and how it is fetched
# and checked. The lock's lines:
#   source <package> <version>          a Debian source package that is built
#   file <package> <sha256> <file name> each of its files (the .dsc, the .orig and .debian parts)
#   tool <package> <version>            an installed package whose output goes into the exe
# Callers set: top (the tree), cache (where sources are kept, windows_cache_folder below), sudo
# ("" or sudo), and a fail function that prints its arguments and exits.

windows_lock=${VELDRIN_WINDOWS_LOCK:-$top/packaging/windows/build-inputs.lock}
# A source archive (Veldrin-<version>-source.tar.xz) unpacked holds the locked files here, so
# that the build needs no archive server for them.
bundled_sources=$top/third-party-sources

# Where Qt and OpenSSL for Windows are built and their sources kept: VELDRIN_WINDOWS_CACHE, else a
# folder of the machine's (as root) or of the user's.
windows_cache_folder() {
    if [ -n "${VELDRIN_WINDOWS_CACHE:-}" ]; then
        echo "$VELDRIN_WINDOWS_CACHE"
    elif [ "$(id -u)" -eq 0 ]; then
        echo /var/cache/veldrin-windows
    else
        echo "${XDG_CACHE_HOME:-$HOME/.cache}/veldrin-windows"
    fi
}

lock_source_version() {
    awk -v p="$1" '$1 == "source" && $2 == p { print $3 }' "$windows_lock"
}
# Prints "<sha256> <file name>" for each file of a source package.
lock_source_files() {
    awk -v p="$1" '$1 == "file" && $2 == p { print $3, $4 }' "$windows_lock"
}
lock_tools() {
    awk '$1 == "tool" { print $2, $3 }' "$windows_lock"
}
move_lock_hint="move the lock with scripts/update-windows-lock.sh and commit the new packaging/windows/build-inputs.lock on its own"

# apt-get source needs deb-src entries; add them for the archives the machine already uses.
ensure_deb_src() {
    if apt-get source --print-uris qt6-base >/dev/null 2>&1; then
        return
    fi
    local listed=false
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            $sudo tee /etc/apt/sources.list.d/veldrin-deb-src.sources >/dev/null
        listed=true
    fi
    if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/veldrin-deb-src.list >/dev/null
        listed=true
    fi
    $listed || fail "no apt source list to derive deb-src entries from"
    $sudo apt-get update -q
}

# The installed compiler, binutils, MinGW-w64 headers and the host Qt tools must be the locked
# versions: each of them writes bytes into veldrin.exe.
check_locked_tools() {
    local package version installed
    [ -f "$windows_lock" ] || fail "the lock $windows_lock is missing"
    while read -r package version; do
        installed=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || true)
        [ "$installed" = "$version" ] ||
            fail "$package ${installed:-(not installed)} is installed, but the lock names $version; install that version, or, to build with the installed one on purpose, $move_lock_hint"
    done < <(lock_tools)
}

# Puts the locked files of a source package into $cache/src, checks every one against the lock
# before anything is unpacked, and unpacks the package to $cache/src/<package>-<version>. The files
# come from the source archive when one is at hand, else from what an earlier run kept, else from
# Debian's archive (exactly the locked version).
#   fetch_locked_source <package>   (sets source_version and source_dir)
fetch_locked_source() {
    local package=$1 version sum name actual missing=false
    version=$(lock_source_version "$package")
    [ -n "$version" ] || fail "the lock names no version of $package"
    while read -r sum name; do
        if [ -f "$bundled_sources/$name" ]; then
            cp "$bundled_sources/$name" "$cache/src/$name"
        elif [ ! -f "$cache/src/$name" ]; then
            missing=true
        fi
    done < <(lock_source_files "$package")
    if $missing; then
        ensure_deb_src
        if ! (cd "$cache/src" && apt-get source --download-only "$package=$version" >&2); then
            fail "$package $version, which the lock names, is not served by Debian's archive any more, and no source archive (third-party-sources/) is at hand; build from Veldrin-<version>-source.tar.xz, or, to build newer sources on purpose, $move_lock_hint"
        fi
    fi
    while read -r sum name; do
        [ -f "$cache/src/$name" ] || fail "$name of $package $version was not fetched"
        actual=$(sha256sum "$cache/src/$name" | cut -d' ' -f1)
        [ "$actual" = "$sum" ] ||
            fail "$cache/src/$name has SHA-256 $actual, but the lock says $sum: the file is not the one pinned; delete it to fetch it again, and if Debian has really changed it, $move_lock_hint"
    done < <(lock_source_files "$package")
    source_version=$version
    source_dir=$cache/src/$package-$version
    if [ ! -f "$source_dir/.unpacked" ]; then
        rm -rf "$source_dir"
        (cd "$cache/src" && dpkg-source -x "${package}_${version#*:}.dsc" "$source_dir" >&2) ||
            fail "$package $version could not be unpacked"
        touch "$source_dir/.unpacked"
    fi
}

# The commit built and its time: from packaging/commit in a source archive (git archive fills it
# in), else from the clone.
source_commit() {
    sed -n 's/^\([0-9a-f]\{40\}\) [0-9]*$/\1/p' "$top/packaging/commit" | grep . ||
        git -C "$top" rev-parse HEAD 2>/dev/null
}
source_commit_time() {
    sed -n 's/^[0-9a-f]\{40\} \([0-9]*\)$/\1/p' "$top/packaging/commit" | grep . ||
        git -C "$top" log -1 --format=%ct 2>/dev/null
}
