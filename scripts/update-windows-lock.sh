#!/usr/bin/env bash
# Moves packaging/windows/build-inputs.lock to what Debian 12's archive serves now: the newest
# qt6-base source of the host's Qt version (the host's moc, rcc and uic generate code for it), the
# newest openssl source whose files are all served (a mirror may list a security update before it
# has its files), and the installed versions of the tools the lock names. Every file is fetched
# and hashed here; nothing is taken on trust from the index alone.
#   scripts/update-windows-lock.sh
# Commit the new lock on its own ("Windows build: move the lock to ..."); the next
# scripts/build-windows.sh builds Qt and OpenSSL afresh, as the recipe's key changes with it.
# Run as root (or with sudo available), after scripts/install-deps.sh --windows.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
fail() {
    echo "update-windows-lock: FAIL: $*" >&2
    exit 1
}
# shellcheck source=scripts/windows-inputs.sh
. "$top/scripts/windows-inputs.sh"

ensure_deb_src
work=$(mktemp -d "${TMPDIR:-/tmp}/veldrin-lock.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Prints the "source" and "file" lines of the newest version of a source package that is served
# whole; with a version prefix, only versions starting with it are taken.
#   locked_source <package> [<version prefix>]
locked_source() {
    local package=$1 prefix=${2:-} version dir dsc file sum
    local versions=()
    mapfile -t versions < <(apt-cache showsrc "$package" | awk '/^Version:/ {print $2}' | sort -V -r -u)
    for version in "${versions[@]}"; do
        [[ "$version" == "$prefix"* ]] || continue
        dir=$work/$package-$version
        mkdir -p "$dir"
        if ! (cd "$dir" && apt-get source --download-only "$package=$version" >/dev/null 2>&1); then
            echo "update-windows-lock: $package $version is listed but its files are not served; trying an older one" >&2
            continue
        fi
        dsc=${package}_${version#*:}.dsc
        echo "source $package $version"
        printf 'file %s %s %s\n' "$package" "$(sha256sum "$dir/$dsc" | cut -d' ' -f1)" "$dsc"
        # The .dsc lists the other files; each is hashed as fetched, and must match the .dsc too.
        while read -r sum file; do
            [ "$(sha256sum "$dir/$file" | cut -d' ' -f1)" = "$sum" ] || fail "$file does not match its .dsc"
            printf 'file %s %s %s\n' "$package" "$sum" "$file"
        done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/ s/^ \([0-9a-f]\{64\}\) [0-9]* /\1 /p' "$dir/$dsc")
        return 0
    done
    fail "no version of $package${prefix:+ $prefix*} is served whole"
}

# The tools at the newest versions the archive serves, then locked as installed.
mapfile -t tools < <(lock_tools | cut -d' ' -f1)
$sudo apt-get install -y -q --only-upgrade "${tools[@]}" >/dev/null
qt_host=$(dpkg-query -W -f='${source:Version}' qt6-base-dev) || fail "qt6-base-dev is not installed"
new=$work/build-inputs.lock
{
    sed -n '/^#/p' "$windows_lock"
    locked_source qt6-base "${qt_host%%+*}"
    locked_source openssl
    while read -r package _; do
        printf 'tool %s %s\n' "$package" "$(dpkg-query -W -f='${Version}' "$package")"
    done < <(lock_tools)
} >"$new"
if cmp -s "$new" "$windows_lock"; then
    echo "update-windows-lock: the lock already names the newest served versions"
else
    diff -u "$windows_lock" "$new" || true
    cp "$new" "$windows_lock"
    echo "update-windows-lock: moved; commit packaging/windows/build-inputs.lock on its own"
fi
