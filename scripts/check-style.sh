#!/usr/bin/env bash
# Checks the habits the tree keeps: every C++ file as clang-format (.clang-format) writes it, and
# every shell script clean by shellcheck. Reads only what git tracks, and changes nothing; prints
# what is off and fails.
#   scripts/check-style.sh
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
    echo "check-style: run clang-format -i on the files above" >&2
    status=1
fi
mapfile -t scripts < <(git ls-files -- '*.sh' .ci/run)
if ! shellcheck "${scripts[@]}"; then
    echo "check-style: shellcheck finds the above" >&2
    status=1
fi
exit "$status"
