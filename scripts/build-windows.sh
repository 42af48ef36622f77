#!/usr/bin/env bash
# Builds and tests Veldrin for 64-bit Windows on Debian 12, from Debian's archive alone:
#   1. installs MinGW-w64 (POSIX threads), Wine and what they need, and checks that the compiler,
#      binutils and Qt tools are the versions packaging/windows/build-inputs.lock names;
#   2. fetches exactly the locked Qt and OpenSSL source packages (from third-party-sources/ when
#      the tree comes from a source archive, else from Debian's archive), checks every file
#      against the lock, and cross-builds them once into a cache outside the work tree
#      (VELDRIN_WINDOWS_CACHE), keyed by a hash of the recipe;
#   3. cross-builds Veldrin (preset windows-mingw), -Werror as on Linux;
#   4. runs every test suite under Wine on Qt's offscreen platform;
#   5. writes build/windows-mingw/BUILDINFO.txt (the source packages with the SHA-256 of their
#      files, the tools, the commit) and packs build/windows-mingw/Veldrin-<version>-win64.zip
#      with scripts/pack-windows-zip.sh;
#   6. copies veldrin.exe out of the zip alone into an empty folder with a Chinese name, starts it
#      there under Wine on a virtual display and recovers a sample file, in another folder with a
#      Chinese name, through it by keyboard and the system's own Open dialog, then checks that it
#      left no settings (scripts/recover-under-wine.sh), keeping screenshots in
#      build/windows-mingw/screenshots/.
#   scripts/build-windows.sh [--fetch-only | --deps-only | --program-only]
# --fetch-only stops once the locked sources are fetched and checked; --deps-only once Qt and
# OpenSSL are built.
# --program-only builds veldrin.exe alone and packs the zip, without the test suites and without
# Wine (scripts/check-reproducible.sh builds that way, twice).
# Run as root (or with sudo available). Timings of each stage go to build/windows-mingw/timings.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

fetch_only=false
deps_only=false
program_only=false
case "${1:-}" in
"") ;;
--fetch-only) fetch_only=true ;;
--deps-only) deps_only=true ;;
--program-only) program_only=true ;;
*)
    echo "usage: scripts/build-windows.sh [--fetch-only | --deps-only | --program-only]" >&2
    exit 2
    ;;
esac

triple=x86_64-w64-mingw32
jobs=$(($(nproc) + 1))
# shellcheck source=scripts/windows-inputs.sh
. "$top/scripts/windows-inputs.sh"
cache=$(windows_cache_folder)
out=$top/build/windows-mingw
mkdir -p "$cache/src" "$cache/build" "$out"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

timings=$out/timings.txt
# Fetching alone (as scripts/check-release.sh does, on a cache of its own) keeps the last build's.
$fetch_only && timings=/dev/null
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

