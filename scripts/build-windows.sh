#!/usr/bin/env bash
# Builds and tests Veldrin for 64-bit Windows on Debian 12, from Debian's archive alone:
#   1. installs MinGW-w64 (POSIX threads), Wine and what they need;
#   2. cross-builds OpenSSL 3 and Qt's qtbase from Debian's source packages, once, into a cache
#      outside the work tree (VELDRIN_WINDOWS_CACHE; keyed by versions and recipe);
#   3. cross-builds Veldrin (preset windows-mingw), -Werror as on Linux;
#   4. runs every test suite under Wine on Qt's offscreen platform;
#   5. writes build/windows-mingw/BUILDINFO.txt (the source packages with the SHA-256 of their
#      files, the tools, the commit) and packs build/windows-mingw/Veldrin-<version>-win64.zip
#      with scripts/pack-windows-zip.sh;
#   6. copies veldrin.exe out of the zip alone into an empty folder with a Chinese name, starts it
#      there under Wine on a virtual display and recovers a sample file through it by keyboard
#      (scripts/recover-under-wine.sh), keeping screenshots in build/windows-mingw/screenshots/.
#   scripts/build-windows.sh [--deps-only | --program-only]
# --program-only builds veldrin.exe alone and packs the zip, without the test suites and without
# Wine (scripts/check-reproducible.sh builds that way, twice).
# Run as root (or with sudo available). Timings of each stage go to build/windows-mingw/timings.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

deps_only=false
program_only=false
case "${1:-}" in
"") ;;
--deps-only) deps_only=true ;;
--program-only) program_only=true ;;
*)
    echo "usage: scripts/build-windows.sh [--deps-only | --program-only]" >&2
    exit 2
    ;;
esac

triple=x86_64-w64-mingw32
jobs=$(($(nproc) + 1))
# Bump when the way Qt or OpenSSL is configured changes, so a stale cache is not reused.
recipe=2
if [ -n "${VELDRIN_WINDOWS_CACHE:-}" ]; then
    cache=$VELDRIN_WINDOWS_CACHE
elif [ "$(id -u)" -eq 0 ]; then
    cache=/var/cache/veldrin-windows
else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/veldrin-windows
fi
out=$top/build/windows-mingw
mkdir -p "$cache/src" "$cache/build" "$out"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

timings=$out/timings.txt
: >"$timings"
stage_start=0
stage_name=""
stage() {
    stage_end
    stage_name=$1
    stage_start=$(date +%s)
    echo "== $stage_name =="
}
stage_end() {
    if [ -n "$stage_name" ]; then
        printf '%-34s %5d s\n' "$stage_name" $(($(date +%s) - stage_start)) | tee -a "$timings"
    fi
    stage_name=""
}
fail() {
    echo "build-windows: FAIL: $*" >&2
    exit 1
}
all_start=$(date +%s)

# --- 1. toolchain -------------------------------------------------------------------------------
stage "install packages"
scripts/install-deps.sh
scripts/install-deps.sh --windows

# apt-get source needs deb-src entries; add them for the archives the machine already uses.
ensure_deb_src() {
    if apt-get source --print-uris qt6-base >/dev/null 2>&1; then
        return
    fi
    local listed=false
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            $sudo tee /etc/apt/sources.list.d/veldrin-deb-src.sources >/dev/null
        listed=true
    fi
    if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/veldrin-deb-src.list >/dev/null
        listed=true
    fi
    $listed || fail "no apt source list to derive deb-src entries from"
    $sudo apt-get update -q
}

