#!/usr/bin/env bash
# Installs, from Debian 12's own archive, only the packages that are missing for building,
# running and testing Veldrin. Safe to run again: it does nothing when all are present.
#   scripts/install-deps.sh             what the Linux build, tests and package need
#   scripts/install-deps.sh --windows   what scripts/build-windows.sh adds: the MinGW-w64 cross
#                                       compiler (POSIX threads, which std::thread needs), Wine, zip
#   scripts/install-deps.sh --reproducible  what scripts/check-reproducible.sh adds: diffoscope,
#                                       which tells how two builds differ
set -euo pipefail

apt_options=()
case "${1:-}" in
"")
packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    libssl-dev openssl
    libgl-dev
    fonts-noto-cjk
    xvfb xauth x11-utils xdotool imagemagick time
    dbus at-spi2-core
    clang-14 libclang-rt-14-dev clang-format shellcheck
    dpkg-dev file desktop-file-utils lintian appstream
)
    ;;
--windows)
# Wine's recommended packages add nothing the tests use, and a few hundred megabytes.
apt_options=(--no-install-recommends)
packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev mingw-w64-tools make python3
    wine wine64
    dpkg-dev zip unzip xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick fonts-dejavu-core
    fonts-noto-cjk
)
    ;;
--reproducible)
apt_options=(--no-install-recommends)
packages=(diffoscope-minimal)
    ;;
*)
    echo "usage: scripts/install-deps.sh [--windows | --reproducible]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# A fresh desktop often runs its automatic updates right after start, holding apt's lock; wait for
# them (apt says so while it waits) rather than fail, but not forever.
lock_timeout=${VELDRIN_APT_LOCK_TIMEOUT:-600}
apt_options+=(-o "DPkg::Lock::Timeout=$lock_timeout")
# apt-get install waits by itself with that option; apt-get update does not, so it is tried again.
waited=0
until output=$($sudo env LC_ALL=C apt-get update -q 2>&1); do
    if ! grep -q 'Could not get lock' <<<"$output" || [ "$waited" -ge "$lock_timeout" ]; then
        printf '%s\n' "$output" >&2
        echo "apt-get update failed; if another program is installing updates, try again once it has finished." >&2
        exit 1
    fi
    [ "$waited" -eq 0 ] && echo "Another program is installing updates; waiting up to $lock_timeout s for it to finish..."
    sleep 5
    waited=$((waited + 5))
done
printf '%s\n' "$output" | tail -n 1
$sudo apt-get install -y -q "${apt_options[@]}" "${missing[@]}"
