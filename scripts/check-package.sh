#!/usr/bin/env bash
# Builds the release program, packs it into a .deb with CPack and checks the package the way a user
# would meet it: its control data and Depends line, its file list, lintian (any error or warning
# fails), the desktop entry and AppStream metainfo it installs, and then the program installed
# from it (unpacked into a fresh folder) starting under a virtual X display until its window
# "Veldrin" is mapped. Needs the packages of scripts/install-deps.sh (dpkg-dev, lintian,
# appstream, desktop-file-utils, xvfb, xauth, xdotool, x11-utils) and, for the Depends check, the
# program's run-time packages installed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/veldrin-package.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

fail() {
    echo "check-package: FAIL: $*" >&2
    exit 1
}

# The package's file dates are the commit's, so that two builds of one commit give the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

echo "== build and pack =="
cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)"
rm -f build/package/veldrin_*.deb
cpack --preset package >/dev/null
shopt -s nullglob
debs=(build/package/veldrin_*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb in build/package, found ${#debs[@]}"
deb=${debs[0]}
echo "package: $deb ($(du -h "$deb" | cut -f1))"

echo "== control data =="
dpkg-deb -I "$deb"
[ "$(dpkg-deb -f "$deb" Package)" = "veldrin" ] || fail "package name is not veldrin"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"

# Every package named in Depends must be a real Debian package (installed here, or known to apt).
mapfile -t dep_names < <(tr ',' '\n' <<<"$depends" | sed -E 's/\(.*\)//; s/\|.*//; s/^ +//; s/ +$//' | grep -v '^$')
for name in "${dep_names[@]}"; do
    if ! dpkg-query -W -f='${Status}\n' "$name" 2>/dev/null | grep -q 'install ok installed'; then
        apt-cache show "$name" >/dev/null 2>&1 || fail "Depends names $name, which Debian does not know"
    fi
done

has_dep() { printf '%s\n' "${dep_names[@]}" | grep -qx "$1"; }
for name in libqt6core6 libqt6gui6 libqt6widgets6 libssl3 fonts-noto-cjk; do
    has_dep "$name" || fail "Depends lacks $name"
done

echo "== file list =="
dpkg-deb -c "$deb"
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/veldrin ./usr/share/applications/veldrin.desktop \
    ./usr/share/doc/veldrin/copyright ./usr/share/doc/veldrin/changelog.gz \
    ./usr/share/doc/veldrin/BUILDINFO.txt \
    ./usr/share/man/man1/veldrin.1.gz ./usr/share/metainfo/com.quorvane.veldrin.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/veldrin.svg \
    ./usr/share/icons/hicolor/16x16/apps/veldrin.png \
    ./usr/share/icons/hicolor/48x48/apps/veldrin.png \
    ./usr/share/icons/hicolor/256x256/apps/veldrin.png \
    ./usr/share/icons/hicolor/512x512/apps/veldrin.png; do
    grep -qx -- "$path" <<<"$files" || fail "package lacks $path"
done
# Only the program, its desktop integration and its documents: no test, benchmark or build files.
unexpected=$(grep -v -E '^\./usr/(bin/veldrin|share/applications/veldrin\.desktop|share/icons/hicolor/.*veldrin\.(png|svg)|share/doc/veldrin/(copyright|changelog\.gz|BUILDINFO\.txt)|share/man/man1/veldrin\.1\.gz|share/metainfo/com\.quorvane\.veldrin\.metainfo\.xml)?$' <<<"$files" |
    grep -v -E '/$' || true)
[ -z "$unexpected" ] || fail "package holds unexpected files: $unexpected"

echo "== lintian =="
# Errors and warnings fail; informational tags are shown for the reader. Overrides, if ever
# needed, live in packaging/ with their reasons (none today).
lintian --display-info --pedantic --fail-on error,warning "$deb" ||
    fail "lintian reports errors or warnings on $deb"
echo "lintian: no errors, no warnings"

echo "== unpack into a fresh folder =="
root="$work/root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/bin/veldrin"
[ -x "$program" ] || fail "unpacked program is not executable"
file "$program"

# Every library the installed program links must be found, and each must belong to a package
# that Depends names (directly, as dpkg-shlibdeps would list it).
missing=$(ldd "$program" | grep 'not found' || true)
[ -z "$missing" ] || fail "unresolved libraries: $missing"
for soname in $(objdump -p "$program" | awk '/NEEDED/ {print $2}'); do
    lib=$(ldd "$program" | awk -v s="$soname" '$1 == s {print $3}')
    owner=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | head -n1 | cut -d: -f1 || true)
    [ -n "$owner" ] || owner=$(dpkg -S "$lib" 2>/dev/null | head -n1 | cut -d: -f1 || true)
    [ -n "$owner" ] || fail "no Debian package owns $lib ($soname)"
    has_dep "$owner" || fail "$soname comes from $owner, which Depends does not name"
    echo "  $soname <- $owner"
done

echo "== desktop entry, AppStream metainfo, changelog =="
# desktop-file-validate exits 0 even on some errors ("will be fatal in the future"), so any
# message at all fails.
report=$(desktop-file-validate "$root/usr/share/applications/veldrin.desktop" 2>&1) ||
    fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
echo "desktop entry: valid"
# The metainfo with the files it names (the launchable .desktop entry), as installed. --strict
# fails on warnings and infos too. --no-net: the screenshots are fetched from the web site by
# software centres, and this check must give the same answer offline.
appstreamcli validate-tree --no-net --pedantic --strict "$root" ||
    fail "appstreamcli validate-tree rejects the installed metainfo"
# The three places that name the release agree with the package.
version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(zcat "$root/usr/share/doc/veldrin/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[ "$changelog_version" = "$version" ] ||
    fail "changelog.gz's latest entry is $changelog_version, the package is $version"
metainfo_version=$(grep -m1 -o '<release version="[^"]*"' "$root/usr/share/metainfo/com.quorvane.veldrin.metainfo.xml" |
    cut -d'"' -f2)
[ "$metainfo_version" = "$version" ] ||
    fail "the metainfo's newest release is ${metainfo_version:-missing}, the package is $version"
cmp -s LICENSE src/resources/licenses/Apache-2.0.txt ||
    fail "LICENSE differs from the Apache-2.0 text bundled in the program (src/resources/licenses/)"
echo "changelog, metainfo and package agree on $version; LICENSE matches the bundled text"
# BUILDINFO.txt names the commit built and the Qt and OpenSSL packages built against, as dpkg
# knows them here.
buildinfo=$root/usr/share/doc/veldrin/BUILDINFO.txt
commit=$(git rev-parse HEAD 2>/dev/null || true)
if [ -n "$commit" ]; then
    grep -q "^Commit: $commit" "$buildinfo" || fail "BUILDINFO.txt does not name the commit $commit"
fi
for name in qt6-base-dev libssl-dev; do
    grep -qxF "  $name $(dpkg-query -W -f='${Version}' "$name")" "$buildinfo" ||
        fail "BUILDINFO.txt does not name the installed $name"
done
echo "BUILDINFO.txt names the commit and the packages built against:"
sed 's/^/  /' "$buildinfo"

echo "== start the installed program under Xvfb =="
cat >"$work/start.sh" <<'EOS'
#!/usr/bin/env bash
# Runs inside xvfb-run: starts the program, waits for its window, keeps a picture of the screen.
set -euo pipefail
program=$1
shot=$2
"$program" >"$(dirname "$shot")/program.log" 2>&1 &
pid=$!
# xdotool --sync polls until a visible window with this exact title exists; timeout bounds it.
if ! window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Veldrin$' | head -n1); then
    echo "no window named Veldrin appeared within 60 s" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
fi
kill -0 "$pid" || { echo "the program exited after showing its window" >&2; exit 1; }
xwininfo -id "$window" | sed -n 's/^ *\(Width\|Height\|Map State\):/  \1:/p'
if command -v import >/dev/null; then
    import -window root "$shot" 2>/dev/null || true
fi
kill "$pid"
wait "$pid" 2>/dev/null || true
EOS
chmod +x "$work/start.sh"
# The platform plugin must be the real X11 one here, whatever the caller's environment says.
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY LANG=C.UTF-8 \
    xvfb-run -a -s "-screen 0 1280x800x24" "$work/start.sh" "$program" "$work/window.png" ||
    { cat "$work/program.log" >&2 || true; fail "the installed program did not show its window"; }
mkdir -p build/package-check
if [ -f "$work/window.png" ]; then
    cp "$work/window.png" build/package-check/window.png
    echo "screen picture: build/package-check/window.png"
fi

echo "check-package: OK ($deb)"
