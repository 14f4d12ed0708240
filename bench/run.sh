#!/usr/bin/env bash
# Benchmark: converts a synthetic launch log to a MySQL and to an SQLite script and sets the time
# against a plain copy of the same file, in one run, on this machine; measures the command line's
# peak memory on that log and on a log with one line of a gibibyte, and the size of the window's
# store for the log.
#
#   bench/run.sh [LINES [SEED]]      default: 1000000 lines (about 160 MB), seed 1
#
# Environment: SKYLEDGER_BENCH_BUILD  build folder (default: build-bench in the source tree)
#              SKYLEDGER_BENCH_RUNS   timed runs of each command (default: 5)
#              SKYLEDGER_BENCH_KEEP   set to 1 to keep the generated files
# Targets: each conversion takes at most 4 times as long as the copy (medians), the command line's
# peak memory stays under 64 MiB whatever the input, and the window's store takes at most 1.5
# times the input. The figures are reported; a missed target does not fail the run.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SKYLEDGER_BENCH_BUILD:-$root/build-bench}
runs=${SKYLEDGER_BENCH_RUNS:-5}
lines=${1:-1000000}
seed=${2:-1}

say() { echo "bench: $*" >&2; }

if [[ ! -x /usr/bin/time ]]; then
    say "installing GNU time for the peak-memory figure"
    sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq time >/dev/null
fi

say "building (Release) in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSKYLEDGER_GUI=OFF -DSKYLEDGER_TESTS=OFF -DSKYLEDGER_SANITIZE=OFF >/dev/null
cmake --build "$build" -j2 --target skyledger-genlog skyledger-storesize skyledger2sql-cli >/dev/null
genlog=$build/bench/skyledger-genlog
cli=$build/cli/skyledger2sql-cli

work=$(mktemp -d "$build/bench-run.XXXXXX")
if [[ ${SKYLEDGER_BENCH_KEEP:-0} != 1 ]]; then
    trap 'rm -rf "$work"' EXIT
fi
input=$work/skyledger.txt

say "generating $lines lines (seed $seed)"
"$genlog" "$lines" "$seed" >"$input"
input_bytes=$(stat -c %s "$input")
cat "$input" >/dev/null  # every command starts with the input in the page cache

now() { date +%s%N; }

# Runs "$@" once under GNU time; prints its wall-clock nanoseconds, CPU seconds (user + system)
# and peak resident memory in KiB.
measure() {
    local start end
    start=$(now)
    /usr/bin/time -f '%U %S %M' -o "$work/time.txt" "$@"
    end=$(now)
    awk -v wall=$((end - start)) 'END { printf "%d %.2f %d\n", wall, $1 + $2, $3 }' "$work/time.txt"
}

copy=(cp "$input" "$work/copy.txt")
mysql=("$cli" --quiet --dialect mysql --errors "$work/errors.txt" --output "$work/mysql.sql" "$input")
sqlite=("$cli" --quiet --dialect sqlite --errors "$work/errors.txt" --output "$work/sqlite.sql" "$input")

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
copy_runs=()
mysql_runs=()
sqlite_runs=()
for ((run = 1; run <= runs; run++)); do
    # Each command starts without dirty pages of the one before waiting to be written back.
    rm -f "$work/copy.txt" "$work/mysql.sql" "$work/sqlite.sql"
    sync
    copy_runs+=("$(measure "${copy[@]}")")
    sync
    mysql_runs+=("$(measure "${mysql[@]}")")
    sync
    sqlite_runs+=("$(measure "${sqlite[@]}")")
    say "run $run of $runs: cp ${copy_runs[-1]}, MySQL ${mysql_runs[-1]}, SQLite ${sqlite_runs[-1]} (ns, CPU s, KiB)"
done
mysql_bytes=$(stat -c %s "$work/mysql.sql")
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The command line on one line of a gibibyte, between the two header lines and a launch line.
long=$work/longline.txt
{ head -n 2 "$input"; head -c "${SKYLEDGER_BENCH_LONGLINE:-1073741824}" /dev/zero | tr '\0' 'x'; echo; sed -n 3p "$input"; } >"$long"
read -r _ _ long_kib < <(measure "$cli" --quiet --errors "$work/errors.txt" --output "$work/long.sql" "$long" || true)
long_bytes=$(stat -c %s "$long")
rm -f "$long" "$work/long.sql"

