#!/usr/bin/env bash
# Builds and tests Veldrin for 64-bit Windows on Debian 12, from Debian's archive alone:
#   1. installs MinGW-w64 (POSIX threads), Wine and what they need;
#   2. cross-builds OpenSSL 3 and Qt's qtbase from Debian's source packages, once, into a cache
#      outside the work tree (VELDRIN_WINDOWS_CACHE; keyed by versions and recipe);
#   3. cross-builds Veldrin (preset windows-mingw), -Werror as on Linux;
#   4. runs every test suite under Wine on Qt's offscreen platform;
#   5. packs build/windows-mingw/Veldrin-<version>-win64.zip;
#   6. unpacks the zip and starts veldrin.exe under Wine on a virtual display until its window
#      "Veldrin" appears, and keeps a screenshot in build/windows-mingw/screenshots/.
#   scripts/build-windows.sh [--deps-only]
# Run as root (or with sudo available). Timings of each stage go to build/windows-mingw/timings.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

deps_only=false
case "${1:-}" in
"") ;;
--deps-only) deps_only=true ;;
*)
    echo "usage: scripts/build-windows.sh [--deps-only]" >&2
    exit 2
    ;;
esac

triple=x86_64-w64-mingw32
jobs=$(($(nproc) + 1))
# Bump when the way Qt or OpenSSL is configured changes, so a stale cache is not reused.
recipe=1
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
# Prints the version it unpacked; the tree is $cache/src/<package>-<version>.
fetch_source() {
    local package=$1 wanted=$2 version dir
    local versions=()
    [ -n "$wanted" ] && versions+=("$wanted")
    mapfile -t -O ${#versions[@]} versions < <(apt-cache showsrc "$package" | awk '/^Version:/ {print $2}' | sort -V -r)
    for version in "${versions[@]}"; do
        dir=$cache/src/$package-$version
        if [ -f "$dir/.unpacked" ]; then
            echo "$version"
            return 0
        fi
        if (cd "$cache/src" && apt-get source --download-only "$package=$version" >&2); then
            rm -rf "$dir"
            (cd "$cache/src" && dpkg-source -x "${package}_${version#*:}.dsc" "$dir" >&2) || continue
            touch "$dir/.unpacked"
            echo "$version"
            return 0
        fi
        echo "build-windows: $package $version is not served, trying an older one" >&2
    done
    return 1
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
        # Only libcrypto is linked; no engines, no legacy provider, nothing loaded at run time.
        ./Configure mingw64 --cross-compile-prefix=$triple- --prefix="$prefix" --libdir=lib \
            shared no-tests no-legacy no-module no-engine
        # The folders compiled into the library are OpenSSL's Windows defaults, writable by
        # administrators only: Configure would make them folders under the build prefix, which on
        # Windows become C:\var\cache\..., where any user may create the configuration file that
        # libcrypto reads at start. (A Linux Configure takes no drive-letter path for them.)
        make -j "$jobs" build_libs \
            OPENSSLDIR="C:/Program Files/Common Files/SSL" \
            ENGINESDIR="C:/Program Files/OpenSSL/lib/engines-3" \
            MODULESDIR="C:/Program Files/OpenSSL/lib/ossl-modules"
        make install_dev install_runtime_libs
    )
    rm -rf "$build"
}

build_qt() {
    local srcdir=$1 prefix=$2
    local build=$cache/build/qtbase
    rm -rf "$build" "$prefix"
    mkdir -p "$build"
    # Features the program does not use are switched off, which also keeps the build short.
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
            -DBUILD_SHARED_LIBS=ON \
            -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
            -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
            -DFEATURE_tabletevent=OFF \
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
qt_version=$(fetch_source qt6-base "$qt_wanted") || fail "no qt6-base source package could be fetched"
# The host's moc, rcc and uic generate code for the Windows Qt: the versions must match.
[ "${qt_version%%+*}" = "${qt_wanted%%+*}" ] ||
    fail "qt6-base source $qt_version does not match the host's Qt $qt_wanted"
openssl_version=$(fetch_source openssl "") || fail "no openssl source package could be fetched"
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
stage "build Veldrin"
# Qt's own Chinese texts, where the Windows Qt looks for them in the tests. Debian's .qm files are
# the same on every platform.
mkdir -p "$qt_prefix/translations"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$qt_prefix/translations/"
# A build folder configured against another cache folder (a new recipe, a newer source package)
# is configured afresh rather than left pointing at the old one.
fresh=()
if [ -f "$out/CMakeCache.txt" ] && ! grep -q "^Qt6_DIR:PATH=$qt_prefix/" "$out/CMakeCache.txt"; then
    fresh=(--fresh)
fi
cmake --preset windows-mingw "${fresh[@]}" >/dev/null
cmake --build --preset windows-mingw -j "$jobs"

# --- 4. tests under Wine ------------------------------------------------------------------------
stage "tests under Wine"
# One Wine prefix set up before the suites run side by side.
"$out/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
ctest --preset windows-mingw -j "$(nproc)" --output-junit "$out/ctest-junit.xml"

# --- 5. the zip ---------------------------------------------------------------------------------
stage "pack the zip"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
name=Veldrin-$version-win64
staging=$out/zip/$name
rm -rf "$out/zip" "$out/$name.zip"
mkdir -p "$staging/platforms" "$staging/translations"
cp "$out/src/veldrin.exe" "$staging/"
# The plugins the program loads: only the Windows platform. (Fusion is built into Qt Widgets, the
# icon is PNG, which Qt Gui reads itself.)
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$staging/platforms/"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$staging/translations/"
# Without it Qt would look for plugins and translations under the folder it was built in, which on
# another machine is a path any user may create.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$staging/qt.conf"

# Every DLL the program and its plugin import, followed through their own imports. Names are
# matched without case, as Windows does; a DLL found in none of these folders must be a part of
# Windows itself (Wine has its own copy of each).
dll_dirs=("$qt_prefix/bin" "$openssl_prefix/bin"
    "$(dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)")"
    "$(dirname "$($triple-g++-posix -print-file-name=libwinpthread-1.dll)")")
