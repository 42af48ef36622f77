#!/usr/bin/env bash
# Checks that two builds of the committed tree give the same bytes: the .deb (package preset),
# veldrin.exe, the Windows zip and the source archive beside it (scripts/build-windows.sh
# --program-only). Each build runs in a fresh clone of HEAD under its own folder, at its own time,
# with its own time zone, locale and umask. When anything differs, diffoscope tells what.
#   scripts/check-reproducible.sh [--separate-caches]
# By default both builds use the same Windows Qt/OpenSSL cache. With --separate-caches the second
# build fetches and builds Qt and OpenSSL afresh into a cache of its own, inside its own folder, so
# that nothing of where a cache lies can get into the output unseen; that is a cold Qt build (half
# an hour or more on two cores), so it is run by hand, not on every CI run.
# Uncommitted changes are not part of the check: it builds HEAD. Run as root (or with sudo), as
# scripts/build-windows.sh is.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

fail() {
    echo "check-reproducible: FAIL: $*" >&2
    exit 1
}
separate_caches=false
case "${1:-}" in
"") ;;
--separate-caches) separate_caches=true ;;
*)
    echo "usage: scripts/check-reproducible.sh [--separate-caches]" >&2
    exit 2
    ;;
esac

scripts/install-deps.sh
scripts/install-deps.sh --windows
scripts/install-deps.sh --reproducible

# Both builds use the same cache, as scripts/build-windows.sh would choose it here.
if [ -z "${VELDRIN_WINDOWS_CACHE:-}" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        VELDRIN_WINDOWS_CACHE=/var/cache/veldrin-windows
    else
        VELDRIN_WINDOWS_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/veldrin-windows
    fi
fi
export VELDRIN_WINDOWS_CACHE

work=$(mktemp -d "${TMPDIR:-/tmp}/veldrin-reproducible.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

start=$(date +%s)
# The commit the clones are made of: HEAD may move while they build.
commit=$(git rev-parse --short HEAD)
# builds <n> <folder name> <TZ> <LC_ALL> <umask>
build() {
    local n=$1 dir=$work/$2 zone=$3 locale=$4 mask=$5 log
    log=$work/build-$n.log
    echo "== build $n: $dir, TZ=$zone, LC_ALL=$locale, umask $mask =="
    git clone -q "$top" "$dir"
    # The dates in the output are the commit's, as in scripts/check-package.sh and
    # scripts/build-windows.sh; nothing else of the build's own time may get in.
    if ! (
        cd "$dir"
        umask "$mask"
        export TZ=$zone LC_ALL=$locale
        SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
        export SOURCE_DATE_EPOCH
        if $separate_caches && [ "$n" = 2 ]; then
            export VELDRIN_WINDOWS_CACHE=$dir-windows-cache
        fi
        cmake --preset package >/dev/null
        cmake --build --preset package -j "$(nproc)"
        cpack --preset package >/dev/null
        scripts/build-windows.sh --program-only
    ) >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        fail "build $n failed (its output is above)"
    fi
    mkdir -p "$work/out-$n"
    # The exe as users get it, from inside the zip (the one SHA256SUMS names), and the build's own
    # before packing, so that a difference found is traced to the link or to the packing.
    cp "$dir"/build/package/veldrin_*.deb "$dir"/build/windows-mingw/Veldrin-*-win64.zip \
        "$dir"/build/windows-mingw/Veldrin-*-source.tar.xz "$work/out-$n/"
    cp "$dir"/build/windows-mingw/zip/Veldrin-*/veldrin.exe "$work/out-$n/veldrin.exe"
    cp "$dir"/build/windows-mingw/src/veldrin.exe "$work/out-$n/veldrin-as-linked.exe"
    sed -n 's/^total  *//p' "$dir/build/windows-mingw/timings.txt" | sed "s/^/  Windows build: /"
}

# Different folder names and depths, zones on either side of the date line, two locales, two umasks.
build 1 a Asia/Shanghai C.UTF-8 0022
# The second one starts later, so that any time stamp taken from the clock would differ.
sleep 2
build 2 second/copy-b America/Los_Angeles C 0077

echo "== compare =="
different=""
for file in "$work"/out-1/*; do
    name=$(basename "$file")
    [ -f "$work/out-2/$name" ] || fail "build 2 made no $name"
    sum1=$(sha256sum "$file" | cut -d' ' -f1)
    sum2=$(sha256sum "$work/out-2/$name" | cut -d' ' -f1)
    if [ "$sum1" = "$sum2" ]; then
        echo "  same      $sum1  $name"
    else
        echo "  DIFFERENT $sum1 / $sum2  $name"
        [ -n "$different" ] || different=$name
    fi
done
echo "took $(($(date +%s) - start)) s"
if [ -n "$different" ]; then
    echo "== diffoscope: $different (first difference) =="
    # Its first screenful: the first difference comes first.
    (
        cd "$work"
        diffoscope --text - --max-report-size 400000 --max-page-size 400000 \
            "out-1/$different" "out-2/$different" || true
    ) | head -n 80 || true
    fail "two builds of one commit differ"
fi
if $separate_caches; then
    echo "check-reproducible: OK (two builds of $commit, each with its own Windows cache, are identical)"
else
    echo "check-reproducible: OK (two builds of $commit are identical)"
fi
