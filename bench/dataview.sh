#!/usr/bin/env bash
# Benchmark of the data window: on a generated launch log, the time from reading the file to a
# painted table, scrolling, sorting by every column and filtering, on Qt's offscreen platform.
# Figures only; nothing fails on a slow run.
#
#   bench/dataview.sh [LINES [SEED]]      default: 1000000 lines (about 160 MB), seed 1
#
# Environment: SKYLEDGER_BENCH_VIEW_BUILD  build folder (default: build-bench-view in the source tree)
#              SKYLEDGER_BENCH_RUNS        runs of the whole sequence (default: 3)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SKYLEDGER_BENCH_VIEW_BUILD:-$root/build-bench-view}
runs=${SKYLEDGER_BENCH_RUNS:-3}
lines=${1:-1000000}
seed=${2:-1}

say() { echo "bench: $*" >&2; }

say "building (Release, with the window) in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSKYLEDGER_GUI=ON -DSKYLEDGER_TESTS=OFF -DSKYLEDGER_SANITIZE=OFF >/dev/null
cmake --build "$build" -j2 --target skyledger-genlog skyledger-dataviewbench >/dev/null

work=$(mktemp -d "$build/bench-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
say "generating $lines lines (seed $seed)"
"$build/bench/skyledger-genlog" "$lines" "$seed" >"$work/skyledger.txt"
cat "$work/skyledger.txt" >/dev/null  # the read starts with the log in the page cache

echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
chmod 700 "$work"
for ((run = 1; run <= runs; run++)); do
    echo "Run $run of $runs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_RUNTIME_DIR=$work \
        "$build/bench/skyledger-dataviewbench" "$work/skyledger.txt" 2> >(grep -v 'does not support' >&2)
done
