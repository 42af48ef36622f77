#!/usr/bin/env bash
# Builds the program's screenshot tool and runs it under a virtual X display: pictures of the window
# in a few states, in Chinese and English, as PNGs in the given folder (default build/screenshots).
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-build/screenshots}"
build="${VELDRIN_SCREENSHOT_BUILD:-build/screenshots-build}"

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELDRIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target veldrin_screenshots

mkdir -p "$out"
# A fixed screen size and the real X11 platform, so the window is shown and painted as on a desktop.
xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
    "$build/tests/tools/veldrin_screenshots" "$out"
