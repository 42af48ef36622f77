#!/usr/bin/env bash
# Writes SHA256SUMS beside the Windows zip: the SHA-256 of the zip, of the veldrin.exe inside it
# (named by its path once the zip is extracted, Veldrin-<version>/veldrin.exe, which is what a
# user checks with certutil), of the source archive beside the zip and of the .deb, in sha256sum's own format, so that
# `sha256sum -c SHA256SUMS` checks them where they lie side by side.
#   scripts/write-sha256sums.sh [<zip> <deb>]
# Without arguments it takes the one zip in build/windows-mingw (scripts/build-windows.sh) and the
# one .deb in build/package (scripts/check-package.sh); scripts/test.sh runs it after both.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "write-sha256sums: FAIL: $*" >&2
    exit 1
}
one() {
    if [ $# -ne 1 ] || [ ! -f "$1" ]; then
        fail "expected exactly one file, found: ${*:-none}"
    fi
    echo "$1"
}

case $# in
0)
    shopt -s nullglob
    zip=$(one build/windows-mingw/Veldrin-*-win64.zip)
    deb=$(one build/package/veldrin_*.deb)
    shopt -u nullglob
    ;;
2)
    zip=$(one "$1")
    deb=$(one "$2")
    ;;
*)
    echo "usage: scripts/write-sha256sums.sh [<zip> <deb>]" >&2
    exit 2
    ;;
esac

zip_name=$(basename "$zip")
folder=${zip_name%-win64.zip}
exe=$folder/veldrin.exe
unzip -Z1 "$zip" | grep -xF "$exe" >/dev/null || fail "$zip holds no $exe"
sums=$(dirname "$zip")/SHA256SUMS
{
    printf '%s  %s\n' "$(sha256sum <"$zip" | cut -d' ' -f1)" "$zip_name"
    printf '%s  %s\n' "$(unzip -p "$zip" "$exe" | sha256sum | cut -d' ' -f1)" "$exe"
    sources=$(dirname "$zip")/$folder-source.tar.xz
    [ -f "$sources" ] || fail "$sources is missing: scripts/build-windows.sh leaves it beside the zip"
    printf '%s  %s\n' "$(sha256sum <"$sources" | cut -d' ' -f1)" "$(basename "$sources")"
    printf '%s  %s\n' "$(sha256sum <"$deb" | cut -d' ' -f1)" "$(basename "$deb")"
} >"$sums.tmp"
mv "$sums.tmp" "$sums"
echo "SHA256SUMS: $sums"
sed 's/^/  /' "$sums"