read -r store_records _ store_bytes < <("$build/bench/skyledger-storesize" "$input")

# best and median wall-clock seconds, median CPU seconds and the largest peak memory (KiB)
stats() {
    printf '%s\n' "$@" | awk '{ wall[NR] = $1; cpu[NR] = $2; if ($3 > rss) rss = $3 }
        function median(v, n,   i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) {
                t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        END { m = median(wall, NR); printf "%.3f %.3f %.2f %d\n", wall[1] / 1e9, m / 1e9,
              median(cpu, NR), rss }'
}
best() { printf '%s\n' "$@" | awk 'NR == 1 || $1 < b { b = $1 } END { printf "%.3f\n", b / 1e9 }'; }
read -r _ copy_median copy_cpu _ < <(stats "${copy_runs[@]}")
read -r _ mysql_median mysql_cpu mysql_kib < <(stats "${mysql_runs[@]}")
read -r _ sqlite_median sqlite_cpu sqlite_kib < <(stats "${sqlite_runs[@]}")
copy_best=$(best "${copy_runs[@]}")
mysql_best=$(best "${mysql_runs[@]}")
sqlite_best=$(best "${sqlite_runs[@]}")
peak_kib=$(( mysql_kib > sqlite_kib ? mysql_kib : sqlite_kib ))

awk -v lines="$lines" -v runs="$runs" -v in_bytes="$input_bytes" -v out_bytes="$mysql_bytes" \
    -v cb="$copy_best" -v cm="$copy_median" -v cc="$copy_cpu" \
    -v mb="$mysql_best" -v mm="$mysql_median" -v mc="$mysql_cpu" \
    -v sb="$sqlite_best" -v sm="$sqlite_median" -v sc="$sqlite_cpu" \
    -v peak="$peak_kib" -v longpeak="$long_kib" -v longbytes="$long_bytes" \
    -v records="$store_records" -v store="$store_bytes" \
    -v loadavg="$load_before -> $load_after" \
    -v cpu="$(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)" \
    'BEGIN {
    mib = 1024 * 1024
    printf "Skyledger benchmark: %d lines, %d bytes (%.1f MiB); MySQL script %d bytes (%.1f MiB)\n",
        lines, in_bytes, in_bytes / mib, out_bytes, out_bytes / mib
    printf "Machine: %s; load average %s\n", cpu, loadavg
    printf "Release build; %d runs of each command, alternating, input in the page cache, sync before each\n\n", runs
    printf "%-30s %9s %11s %15s %11s\n", "", "best (s)", "median (s)", "median CPU (s)", "vs cp"
    printf "%-30s %9.3f %11.3f %15.2f\n", "cp of the input", cb, cm, cc
    printf "%-30s %9.3f %11.3f %15.2f %10.1fx\n", "skyledger2sql-cli -d mysql", mb, mm, mc, mm / cm
    printf "%-30s %9.3f %11.3f %15.2f %10.1fx\n", "skyledger2sql-cli -d sqlite", sb, sm, sc, sm / cm
    worst = (mm > sm ? mm : sm) / cm
    printf "\n%-34s %6.1fx   target at most 4x: %s\n", "slower conversion / copy (median)", worst,
        worst <= 4 ? "met" : "missed"
    printf "%-34s %6.1f MiB   target under 64 MiB: %s\n", "peak memory, this log", peak / 1024,
        peak < 64 * 1024 ? "met" : "missed"
    printf "%-34s %6.1f MiB   (one line of %.0f MiB)   target under 64 MiB: %s\n", "peak memory, one huge line",
        longpeak / 1024, longbytes / mib, longpeak < 64 * 1024 ? "met" : "missed"
    printf "%-34s %6.1f MiB = %.2fx the input for %d records   target at most 1.5x: %s\n",
        "the window'"'"'s store", store / mib, store / in_bytes, records, store / in_bytes <= 1.5 ? "met" : "missed"
    }'
