#!/usr/bin/env bash
# Decryption speed and memory against openssl and dd, on one file of SIZE_MIB MiB (default 1024).
#   bench/run.sh [SIZE_MIB]
# Makes a random plaintext, a random AES-256 key with three shares of it and the encrypted file
# (the initialisation vector, then `openssl enc` output), then times several runs of each of:
#   veldrin_bench_decrypt FILE SHARE1 SHARE2 SHARE3   (the program's own restoration and decryption,
#                                                      which flushes the output to disk before its
#                                                      rename), without and with the MD5 check: a
#                                                      value that matches, and one that matches none
#   openssl md5 of the plaintext   (the floor of a checked decryption, paired with it)
#   openssl enc -d on the same ciphertext, then sync of its output   (the usual command-line tool)
#   dd bs=4M conv=fsync and dd bs=1M conv=fsync copying the same file   (the disk's own speed)
# and, labelled as page-cache figures, openssl and dd without flushing their output.
# Every run starts alike: no output of an earlier run left (or, with VELDRIN_BENCH_REPLACE=1, its
# own), and everything flushed (sync). The
# program and the two dd runs are timed back to back in each round, in each of their orders in turn,
# and the ratios to dd are the medians of each round's own ratio, so that a disk or a machine that
# is busier at one moment than at another weighs on both sides alike.
# Checks that the outputs equal the plaintext (and the MD5 the plaintext's), and prints the medians
# of wall time and peak resident memory, and their ratios. Then measures the longest event-loop pause while the
# controller decrypts the same file, and weighs the repair search on generated cases of one slip each
# (veldrin_bench_make_repair_cases, veldrin_bench_repair_quality; the README says how to run more).
# Environment: VELDRIN_BENCH_RUNS (default 7), VELDRIN_BENCH_BUILD_DIR (an existing release build
# to take the programs from instead of the release preset), VELDRIN_BENCH_WORK_DIR (where the
# files go; needs four times SIZE_MIB free, eight with VELDRIN_BENCH_REPLACE; default build/),
# VELDRIN_BENCH_DROP_CACHES=1 (root only: empties the page cache before every run, so that every run
# reads the file from the disk), VELDRIN_BENCH_REPLACE=1 (the outputs stay between runs, so that each
# run replaces its own earlier output of the same size, as a second decryption of a file does),
# VELDRIN_BENCH_REPAIR_CASES (default 60) and VELDRIN_BENCH_REPAIR_SEED (default a fresh one, printed)
# for the repair search's cases.
set -euo pipefail
cd "$(dirname "$0")/.."

size_mib=${1:-1024}
runs=${VELDRIN_BENCH_RUNS:-7}
drop_caches=${VELDRIN_BENCH_DROP_CACHES:-0}
replace=${VELDRIN_BENCH_REPLACE:-0}
if ! [[ "$size_mib" =~ ^[0-9]+$ ]] || [ "$size_mib" -lt 1 ] || ! [[ "$runs" =~ ^[0-9]+$ ]] || [ "$runs" -lt 1 ]; then
    echo "usage: bench/run.sh [SIZE_MIB]   (VELDRIN_BENCH_RUNS must be a positive number)" >&2
    exit 2
fi
if [ "$drop_caches" = 1 ] && ! [ -w /proc/sys/vm/drop_caches ]; then
    echo "bench/run.sh: VELDRIN_BENCH_DROP_CACHES=1 needs root" >&2
    exit 2
fi
for tool in openssl dd cmp /usr/bin/time; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench/run.sh: $tool is missing; scripts/install-deps.sh installs it" >&2
        exit 1
    fi
done

repair_cases=${VELDRIN_BENCH_REPAIR_CASES:-60}
repair_seed=${VELDRIN_BENCH_REPAIR_SEED:-$((RANDOM * 32768 + RANDOM))}
if ! [[ "$repair_cases" =~ ^[0-9]+$ ]] || [ "$repair_cases" -lt 1 ] || ! [[ "$repair_seed" =~ ^[0-9]+$ ]]; then
    echo "bench/run.sh: VELDRIN_BENCH_REPAIR_CASES must be a positive number, VELDRIN_BENCH_REPAIR_SEED a number" >&2
    exit 2
fi