# Fetches and unpacks a Debian source package, trying the wanted version first and then every
# version apt knows, newest first (a mirror may list a security update whose files it lacks yet).
# Sets source_version to the version unpacked (the tree is $cache/src/<package>-<version>) and
# source_note to why it is not the newest version apt knows, or to nothing when it is: an older
# version is never taken silently, and the note goes into BUILDINFO.txt too.
#   fetch_source <package> [<wanted version> <why that one>]
fetch_source() {
    local package=$1 wanted=${2:-} why=${3:-} version dir newest
    local versions=()
    mapfile -t versions < <(apt-cache showsrc "$package" | awk '/^Version:/ {print $2}' | sort -V -r -u)
    newest=${versions[0]:-}
    [ -n "$wanted" ] && versions=("$wanted" "${versions[@]}")
    source_version=""
    source_note=""
    for version in "${versions[@]}"; do
        dir=$cache/src/$package-$version
        if [ -f "$dir/.unpacked" ]; then
            source_version=$version
            break
        fi
        if (cd "$cache/src" && apt-get source --download-only "$package=$version" >&2); then
            rm -rf "$dir"
            (cd "$cache/src" && dpkg-source -x "${package}_${version#*:}.dsc" "$dir" >&2) || continue
            touch "$dir/.unpacked"
            source_version=$version
            break
        fi
        echo "build-windows: $package $version is not served, trying an older one" >&2
    done
    [ -n "$source_version" ] || return 1
    if [ -n "$newest" ] && dpkg --compare-versions "$source_version" lt "$newest"; then
        if [ "$source_version" = "$wanted" ]; then
            source_note="$package $source_version is used, not the newest apt knows ($newest): $why"
        else
            source_note="$package $source_version is used, not the newest apt knows ($newest), whose files are not served"
        fi
        echo "build-windows: NOTE: $source_note" >&2
    fi
}

