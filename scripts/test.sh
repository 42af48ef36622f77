#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the debug build, then the whole suite
# again under the address and undefined-behaviour sanitizers, a short run of each fuzz target, the
# .deb package (lintian, its desktop entry and AppStream metainfo validated, installed into a fresh
# folder and started under a virtual display), then the Windows build: every suite under Wine,
# the zip, and the zipped program started under Wine; then SHA256SUMS beside the zip, for the
# zip, its veldrin.exe and the .deb; and last two more builds of the commit, in other folders and
# with another time zone, locale and umask, which must give the same .deb, veldrin.exe and zip.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
for preset in debug asan; do
    echo "== $preset =="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done

echo "== fuzz (short) =="
scripts/fuzz.sh "${VELDRIN_FUZZ_SECONDS:-20}"

echo "== package =="
scripts/check-package.sh

echo "== Windows =="
scripts/build-windows.sh

echo "== SHA256SUMS =="
scripts/write-sha256sums.sh

echo "== reproducible =="
scripts/check-reproducible.sh
