#!/usr/bin/env bash
# Builds the program's screenshot tool and runs it under a virtual X display: pictures of the window
# in a few states, in Chinese and English, as PNGs in the given folder (default build/screenshots).
# VELDRIN_SCREENSHOT_SCREEN (default 1280x800) and VELDRIN_SCREENSHOT_SCALE (default 1; 1.5 is what
# many Windows laptops use) set the screen; VELDRIN_SCREENSHOT_SCENES, a regular expression, picks
# scenes by name.
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-build/screenshots}"
build="${VELDRIN_SCREENSHOT_BUILD:-build/screenshots-build}"

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELDRIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target veldrin_screenshots

mkdir -p "$out"
# A fixed screen size and the real X11 platform, so the window is shown and painted as on a desktop.
screen="${VELDRIN_SCREENSHOT_SCREEN:-1280x800}"
scale="${VELDRIN_SCREENSHOT_SCALE:-1}"
xvfb-run -a -s "-screen 0 ${screen}x24" env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
    "$build/tests/tools/veldrin_screenshots" "$out"