# BUILDINFO.txt: what went into the Windows build, so that anyone can build the same bytes again.
# The source packages' files are hashed where apt-get source left them, and each must match the
# SHA-256 its .dsc gives.
source_files() {
    local package=$1 version=$2 dsc file sum
    dsc=${package}_${version#*:}.dsc
    if [ ! -f "$cache/src/$dsc" ]; then
        (cd "$cache/src" && apt-get source --download-only "$package=$version" >&2) ||
            fail "$dsc is no longer served and not in $cache/src: its files cannot be recorded"
    fi
    printf '  %s  %s\n' "$(sha256sum "$cache/src/$dsc" | cut -d' ' -f1)" "$dsc"
    while read -r sum _ file; do
        [ "$(sha256sum "$cache/src/$file" | cut -d' ' -f1)" = "$sum" ] ||
            fail "$cache/src/$file does not match the SHA-256 in $dsc"
        printf '  %s  %s\n' "$sum" "$file"
    done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/ s/^ \([0-9a-f]\{64\}\) /\1 /p' "$cache/src/$dsc")
}
package_version() {
    dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not installed"
}
write_buildinfo() {
    local file=$1 version=$2 commit changes
    commit=$(git -C "$top" rev-parse HEAD 2>/dev/null || echo "unknown (not a git checkout)")
    changes=""
    if [ -n "$(git -C "$top" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
        changes=" (with uncommitted changes: not reproducible from the commit alone)"
    fi
    {
        echo "Veldrin $version for Windows (x86_64, MinGW-w64), built by scripts/build-windows.sh"
        echo "Commit: $commit$changes"
        echo
        echo "Source packages (Debian 12: apt-get source <package>=<version>), SHA-256 of their files:"
        echo "qt6-base $qt_version (Qt, built as recipe $recipe of scripts/build-windows.sh)"
        source_files qt6-base "$qt_version"
        [ -z "$qt_note" ] || echo "  Note: $qt_note"
        echo "  Built in the cache folder $cache: Qt records its folders in the exe, so the same"
        echo "  bytes come from a cache in the same folder (/var/cache/veldrin-windows when run as root)."
        echo "openssl $openssl_version (libcrypto, recipe $recipe)"
        source_files openssl "$openssl_version"
        [ -z "$openssl_note" ] || echo "  Note: $openssl_note"
        echo
        echo "Compiler and tools:"
        echo "  $($triple-gcc-posix --version | head -n1)"
        echo "  $($triple-ld --version | head -n1)"
        local package
        for package in gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
            gcc-mingw-w64-x86-64-posix-runtime binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev \
            qt6-base-dev-tools qt6-translations-l10n cmake ninja-build; do
            echo "  $package $(package_version "$package")"
        done
    } >"$file"
}

# --- 2. OpenSSL and Qt for Windows --------------------------------------------------------------
build_openssl() {
    local version=$1 prefix=$2
    local srcdir=$cache/src/openssl-$version
    local build=$cache/build/openssl-$version
    rm -rf "$build" "$prefix"
    cp -a "$srcdir" "$build"
    (
        cd "$build"
        # Only libcrypto is linked, statically; no engines, no legacy provider, nothing loaded at
        # run time.
        ./Configure mingw64 --cross-compile-prefix=$triple- --prefix="$prefix" --libdir=lib \
            no-shared no-tests no-legacy no-module no-engine
        # The folders compiled into the library are OpenSSL's Windows defaults, writable by
        # administrators only: Configure would make them folders under the build prefix, which on
        # Windows become C:\var\cache\..., where any user may create the configuration file that
        # libcrypto reads at start. (A Linux Configure takes no drive-letter path for them.)
        make -j "$jobs" build_libs \
            OPENSSLDIR="C:/Program Files/Common Files/SSL" \
            ENGINESDIR="C:/Program Files/OpenSSL/lib/engines-3" \
            MODULESDIR="C:/Program Files/OpenSSL/lib/ossl-modules"
        make install_dev
    )
    rm -rf "$build"
}

build_qt() {
    local srcdir=$1 prefix=$2
    local build=$cache/build/qtbase
    rm -rf "$build" "$prefix"
    mkdir -p "$build"
    # Static, so that veldrin.exe needs nothing beside it. Features the program does not use are
    # switched off, which also keeps the build short: no image format plugins (the icons are PNG,
    # built into QtGui), no style plugin (the program draws with Fusion), no Direct2D platform.
    # The windows platform plugin is linked in by default; the tests import offscreen.
    # Debian's repackaged source lacks src/3rdparty/wintab, the tablet header of the Windows
    # platform plugin: tablet events are switched off rather than supplied.
    (
        cd "$build"
        VELDRIN_WINDOWS_PREFIX="" cmake -G Ninja "$srcdir" \
            -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/$triple.cmake" \
            -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DQT_HOST_PATH=/usr \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
            -DBUILD_SHARED_LIBS=OFF -DQT_QPA_DEFAULT_PLATFORM=windows \
            -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
            -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
            -DFEATURE_tabletevent=OFF \
            -DFEATURE_gif=OFF -DFEATURE_ico=OFF -DFEATURE_style_windowsvista=OFF \
            -DFEATURE_direct2d1_1=OFF \
            -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF \
            -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF \
            -DFEATURE_zstd=OFF -DFEATURE_jpeg=OFF -DFEATURE_pkg_config=OFF \
            -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF \
            -DFEATURE_textodfwriter=OFF -DFEATURE_pdf=OFF -DFEATURE_sessionmanager=OFF \
            -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
            -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
            -DFEATURE_system_doubleconversion=OFF
        ninja -j "$jobs"
        ninja install
    )
    rm -rf "$build"
}

stage "sources"
ensure_deb_src
qt_wanted=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
fetch_source qt6-base "$qt_wanted" "it is the version of the host's Qt, whose moc, rcc and uic generate code for it" ||
    fail "no qt6-base source package could be fetched"
qt_version=$source_version
qt_note=$source_note
# The host's moc, rcc and uic generate code for the Windows Qt: the versions must match.
[ "${qt_version%%+*}" = "${qt_wanted%%+*}" ] ||
    fail "qt6-base source $qt_version does not match the host's Qt $qt_wanted"
fetch_source openssl || fail "no openssl source package could be fetched"
openssl_version=$source_version
openssl_note=$source_note
gcc_version=$($triple-gcc-posix -dumpversion)
openssl_prefix=$cache/openssl-${openssl_version}_mingw-${gcc_version}_r$recipe
qt_prefix=$cache/qt-${qt_version}_mingw-${gcc_version}_r$recipe
echo "Qt $qt_version, OpenSSL $openssl_version, MinGW-w64 GCC $gcc_version; cache $cache"

if [ ! -f "$openssl_prefix/.complete" ]; then
    stage "OpenSSL for Windows (once)"
    build_openssl "$openssl_version" "$openssl_prefix"
    touch "$openssl_prefix/.complete"
fi
if [ ! -f "$qt_prefix/.complete" ]; then
    stage "Qt for Windows (once)"
    build_qt "$cache/src/qt6-base-$qt_version" "$qt_prefix"
    touch "$qt_prefix/.complete"
fi
stage_end
if $deps_only; then
    exit 0
fi

# --- 3. Veldrin ---------------------------------------------------------------------------------
export VELDRIN_WINDOWS_PREFIX="$qt_prefix;$openssl_prefix"
# Every time stamp that ends up in the output (rcc's file times, the zip's dates) is the commit's,
# so that two builds of one commit give the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 0)
fi
export SOURCE_DATE_EPOCH
stage "build Veldrin"
# A build folder configured against another cache folder (a new recipe, a newer source package)
# is configured afresh rather than left pointing at the old one.
fresh=()
if [ -f "$out/CMakeCache.txt" ] && ! grep -q "^Qt6_DIR:PATH=$qt_prefix/" "$out/CMakeCache.txt"; then
    fresh=(--fresh)
fi
if $program_only; then
    cmake --preset windows-mingw "${fresh[@]}" -DVELDRIN_BUILD_TESTS=OFF >/dev/null
    cmake --build --preset windows-mingw -j "$jobs" --target veldrin
else
    cmake --preset windows-mingw "${fresh[@]}" -DVELDRIN_BUILD_TESTS=ON >/dev/null
    cmake --build --preset windows-mingw -j "$jobs"

    # --- 4. tests under Wine --------------------------------------------------------------------
    stage "tests under Wine"
    # One Wine prefix set up before the suites run side by side.
    "$out/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
    ctest --preset windows-mingw -j "$(nproc)" --output-junit "$out/ctest-junit.xml"
fi

# --- 5. the zip ---------------------------------------------------------------------------------
stage "pack the zip"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
name=Veldrin-$version-win64
write_buildinfo "$out/BUILDINFO.txt" "$version"
scripts/pack-windows-zip.sh "$out"
if $program_only; then
    stage_end
    printf '%-34s %5d s\n' "total" $(($(date +%s) - all_start)) | tee -a "$timings"
    echo "build-windows: OK (build/windows-mingw/$name.zip; program only, not tested)"
    exit 0
fi

# --- 6. the program alone under Wine -------------------------------------------------------------
# As a user may start it: the exe copied out of the zip on its own, into an empty folder whose
# name is Chinese and has a space; then a file recovered through it, by keyboard.
stage "recover a file with veldrin.exe alone under Wine"
run=$out/zip-check
rm -rf "$run"
mkdir -p "$run/extracted" "$run/恢复 文件" "$run/letter" "$out/screenshots"
unzip -q "$out/$name.zip" -d "$run/extracted"
cp "$run/extracted/Veldrin-$version/veldrin.exe" "$run/恢复 文件/"
"$out/wine-run.sh" "$out/tests/tools/veldrin_sample_letter.exe" "$(winepath -w "$run/letter" 2>/dev/null)" ||
    fail "veldrin_sample_letter could not write the sample letter"
# A Wine prefix of its own, and no DLL search path: nothing of the build's WINEPATH. The
# prefix is made without a display; its Wine server must be gone before the program starts, or the
# program's windows go to that server's display-less desktop and never appear.
env -u WINEPATH WINEPREFIX="$run/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    bash -c 'wine wineboot -i >/dev/null 2>&1; wineserver -w; xvfb-run -a -s "-screen 0 1280x800x24" "$@"' \
    _ scripts/recover-under-wine.sh "$run/恢复 文件/veldrin.exe" "$out/screenshots" "$run/letter" ||
    { cat "$out/screenshots/program.log" >&2 || true; fail "veldrin.exe alone did not recover the file under Wine"; }
echo "screenshots: build/windows-mingw/screenshots/windows-zh.png, windows-recovered-zh.png"
stage_end
printf '%-34s %5d s\n' "total" $(($(date +%s) - all_start)) | tee -a "$timings"
echo "build-windows: OK (build/windows-mingw/$name.zip)"
