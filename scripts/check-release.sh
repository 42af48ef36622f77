#!/usr/bin/env bash
# Checks what is published beside the program, and that the checks guarding it catch what they
# are for. After scripts/build-windows.sh and scripts/check-package.sh (scripts/test.sh runs it
# then):
#   - the .deb's program holds no folder of the build machine (veldrin.exe is checked as it is
#     packed);
#   - a locked source file changed by one byte stops the Windows build, which names the file;
#   - a lock naming a version Debian's archive does not serve stops it too, when no source archive
#     is at hand, and says how to move the lock;
#   - a notice taken out of the Windows list fails the notices check, which names the component;
#   - a build folder in a program fails the build-folder check.
#   scripts/check-release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
fail() {
    echo "check-release: FAIL: $*" >&2
    exit 1
}
# shellcheck source=scripts/windows-inputs.sh
. "$top/scripts/windows-inputs.sh"
cache=$(windows_cache_folder)

work=$(mktemp -d "${TMPDIR:-/tmp}/veldrin-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$top/build/windows-mingw

# Runs a command that must fail with a message containing the given text.
#   must_fail <what> <text> <command>...
must_fail() {
    local what=$1 text=$2
    shift 2
    if "$@" >"$work/log" 2>&1; then
        cat "$work/log" >&2
        fail "$what was not caught"
    fi
    grep -qF -- "$text" "$work/log" || {
        cat "$work/log" >&2
        fail "$what failed without naming $text"
    }
    echo "  caught: $what"
}

echo "== build folders in the .deb's program =="
shopt -s nullglob
debs=(build/package/veldrin_*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb in build/package (scripts/check-package.sh makes it)"
scripts/check-build-paths.sh "${debs[0]}"

echo "== the checks catch what they are for =="
# A fetched file changed by one byte, in a cache of its own holding the locked files.
mkdir -p "$work/cache/src"
while read -r _ name; do
    cp "$cache/src/$name" "$work/cache/src/"
done < <(lock_source_files openssl)
tampered=$(lock_source_files openssl | awk '/orig\.tar/ {print $2; exit}')
printf '\x01' | dd of="$work/cache/src/$tampered" bs=1 seek=1000 conv=notrunc status=none
must_fail "a source file changed by one byte" "$tampered" \
    env VELDRIN_WINDOWS_CACHE="$work/cache" scripts/build-windows.sh --fetch-only

# A version the archive does not serve, with no source archive at hand.
version=$(lock_source_version openssl)
sed "/ openssl /s/${version//./\\.}/0.0.0-0~veldrin1/; / openssl /s/_${version%%-*}\\./_0.0.0./" \
    "$windows_lock" >"$work/unserved.lock"
grep -q '^source openssl 0.0.0-0~veldrin1$' "$work/unserved.lock" || fail "could not write the test lock"
must_fail "a lock naming a version that is not served" "scripts/update-windows-lock.sh" \
    env VELDRIN_WINDOWS_CACHE="$work/cache-empty" VELDRIN_WINDOWS_LOCK="$work/unserved.lock" \
    scripts/build-windows.sh --fetch-only

# A notice taken out of the list veldrin.exe's About box and THIRD-PARTY-NOTICES.txt are made from.
qt_prefix=$(cd "$(sed -n 's/^Qt6_DIR:[A-Z]*=//p' "$out/CMakeCache.txt")/../../.." && pwd)
qt_source=$cache/src/qt6-base-$(lock_source_version qt6-base)
cp -r src/resources/licenses "$work/licenses"
removed=$(grep -v '^#' "$work/licenses/windows/libraries" | grep ' = ' | tail -n 1)
grep -vxF "$removed" src/resources/licenses/windows/libraries >"$work/licenses/windows/libraries"
notices=(python3 scripts/windows-notices.py --map "$out/src/veldrin.map" --build-dir "$out"
    --qt-prefix "$qt_prefix" --qt-source "$qt_source")
"${notices[@]}" >/dev/null || fail "the notices check fails on the committed notices"
must_fail "a linked component without its notice" "${removed%% = *}" \
    "${notices[@]}" --licenses "$work/licenses"

# A build folder in a program.
cp "$out/zip/"Veldrin-*/veldrin.exe "$work/veldrin.exe"
printf '%s\0' "$cache/qt-0123/lib/plugins" >>"$work/veldrin.exe"
must_fail "a build folder in a program" "$cache/qt-0123" scripts/check-build-paths.sh "$work/veldrin.exe"
echo "check-release: OK"
