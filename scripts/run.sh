#!/usr/bin/env bash
# Installs what is missing, builds the release program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target veldrin

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: Veldrin is a desktop program and needs one." >&2
    echo "To run it without a screen, use a virtual one: xvfb-run -a scripts/run.sh" >&2
    exit 1
fi
exec build/release/src/veldrin