# The SHA-256 of each locked file, as BUILDINFO.txt lists them.
source_files() {
    local sum name
    while read -r sum name; do
        printf '  %s  %s\n' "$sum" "$name"
    done < <(lock_source_files "$1")
}
write_buildinfo() {
    local file=$1 version=$2 commit changes package pinned
    commit=$(source_commit || echo "unknown (neither a clone nor a source archive)")
    changes=""
    if [ -n "$(git -C "$top" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
        changes=" (with uncommitted changes: not reproducible from the commit alone)"
    fi
    {
        echo "Veldrin $version for Windows (x86_64, MinGW-w64), built by scripts/build-windows.sh"
        echo "Commit: $commit$changes"
        echo
        echo "Its inputs are pinned in packaging/windows/build-inputs.lock; the same commit built with"
        echo "them gives the same bytes, wherever its folders are."
        echo
        echo "Source packages (Debian 12), SHA-256 of their files; the files are also in"
        echo "Veldrin-$version-source.tar.xz, beside the zip:"
        echo "qt6-base $qt_version (Qt; recipe $recipe_key of scripts/build-windows.sh)"
        source_files qt6-base
        echo "openssl $openssl_version (libcrypto; recipe $recipe_key)"
        source_files openssl
        echo
        echo "Compiler and tools (Debian 12 packages):"
        while read -r package pinned; do
            echo "  $package $pinned"
        done < <(lock_tools)
    } >"$file"
}

# --- 2. OpenSSL and Qt for Windows --------------------------------------------------------------
build_openssl() {
    local srcdir=$1 prefix=$2
    local build=$cache/build/openssl
    # OpenSSL writes its build date into the library: it is the source package's date.
    local epoch
    epoch=$(dpkg-parsechangelog -l "$srcdir/debian/changelog" -STimestamp)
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
        env SOURCE_DATE_EPOCH="$epoch" make -j "$jobs" build_libs \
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
    local epoch
    epoch=$(dpkg-parsechangelog -l "$srcdir/debian/changelog" -STimestamp)
    rm -rf "$build" "$prefix"
    mkdir -p "$build"
    # Static, so that veldrin.exe needs nothing beside it. Features the program does not use are
    # switched off, which also keeps the build short: no image format plugins (the icons are PNG,
    # built into QtGui), no style plugin (the program draws with Fusion), no Direct2D platform.
    # The windows platform plugin is linked in by default; the tests import offscreen.
    # Debian's repackaged source lacks src/3rdparty/wintab, the tablet header of the Windows
    # platform plugin: tablet events are switched off rather than supplied.
    # No folder of this machine gets into the exe: Qt is configured for a fixed prefix that the
    # program never uses (its own qt.conf sets every path) and installed into the cache as a
    # staging prefix, and the compiler writes source paths relative to the tree. The
    # freedesktop.org MIME database (GPL-2.0-or-later, and gzipped with the configure time) is
    # left out: the program names its file types by pattern, which needs no MIME database.
    (
        cd "$build"
        VELDRIN_WINDOWS_PREFIX="" cmake -G Ninja "$srcdir" \
            -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/$triple.cmake" \
            -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX=/veldrin-windows/qt -DCMAKE_STAGING_PREFIX="$prefix" \
            -DCMAKE_C_FLAGS="-ffile-prefix-map=$srcdir=qtbase -ffile-prefix-map=$build=qtbase-build" \
            -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$srcdir=qtbase -ffile-prefix-map=$build=qtbase-build" \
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
            -DFEATURE_system_doubleconversion=OFF \
            -DFEATURE_mimetype_database=OFF
        env SOURCE_DATE_EPOCH="$epoch" ninja -j "$jobs"
        ninja install
    )
    rm -rf "$build"
}

stage "sources"
check_locked_tools
fetch_locked_source qt6-base
qt_version=$source_version
qt_source=$source_dir
# The host's moc, rcc and uic generate code for the Windows Qt: the versions must match.
qt_host=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
[ "${qt_version%%+*}" = "${qt_host%%+*}" ] ||
    fail "the lock's qt6-base $qt_version does not match the host's Qt $qt_host; to build the host's version, $move_lock_hint"
fetch_locked_source openssl
openssl_version=$source_version
openssl_source=$source_dir
# The cache is keyed by the recipe itself: the lock, the two build functions as bash reads them
# (every configure flag) and the toolchain file. Any change to them builds afresh.
recipe_key=$(
    {
        cat "$windows_lock"
        declare -f build_openssl build_qt
        cat "$top/cmake/toolchains/$triple.cmake"
    } | sha256sum | cut -c1-16
)
openssl_prefix=$cache/openssl-$recipe_key
qt_prefix=$cache/qt-$recipe_key
echo "Qt $qt_version, OpenSSL $openssl_version, recipe $recipe_key; cache $cache"
if $fetch_only; then
    stage_end
    echo "build-windows: the locked sources are in $cache/src and match the lock"
    exit 0
fi

if [ ! -f "$openssl_prefix/.complete" ]; then
    stage "OpenSSL for Windows (once)"
    build_openssl "$openssl_source" "$openssl_prefix"
    touch "$openssl_prefix/.complete"
fi
if [ ! -f "$qt_prefix/.complete" ]; then
    stage "Qt for Windows (once)"
    build_qt "$qt_source" "$qt_prefix"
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
    SOURCE_DATE_EPOCH=$(source_commit_time) ||
        fail "neither a clone nor a source archive: no commit date to date the output with"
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
scripts/pack-windows-zip.sh "$out" "$qt_source"
scripts/check-build-paths.sh "$out/zip/Veldrin-$version/veldrin.exe"
# The copy beside the zip also names the zip's SHA-256, which the one inside cannot.
{
    echo
    echo "SHA-256 of what these inputs gave:"
    echo "  $(sha256sum "$out/zip/Veldrin-$version/veldrin.exe" | cut -d' ' -f1)  Veldrin-$version/veldrin.exe"
    echo "  $(sha256sum "$out/$name.zip" | cut -d' ' -f1)  $name.zip"
} >>"$out/BUILDINFO.txt"
if [ -z "$(sed -n 's/^\([0-9a-f]\{40\}\) [0-9]*$/\1/p' "$top/packaging/commit")" ]; then
    # A clone: the sources the zip is built from go beside it. (Built from a source archive, they
    # are that archive.)
    scripts/pack-sources.sh "$out" "$cache/src"
fi
if $program_only; then
    stage_end
    printf '%-34s %5d s\n' "total" $(($(date +%s) - all_start)) | tee -a "$timings"
    echo "build-windows: OK (build/windows-mingw/$name.zip; program only, not tested)"
    exit 0
fi

# --- 6. the program alone under Wine -------------------------------------------------------------
# As a user may start it: the exe copied out of the zip on its own, into an empty folder whose
# name is Chinese and has a space; then a file recovered through it, by keyboard, from another such
# folder.
stage "recover a file with veldrin.exe alone under Wine"
run=$out/zip-check
rm -rf "$run"
letters="$run/加密 信件"
mkdir -p "$run/extracted" "$run/恢复 文件" "$letters" "$out/screenshots"
unzip -q "$out/$name.zip" -d "$run/extracted"
cp "$run/extracted/Veldrin-$version/veldrin.exe" "$run/恢复 文件/"
"$out/wine-run.sh" "$out/tests/tools/veldrin_sample_letter.exe" "$(winepath -w "$letters" 2>/dev/null)" ||
    fail "veldrin_sample_letter could not write the sample letter"
# A Wine prefix of its own, and no DLL search path: nothing of the build's WINEPATH. The
# prefix is made without a display; its Wine server must be gone before the program starts, or the
# program's windows go to that server's display-less desktop and never appear.
env -u WINEPATH WINEPREFIX="$run/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    bash -c 'wine wineboot -i >/dev/null 2>&1; wineserver -w; xvfb-run -a -s "-screen 0 1280x800x24" "$@"' \
    _ scripts/recover-under-wine.sh "$run/恢复 文件/veldrin.exe" "$out/screenshots" "$letters" \
    "$out/tests/tools/veldrin_window_list.exe" ||
    { cat "$out/screenshots/program.log" >&2 || true; fail "veldrin.exe alone did not recover the file under Wine"; }
echo "screenshots: build/windows-mingw/screenshots/windows-zh.png, windows-open-dialog.png, windows-recovered-zh.png"
stage_end
printf '%-34s %5d s\n' "total" $(($(date +%s) - all_start)) | tee -a "$timings"
echo "build-windows: OK (build/windows-mingw/$name.zip)"
