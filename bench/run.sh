#!/usr/bin/env bash
# Benchmark: converts a synthetic launch log to a MySQL script and sets the time against a plain
# copy of the same file, in one run, on this machine; then measures the peak memory.
#
#   bench/run.sh [LINES [SEED]]      default: 1000000 lines (about 160 MB), seed 1
#
# Environment: SKYLEDGER_BENCH_BUILD  build folder (default: build-bench in the source tree)
#              SKYLEDGER_BENCH_RUNS   timed runs of each command (default: 5)
#              SKYLEDGER_BENCH_KEEP   set to 1 to keep the generated files
# Targets: the conversion takes at most 5 times as long as the copy, and its peak memory stays
# under 4 times the input size. The figures are reported; a missed target does not fail the run.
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
cmake --build "$build" -j2 --target skyledger-genlog skyledger2sql-cli >/dev/null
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
cat "$input" >/dev/null  # both commands start with the input in the page cache

now() { date +%s%N; }

# Runs "$@" once under GNU time (%M is the maximum resident set size of time -v); prints its wall-clock nanoseconds, CPU seconds (user + system)
# and peak resident memory in KiB.
measure() {
    local start end
    start=$(now)
    /usr/bin/time -f '%U %S %M' -o "$work/time.txt" "$@"
    end=$(now)
    awk -v wall=$((end - start)) 'END { printf "%d %.2f %d\n", wall, $1 + $2, $3 }' "$work/time.txt"
}

convert=("$cli" --quiet --dialect mysql --errors "$work/errors.txt" --output "$work/skyledger.sql" "$input")
copy=(cp "$input" "$work/copy.txt")

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
copy_runs=()
convert_runs=()
for ((run = 1; run <= runs; run++)); do
    # Each command starts without dirty pages of the one before waiting to be written back.
    rm -f "$work/copy.txt" "$work/skyledger.sql"
    sync
    copy_runs+=("$(measure "${copy[@]}")")
    sync
    convert_runs+=("$(measure "${convert[@]}")")
    say "run $run of $runs: cp ${copy_runs[-1]}, conversion ${convert_runs[-1]} (ns, CPU s, KiB)"
done
output_bytes=$(stat -c %s "$work/skyledger.sql")
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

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
read -r copy_best copy_median copy_cpu copy_rss < <(stats "${copy_runs[@]}")
read -r convert_best convert_median convert_cpu peak_kib < <(stats "${convert_runs[@]}")

awk -v lines="$lines" -v runs="$runs" -v in_bytes="$input_bytes" -v out_bytes="$output_bytes" \
    -v cb="$copy_best" -v cm="$copy_median" -v cc="$copy_cpu" \
    -v vb="$convert_best" -v vm="$convert_median" -v vc="$convert_cpu" -v peak="$peak_kib" \
    -v loadavg="$load_before -> $load_after" \
    -v cpu="$(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)" \
    'BEGIN {
    mib = 1024 * 1024
    ratio = vm / cm
    memratio = peak * 1024 / in_bytes
    printf "Skyledger benchmark: %d lines, %d bytes (%.1f MiB), MySQL script %d bytes (%.1f MiB)\n",
        lines, in_bytes, in_bytes / mib, out_bytes, out_bytes / mib
    printf "Machine: %s; load average %s\n", cpu, loadavg
    printf "Release build; %d runs of each command, alternating, input in the page cache, sync before each\n\n", runs
    printf "%-27s %9s %11s %15s\n", "", "best (s)", "median (s)", "median CPU (s)"
    printf "%-27s %9.3f %11.3f %15.2f\n", "cp of the input", cb, cm, cc
    printf "%-27s %9.3f %11.3f %15.2f\n", "skyledger2sql-cli (MySQL)", vb, vm, vc
    printf "\n%-27s %8.1fx   target at most 5x: %s\n", "conversion / copy (median)",
        ratio, ratio <= 5 ? "met" : "missed"
    printf "%-27s %6.1f MiB = %.2fx the input   target under 4x: %s\n", "peak memory (max RSS)",
        peak / 1024, memratio, memratio < 4 ? "met" : "missed"
    }'