targets=(veldrin_bench_decrypt veldrin_bench_make_shares veldrin_bench_responsiveness
    veldrin_bench_make_repair_cases veldrin_bench_repair_quality)
if [ -n "${VELDRIN_BENCH_BUILD_DIR:-}" ]; then
    build=$VELDRIN_BENCH_BUILD_DIR
    cmake --build "$build" --target "${targets[@]}" >/dev/null
else
    build=build/release
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$(nproc)" --target "${targets[@]}" >/dev/null
fi
bin=$(dirname "$(find "$build" -type f -name veldrin_bench_decrypt -perm -u+x -print -quit)")

work_root=${VELDRIN_BENCH_WORK_DIR:-build}
mkdir -p "$work_root"
free_kib=$(df -Pk "$work_root" | awk 'NR == 2 { print $4 }')
copies=4
[ "$replace" = 1 ] && copies=8
if [ "$free_kib" -lt $((size_mib * 1024 * copies + 1024 * 1024)) ]; then
    echo "bench/run.sh: $work_root needs $((size_mib * copies / 1024 + 1)) GiB free for a $size_mib MiB run" >&2
    exit 1
fi
work=$(mktemp -d "$work_root/bench-data.XXXXXX")
trap 'rm -rf "$work"' EXIT

bytes=$((size_mib * 1024 * 1024))
echo "Preparing $size_mib MiB of random plaintext and its encrypted file in $work ..."
# AES-CTR over zeros: random-looking bytes at memory speed, and no size limit as `openssl rand` has.
# openssl ends by SIGPIPE when head has enough, which is the expected way for it to stop.
{ openssl enc -aes-256-ctr -K "$(openssl rand -hex 32)" -iv "$(openssl rand -hex 16)" -in /dev/zero 2>/dev/null || true; } |
    head -c "$bytes" >"$work/plain.bin"
if [ "$(stat -c %s "$work/plain.bin")" -ne "$bytes" ]; then
    echo "bench/run.sh: could not make the plaintext" >&2
    exit 1
fi
key=$(openssl rand -hex 32)
iv=$(openssl rand -hex 16)
mapfile -t shares < <("$bin/veldrin_bench_make_shares" "$key")
[ "${#shares[@]}" -eq 3 ]
openssl enc -aes-256-cbc -K "$key" -iv "$iv" -in "$work/plain.bin" -out "$work/cipher.bin"
# The program's format: the vector, then the ciphertext. openssl gets the bare ciphertext.
{
    # The hexadecimal vector as escapes for %b, two digits at a time (a backreference: no bash form).
    # shellcheck disable=SC2001
    printf '%b' "$(sed 's/../\\x&/g' <<<"$iv")"
    cat "$work/cipher.bin"
} >"$work/data.enc"

plain_md5=$(md5sum "$work/plain.bin" | cut -d' ' -f1)
veldrin_out=$work/data_decrypted.enc
openssl_out=$work/openssl.out
dd_out=$work/dd.out
dd_fsync_out=$work/dd-fsync.out
dd_fsync_1m_out=$work/dd-fsync-1m.out
declare -A wall cpu sys rss

# Runs a command once: wall time from this shell's clock, peak resident memory from time(1).
# Dirty pages of the previous run are flushed first, so no run pays for another's writes.
time_once() {
    local name=$1
    shift
    sync
    if [ "$drop_caches" = 1 ]; then
        echo 3 >/proc/sys/vm/drop_caches
    fi
    local start=$EPOCHREALTIME
    /usr/bin/time -f '%M %U %S' -o "$work/time.txt" "$@" >/dev/null
    local end=$EPOCHREALTIME
    local peak user system
    read -r peak user system <"$work/time.txt"
    wall[$name]+="$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }') "
    cpu[$name]+="$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }') "
    sys[$name]+="$system "
    rss[$name]+="$peak "
}

