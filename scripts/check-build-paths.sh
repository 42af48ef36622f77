#!/usr/bin/env bash
# Fails when a shipped program holds a folder of the machine that built it: a cache, a temporary
# or home folder, or the clone itself. Such bytes differ from one build machine to the next, and
# say where and by whom the program was built. Both 8-bit and UTF-16 strings are searched, as
# Windows keeps its paths in the latter.
#   scripts/check-build-paths.sh <program or .deb>...
# A .deb is unpacked and its usr/bin/veldrin searched.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

[ $# -ge 1 ] || {
    echo "usage: scripts/check-build-paths.sh <program or .deb>..." >&2
    exit 2
}
work=$(mktemp -d "${TMPDIR:-/tmp}/veldrin-paths.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The clone's own folder is searched as it is named, and under its real path.
patterns=(/var/cache /tmp/ /root/ /home/ "$top/" "$(realpath "$top")/")
found=false
for file in "$@"; do
    program=$file
    if [[ "$file" == *.deb ]]; then
        dpkg-deb -x "$file" "$work/deb"
        program=$work/deb/usr/bin/veldrin
        [ -f "$program" ] || {
            echo "check-build-paths: FAIL: $file holds no usr/bin/veldrin" >&2
            exit 1
        }
    fi
    hits=$({ strings -a -n 6 "$program" && strings -a -n 6 -e l "$program"; } |
        grep -F "${patterns[@]/#/-e}" | sort -u | head -n 20 || true)
    if [ -n "$hits" ]; then
        echo "check-build-paths: FAIL: $file holds folders of the build machine:" >&2
        printf '%s\n' "$hits" | sed 's/^/  /' >&2
        found=true
    else
        echo "check-build-paths: $(basename "$file"): no build folder in it"
    fi
    rm -rf "$work/deb"
done
! $found
