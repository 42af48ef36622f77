#!/usr/bin/env bash
# Packs the complete corresponding source of the Windows zip beside it:
#   <build dir>/Veldrin-<version>-source.tar.xz, holding one folder Veldrin-<version> with
#   Veldrin's source at the commit (git archive) and, in third-party-sources/, the exact Qt and
#   OpenSSL source packages that were built (.dsc, .orig and .debian parts), as
#   packaging/windows/build-inputs.lock names them.
#   scripts/pack-sources.sh <build dir> <folder holding the locked source files>
# Unpacked, the folder builds the same zip with scripts/build-windows.sh and no archive server
# for the sources: the script takes them from third-party-sources/. Two runs on one commit give
# the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
sudo=""
cache=""
fail() {
    echo "pack-sources: FAIL: $*" >&2
    exit 1
}
[ $# -eq 2 ] || {
    echo "usage: scripts/pack-sources.sh <build dir> <folder holding the locked source files>" >&2
    exit 2
}
out=$(cd "$1" && pwd) || fail "no build folder $1"
files=$2
# shellcheck source=scripts/windows-inputs.sh
. "$top/scripts/windows-inputs.sh"

commit=$(source_commit) || fail "no commit: the source archive is made from a clone"
time=$(source_commit_time)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $out/CMakeCache.txt"
name=Veldrin-$version-source
folder=Veldrin-$version
git -C "$top" cat-file -e "$commit^{commit}" 2>/dev/null ||
    fail "this tree is not a clone of commit $commit (it may itself come from a source archive)"

work=$(mktemp -d "${TMPDIR:-/tmp}/veldrin-sources.XXXXXX")
trap 'rm -rf "$work"' EXIT
git -C "$top" archive --format=tar --prefix="$folder/" "$commit" | tar -x -C "$work"
mkdir -p "$work/$folder/third-party-sources"
for package in qt6-base openssl; do
    while read -r sum file; do
        [ -f "$files/$file" ] || fail "$files/$file is missing"
        [ "$(sha256sum "$files/$file" | cut -d' ' -f1)" = "$sum" ] || fail "$files/$file does not match the lock"
        cp "$files/$file" "$work/$folder/third-party-sources/"
    done < <(lock_source_files "$package")
done
# Fixed order, owners, modes and dates; xz on one thread, whose output does not depend on the
# machine.
rm -f "$out/$name.tar.xz"
(
    cd "$work"
    find "$folder" -type d -exec chmod 755 {} +
    find "$folder" -type f ! -perm -u+x -exec chmod 644 {} +
    find "$folder" -type f -perm -u+x -exec chmod 755 {} +
    tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$time" \
        -cf - "$folder" | xz -T1 -6 >"$out/$name.tar.xz"
)
echo "sources: $out/$name.tar.xz ($(du -h "$out/$name.tar.xz" | cut -f1))"