median() {
    tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

check_output() {
    if ! cmp -s "$work/plain.bin" "$1"; then
        echo "bench/run.sh: $2 did not give back the plaintext" >&2
        exit 1
    fi
}

# An output is removed after its run, unless the next run of the same tool is to replace it.
done_with() {
    if [ "$replace" != 1 ]; then
        rm -f "$1"
    fi
}

run_tool() {
    case $1 in
    veldrin)
        time_once veldrin "$bin/veldrin_bench_decrypt" "$work/data.enc" "${shares[@]}"
        check_output "$veldrin_out" veldrin_bench_decrypt
        done_with "$veldrin_out"
        ;;
    veldrin_md5)
        # The value as the user types it: the decrypted file's, which it matches.
        VELDRIN_BENCH_MD5=$plain_md5 time_once veldrin_md5 "$bin/veldrin_bench_decrypt" "$work/data.enc" "${shares[@]}"
        check_output "$veldrin_out" "veldrin_bench_decrypt with MD5"
        if ! VELDRIN_BENCH_MD5=$plain_md5 "$bin/veldrin_bench_decrypt" "$work/data.enc" "${shares[@]}" |
            grep -qx "verdict matches the decrypted file"; then
            echo "bench/run.sh: the MD5 of the decrypted bytes is wrong" >&2
            exit 1
        fi
        done_with "$veldrin_out"
        ;;
    veldrin_md5_none)
        # A value that matches nothing: the encrypted file is read again for its own digest.
        VELDRIN_BENCH_MD5=1 time_once veldrin_md5_none "$bin/veldrin_bench_decrypt" "$work/data.enc" "${shares[@]}"
        check_output "$veldrin_out" "veldrin_bench_decrypt with an MD5 that matches nothing"
        done_with "$veldrin_out"
        ;;
    openssl_md5)
        time_once openssl_md5 openssl md5 "$work/plain.bin"
        ;;
    openssl)
        time_once openssl openssl enc -d -aes-256-cbc -K "$key" -iv "$iv" -in "$work/cipher.bin" -out "$openssl_out"
        check_output "$openssl_out" "openssl enc -d"
        done_with "$openssl_out"
        ;;
    openssl_sync)
        # The inner shell expands its own arguments.
        # shellcheck disable=SC2016
        time_once openssl_sync sh -c 'openssl enc -d -aes-256-cbc -K "$1" -iv "$2" -in "$3" -out "$4" && sync "$4"' \
            sh "$key" "$iv" "$work/cipher.bin" "$openssl_out"
        check_output "$openssl_out" "openssl enc -d"
        done_with "$openssl_out"
        ;;
    dd)
        time_once dd dd if="$work/data.enc" of="$dd_out" bs=4M status=none
        done_with "$dd_out"
        ;;
    dd_fsync)
        time_once dd_fsync dd if="$work/data.enc" of="$dd_fsync_out" bs=4M conv=fsync status=none
        done_with "$dd_fsync_out"
        ;;
    dd_fsync_1m)
        time_once dd_fsync_1m dd if="$work/data.enc" of="$dd_fsync_1m_out" bs=1M conv=fsync status=none
        done_with "$dd_fsync_1m_out"
        ;;
    esac
}

