#!/usr/bin/env bash
# Installs what is missing, checks the tree's format (clang-format, shellcheck), builds, and runs
# every test: the debug build, then the whole suite
# again under the address and undefined-behaviour sanitizers, a short run of each fuzz target, the
# .deb package (lintian, its desktop entry and AppStream metainfo validated, installed into a fresh
# folder and started under a virtual display), then the Windows build: every suite under Wine,
# the zip, and a file recovered under Wine through the zip's veldrin.exe copied alone into an empty
# folder, with the source archive beside the zip; then SHA256SUMS for the zip, its veldrin.exe,
# the source archive and the .deb; the release checks (scripts/check-release.sh); and last two
# more builds of the commit, in other folders and with another time zone, locale and umask, which
# must give the same .deb, veldrin.exe and zip. Each stage's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's time, printed at the end (the README's table of stage times comes from these).
stage_times=""
stage_name=""
stage_start=$SECONDS
all_start=$SECONDS
stage() {
    if [ -n "$stage_name" ]; then
        stage_times+=$(printf '%-14s %5d s' "$stage_name" $((SECONDS - stage_start)))$'\n'
    fi
    stage_name=$1
    stage_start=$SECONDS
    [ "$stage_name" = end ] || echo "== $stage_name =="
}

stage "install packages"
scripts/install-deps.sh

stage "style"
scripts/check-style.sh

jobs=$(nproc)
for preset in debug asan; do
    stage "$preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done

stage "fuzz (short)"
scripts/fuzz.sh "${VELDRIN_FUZZ_SECONDS:-20}"

stage "package"
scripts/check-package.sh

stage "Windows"
scripts/build-windows.sh

stage "SHA256SUMS"
scripts/write-sha256sums.sh

stage "release checks"
scripts/check-release.sh

stage "reproducible"
scripts/check-reproducible.sh

stage end
echo "== stage times =="
printf '%s' "$stage_times"
printf '%-14s %5d s\n' "total" $((SECONDS - all_start))