wine_system=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
find_dll() {
    local dir
    for dir in "${dll_dirs[@]}" "$wine_system"; do
        find "$dir" -maxdepth 1 -iname "$1" -print -quit
    done | head -n1
}
queue=("$staging/veldrin.exe" "$staging/platforms/qwindows.dll")
while [ ${#queue[@]} -gt 0 ]; do
    pe=${queue[0]}
    queue=("${queue[@]:1}")
    for dll in $($triple-objdump -p "$pe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'); do
        [ -n "$(find "$staging" -maxdepth 1 -iname "$dll" -print -quit)" ] && continue
        # API sets are names Windows itself maps to its own DLLs.
        case "${dll,,}" in
        api-ms-win-* | ext-ms-win-*) continue ;;
        esac
        found=$(find_dll "$dll")
        [ -n "$found" ] || fail "$(basename "$pe") imports $dll, which is nowhere to be found"
        case "$found" in
        "$wine_system"/*) continue ;;
        esac
        cp "$found" "$staging/"
        queue+=("$staging/$(basename "$found")")
    done
done
$triple-strip --strip-unneeded "$staging"/*.exe "$staging"/*.dll "$staging"/platforms/*.dll
(cd "$out/zip" && zip -q -r -9 "$out/$name.zip" "$name")
echo "zip: build/windows-mingw/$name.zip ($(du -h "$out/$name.zip" | cut -f1))"
(cd "$out/zip" && find "$name" -type f | sort | sed 's/^/  /')

# --- 6. the unpacked program under Wine ---------------------------------------------------------
stage "start veldrin.exe under Wine"
run=$out/zip-check
rm -rf "$run"
mkdir -p "$run" "$out/screenshots"
unzip -q "$out/$name.zip" -d "$run"
cat >"$run/start.sh" <<'EOS'
#!/usr/bin/env bash
# Runs inside xvfb-run: starts the program, waits for its window, keeps a picture of the screen.
set -euo pipefail
exe=$1
shot=$2
wine "$exe" >"$(dirname "$shot")/program.log" 2>&1 &
pid=$!
# Polled by hand: xdotool's own --sync never returns on Wine's windows.
window=""
for _ in $(seq 120); do
    window=$(xdotool search --onlyvisible --name '^Veldrin$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 1
done
if [ -z "$window" ]; then
    echo "no window named Veldrin appeared within 120 s" >&2
    wineserver -k || true
    exit 1
fi
xwininfo -id "$window" | sed -n 's/^ *\(Width\|Height\|Map State\):/  \1:/p'
kill -0 "$pid" || { echo "the program exited after showing its window" >&2; exit 1; }
sleep 2
import -window root "$shot"
wineserver -k || true
wait "$pid" 2>/dev/null || true
EOS
chmod +x "$run/start.sh"
# A Wine prefix of its own, and only the DLLs of the zip: nothing of the build's WINEPATH. The
# prefix is made without a display; its Wine server must be gone before the program starts, or the
# program's windows go to that server's display-less desktop and never appear.
env -u WINEPATH WINEPREFIX="$run/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    bash -c 'wine wineboot -i >/dev/null 2>&1; wineserver -w; xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$1" "$2"' \
    "$run/start.sh" "$run/$name/veldrin.exe" "$out/screenshots/windows-zh.png" ||
    { cat "$out/screenshots/program.log" >&2 || true; fail "veldrin.exe did not show its window under Wine"; }
echo "screenshot: build/windows-mingw/screenshots/windows-zh.png"
stage_end
printf '%-34s %5d s\n' "total" $(($(date +%s) - all_start)) | tee -a "$timings"
echo "build-windows: OK (build/windows-mingw/$name.zip)"