# Each round times the program and the two dd runs back to back, in each of their six orders in
# turn, since on some machines a run is faster right after one that freed memory of the kind it
# needs; then the other tools, starting with another each round.
paired=(veldrin dd_fsync dd_fsync_1m)
orders=("0 1 2" "0 2 1" "1 0 2" "1 2 0" "2 0 1" "2 1 0")
# The checked decryption against its floor, one MD5 stream of the plaintext, likewise back to back.
md5_paired=(veldrin_md5 openssl_md5)
others=(veldrin_md5_none openssl_sync openssl dd)
tools=("${paired[@]}" "${md5_paired[@]}" "${others[@]}")
run_all() {
    local round=$1 k
    for k in ${orders[round % ${#orders[@]}]}; do
        run_tool "${paired[k]}"
    done
    for k in 0 1; do
        run_tool "${md5_paired[(round + k) % 2]}"
    done
    for ((k = 0; k < ${#others[@]}; k++)); do
        run_tool "${others[(round + k) % ${#others[@]}]}"
    done
}

# The median over the rounds of each round's ratio of the first tool's wall time to the second's.
paired_ratio() {
    paste -d' ' <(tr ' ' '\n' <<<"${wall[$1]}" | sed '/^$/d') <(tr ' ' '\n' <<<"${wall[$2]}" | sed '/^$/d') |
        awk '{ printf "%.3f ", $1 / $2 }'
}

echo "Warming up (one run of each, not counted) ..."
run_all 0
wall=()
cpu=()
sys=()
rss=()
for ((i = 1; i <= runs; i++)); do
    echo "Run $i of $runs ..."
    run_all "$i"
done

declare -A wall_median cpu_median sys_median rss_mib
for name in "${tools[@]}"; do
    wall_median[$name]=$(median "${wall[$name]}")
    cpu_median[$name]=$(median "${cpu[$name]}")
    sys_median[$name]=$(median "${sys[$name]}")
    rss_mib[$name]=$(awk -v k="$(median "${rss[$name]}")" 'BEGIN { printf "%.1f", k / 1024 }')
done

echo
echo "$size_mib MiB file, medians of $runs runs (all outputs checked against the plaintext):"
row() {
    printf '  %-46s %8s %8s %8s %14s\n' "$1" "${wall_median[$2]}" "${cpu_median[$2]}" "${sys_median[$2]}" "${rss_mib[$2]}"
}
printf '  %-46s %8s %8s %8s %14s\n' "" "wall s" "CPU s" "sys s" "peak RSS MiB"
echo " On the disk (each output flushed before the command ends):"
row "veldrin_bench_decrypt" veldrin
row "veldrin_bench_decrypt, MD5 value that matches" veldrin_md5
row "veldrin_bench_decrypt, MD5 value matching none" veldrin_md5_none
row "openssl enc -d -aes-256-cbc, then sync" openssl_sync
row "dd bs=4M conv=fsync" dd_fsync
row "dd bs=1M conv=fsync" dd_fsync_1m
echo " Reading only:"
row "openssl md5 of the plaintext" openssl_md5
echo " In the page cache (the output not yet on the disk when they end):"
row "openssl enc -d -aes-256-cbc" openssl
row "dd bs=4M" dd
echo "Every run's wall time, in seconds:"
for name in "${tools[@]}"; do
    printf '  %-12s %s\n' "$name" "${wall[$name]}"
done
ratios_4m=$(paired_ratio veldrin dd_fsync)
ratios_1m=$(paired_ratio veldrin dd_fsync_1m)
echo "Each round's veldrin / dd conv=fsync:"
printf '  %-12s %s\n' "bs=4M" "$ratios_4m" "bs=1M" "$ratios_1m"
awk -v p4="$(median "$ratios_4m")" -v p1="$(median "$ratios_1m")" 'BEGIN {
    printf "Ratios: veldrin / dd bs=4M conv=fsync = %.2f, / dd bs=1M conv=fsync = %.2f (medians of the rounds; target at most 1.0)\n", p4, p1
}'
ratios_md5=$(paired_ratio veldrin_md5 openssl_md5)
echo "Each round's veldrin with a matching MD5 / openssl md5 of the plaintext:"
printf '  %-12s %s\n' "md5" "$ratios_md5"
awk -v p="$(median "$ratios_md5")" 'BEGIN {
    printf "Ratio: veldrin with a matching MD5 / openssl md5 = %.2f (median of the rounds; target at most 1.15)\n", p
}'
awk -v v="${wall_median[veldrin]}" -v m="${wall_median[veldrin_md5]}" -v o="${wall_median[openssl_sync]}" \
    -v r="${rss_mib[veldrin]}" -v rm="${rss_mib[veldrin_md5]}" \
    -v vc="${cpu_median[veldrin]}" -v oc="${cpu_median[openssl_sync]}" 'BEGIN {
    printf "        veldrin with a matching MD5 / without = %.2f (its floor is one MD5 stream of the file)\n", m / v
    printf "        veldrin / (openssl enc -d + sync) = %.2f; in CPU time %.2f\n", v / o, (oc > 0 ? vc / oc : 0)
    printf "        veldrin peak memory %.1f MiB, with MD5 %.1f MiB (target under 40)\n", r, rm
}'

echo
echo "Event loop while the controller decrypts the same file:"
sync
"$bin/veldrin_bench_responsiveness" "$work/data.enc" "${shares[@]}" | sed 's/^/  /'
check_output "$veldrin_out" veldrin_bench_responsiveness

echo
echo "The repair search on $repair_cases generated cases of one slip each (VELDRIN_BENCH_REPAIR_SEED=$repair_seed makes them again):"
"$bin/veldrin_bench_make_repair_cases" "$repair_seed" "$repair_cases" "$work/repair-cases" |
    "$bin/veldrin_bench_repair_quality" | "$bin/veldrin_bench_repair_quality" --summary | sed 's/^/  /'
