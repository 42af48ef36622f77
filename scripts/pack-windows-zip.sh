#!/usr/bin/env bash
# Packs a finished Windows build into the zip a user downloads:
#   <build dir>/Veldrin-<version>-win64.zip, holding one folder Veldrin-<version> with veldrin.exe
#   (Qt, libcrypto and the MinGW runtime are linked into it), 使用说明.txt (the guide, Chinese
#   then English), LICENSE.txt, THIRD-PARTY-NOTICES.txt and BUILDINFO.txt.
#   scripts/pack-windows-zip.sh <build dir> <the Qt source tree it was built from>
# The build dir is one configured with the windows-mingw preset, holding src/veldrin.exe, its link
# map and the BUILDINFO.txt that scripts/build-windows.sh writes; the Qt source is where that
# script unpacked it (<cache>/src/qt6-base-<version>), whose qt_attribution.json files say what
# code Qt bundles. It runs on its own too, to pack again
# without building.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

fail() {
    echo "pack-windows-zip: FAIL: $*" >&2
    exit 1
}
usage() {
    echo "usage: scripts/pack-windows-zip.sh <build dir> <the Qt source tree it was built from>" >&2
    exit 2
}

[ $# -eq 2 ] || usage
out=$(cd "$1" && pwd) || fail "no build folder $1"
qt_source=$2
[ -f "$qt_source/.unpacked" ] || fail "$qt_source is not a Qt source tree unpacked by scripts/build-windows.sh"

triple=x86_64-w64-mingw32
cache_entry() { sed -n "s/^$1:[A-Z]*=//p" "$out/CMakeCache.txt"; }
[ -f "$out/CMakeCache.txt" ] || fail "$out is not a configured build folder"
[ -f "$out/src/veldrin.exe" ] || fail "$out/src/veldrin.exe is missing: build first"
[ -f "$out/BUILDINFO.txt" ] || fail "$out/BUILDINFO.txt is missing: scripts/build-windows.sh writes it"
version=$(cache_entry CMAKE_PROJECT_VERSION)
# The Qt the exe linked: Qt6_DIR is <prefix>/lib/cmake/Qt6.
qt_prefix=$(cd "$(cache_entry Qt6_DIR)/../../.." && pwd) || fail "no Qt6_DIR in $out/CMakeCache.txt"
[ -f "$out/src/veldrin.map" ] || fail "$out/src/veldrin.map, the link map, is missing: build first"
[ -n "$version" ] || fail "no project version in $out/CMakeCache.txt"
# The texts go out with Windows line ends: Notepad before Windows 10 (1809) shows a file with bare
# line feeds as one long line. The guide also starts with a byte order mark, without which older
# Notepad reads UTF-8 as the machine's ANSI code page and shows the Chinese as garbage.
windows_text() {
    sed 's/$/\r/'
}
with_bom() {
    printf '\xef\xbb\xbf'
    cat
}
licences=$top/src/resources/licenses
windows=$top/packaging/windows
for file in "$windows"/guide-zh.txt "$windows"/guide-en.txt "$windows"/third-party-notices.txt \
    "$licences"/*.txt "$licences"/windows/*.txt "$top/LICENSE"; do
    # A carriage return already in a source would come out doubled.
    ! grep -q $'\r' "$file" || fail "$file has carriage returns; the sources keep Unix line ends"
done

# Every date that gets into the output is the commit's (SOURCE_DATE_EPOCH, as
# scripts/build-windows.sh exports it), from here on: strip writes it into the exe's PE header,
# and zip into each member.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null) ||
        fail "no SOURCE_DATE_EPOCH and no commit to take it from: the zip would carry today's date"
fi
export SOURCE_DATE_EPOCH

name=Veldrin-$version-win64
folder=Veldrin-$version
staging=$out/zip/$folder
rm -rf "$out/zip" "$out/$name.zip"
mkdir -p "$staging"
cp "$out/src/veldrin.exe" "$staging/"
$triple-strip --strip-unneeded "$staging/veldrin.exe"

# The program must start with nothing beside it: every DLL it imports is a part of Windows itself,
# of which Wine has its own copy. API sets are names Windows maps to its own DLLs.
wine_system=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
for dll in $($triple-objdump -p "$staging/veldrin.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'); do
    case "${dll,,}" in
    api-ms-win-* | ext-ms-win-*) continue ;;
    esac
    [ -n "$(find "$wine_system" -maxdepth 1 -iname "$dll" -print -quit)" ] ||
        fail "veldrin.exe imports $dll, which is not a part of Windows: it would not start alone"
done

# The documents beside the program.
{
    cat "$windows/guide-zh.txt"
    printf '\n\n'
    cat "$windows/guide-en.txt"
} | windows_text | with_bom >"$staging/使用说明.txt"
windows_text <"$top/LICENSE" >"$staging/LICENSE.txt"
# scripts/build-windows.sh adds the zip's own SHA-256 to its copy once packed: not part of this one.
{
    awk '/^SHA-256 of what these inputs gave:$/ {exit} {print}' "$out/BUILDINFO.txt" |
        sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
    echo
    echo "SHA-256 of veldrin.exe as built from these inputs (the zip's own is in SHA256SUMS beside it):"
    echo "  $(sha256sum "$staging/veldrin.exe" | cut -d' ' -f1)  veldrin.exe"
} | windows_text >"$staging/BUILDINFO.txt"
# Every component the linker put into the exe has its notice: scripts/windows-notices.py finds
# them from the link map and compares them with the lists the About box shows.
python3 "$top/scripts/windows-notices.py" --map "$out/src/veldrin.map" --build-dir "$out" \
    --qt-prefix "$qt_prefix" --qt-source "$qt_source" ||
    fail "a component linked into veldrin.exe has no notice (see above)"
# The notices: the introduction with the list, then each one's texts, in the order of the lists
# (src/resources/licenses/libraries, then windows/libraries), which are the About box's too.
entries=$(grep -h -v '^#' "$licences/libraries" "$licences/windows/libraries" | grep ' = ')
section() {
    printf '\n\n================================================================================\n'
    printf '%s\n' "$1"
    printf '================================================================================\n'
}
{
    n=0
    while IFS= read -r line; do
        n=$((n + 1))
        printf '%2d. %s\n' "$n" "${line%% = *}"
    done <<<"$entries" >"$out/notices-list.txt"
    while IFS= read -r line; do
        if [ "$line" = "@LIST@" ]; then cat "$out/notices-list.txt"; else printf '%s\n' "$line"; fi
    done <"$windows/third-party-notices.txt"
    n=0
    while IFS= read -r line; do
        n=$((n + 1))
        section "$n. ${line%% = *}"
        first=true
        for file in ${line#* = }; do
            [ -f "$licences/$file" ] || fail "$licences/$file, a text of ${line%% = *}, is missing"
            $first || printf '\n'
            first=false
            cat "$licences/$file"
        done
    done <<<"$entries"
} | windows_text >"$staging/THIRD-PARTY-NOTICES.txt"
rm -f "$out/notices-list.txt"

# The members in a fixed order, without the build machine's owners and extra time stamps, and
# the names marked as UTF-8, which is how Windows reads 使用说明.txt right. Their modes and dates
# are set, not inherited from the umask and the clock: two builds of one commit give the same
# zip. A zip's dates are local times, so they are written in UTC.
find "$out/zip" -type d -exec chmod 755 {} +
find "$out/zip" -type f -exec chmod 644 {} +
find "$out/zip" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$out/zip" && find "$folder" -print | LC_ALL=C sort | TZ=UTC zip -q -X -9 "$out/$name.zip" -@)
perl scripts/zip-utf8-names.pl "$out/$name.zip"

# The zip as a user meets it: one folder, the program and its documents in it, texts that Notepad
# shows.
listing=$(unzip -Z1 "$out/$name.zip")
[ "$(cut -d/ -f1 <<<"$listing" | sort -u)" = "$folder" ] || fail "the zip holds more than the folder $folder"
for member in veldrin.exe 使用说明.txt LICENSE.txt THIRD-PARTY-NOTICES.txt BUILDINFO.txt; do
    grep -qxF "$folder/$member" <<<"$listing" || fail "the zip lacks $folder/$member"
done
for member in 使用说明.txt LICENSE.txt THIRD-PARTY-NOTICES.txt BUILDINFO.txt; do
    # Every line ends in a carriage return and a line feed.
    ! unzip -p "$out/$name.zip" "$folder/$member" | grep -v $'\r$' >/dev/null ||
        fail "$member has a line end without a carriage return"
done
[ "$(unzip -p "$out/$name.zip" "$folder/使用说明.txt" | head -c 3 | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
    fail "使用说明.txt does not start with the UTF-8 byte order mark"
unzip -p "$out/$name.zip" "$folder/使用说明.txt" | tail -c +4 | iconv -f UTF-8 -t UTF-8 >/dev/null ||
    fail "使用说明.txt is not valid UTF-8"

echo "zip: $out/$name.zip ($(du -h "$out/$name.zip" | cut -f1))"
(cd "$out/zip" && find "$folder" -type f | LC_ALL=C sort | sed 's/^/  /')
