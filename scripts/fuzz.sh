#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer and runs
# each of them for a bounded time.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS is the time for all targets together (default 60): the whole load gets 40 % of it,
# the other targets share the rest. TARGET names one of: wholeload detectcolumns normalizedate
# normalizetime sqlvalue dburl (default: all). The build goes to build-fuzz (or $SKYLEDGER_FUZZ_BUILD);
# the corpus each run grows is kept there, the seed corpus in fuzz/corpus/ is only read.
# A crash or property failure stops with exit status 1 and names the input that shows it;
# copy that input into fuzz/corpus/<target>/ so that the corpus replay test keeps it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SKYLEDGER_FUZZ_BUILD:-$root/build-fuzz}"
total="${1:-60}"
shift $(( $# > 0 ? 1 : 0 ))
all=(wholeload detectcolumns normalizedate normalizetime sqlvalue dburl)
targets=("${@:-${all[@]}}")

if ! [[ "$total" =~ ^[0-9]+$ ]] || (( total < ${#targets[@]} )); then
    echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]  (SECONDS at least one per target)" >&2
    exit 2
fi
for target in "${targets[@]}"; do
    if [[ ! -f "$root/fuzz/fuzz_$target.cpp" ]]; then
        echo "fuzz.sh: unknown target '$target' (known: ${all[*]})" >&2
        exit 2
    fi
done

# clang and its runtime libraries (libFuzzer, the sanitizers) come from Debian.
missing=()
command -v clang++ >/dev/null || missing+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v cmake >/dev/null || missing+=(cmake)
if (( ${#missing[@]} > 0 )); then
    if [[ $(id -u) -ne 0 ]]; then
        echo "fuzz.sh: please install: ${missing[*]}" >&2
        exit 1
    fi
    echo "fuzz.sh: installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

CC=clang CXX=clang++ cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSKYLEDGER_FUZZ=ON -DSKYLEDGER_SANITIZE=ON -DSKYLEDGER_GUI=OFF -DSKYLEDGER_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

# Seconds for each target: the whole load 40 % of the total (all of it when it runs alone).
share() {
    local target=$1 others=$(( ${#targets[@]} - 1 ))
    local haswhole=0
    for t in "${targets[@]}"; do [[ $t == wholeload ]] && haswhole=1; done
    if (( others == 0 )); then
        echo "$total"
    elif (( haswhole )) && [[ $target == wholeload ]]; then
        echo $(( total * 4 / 10 ))
    elif (( haswhole )); then
        echo $(( (total - total * 4 / 10) / others ))
    else
        echo $(( total / ${#targets[@]} ))
    fi
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
summary=()
for target in "${targets[@]}"; do
    seconds=$(share "$target")
    (( seconds >= 1 )) || seconds=1  # 0 would mean no limit to libFuzzer
    work="$build/fuzz-run/$target"
    mkdir -p "$work/corpus" "$work/artifacts"
    seeds=("$root/fuzz/corpus/$target")
    extra=(-max_len=4096)
    if [[ $target == wholeload ]]; then
        # The team's sample launch log and fixtures are seeds of the whole load too.
        [[ -d "$root/samples" ]] && seeds+=("$root/samples")
        [[ -d "$root/tests/fixtures" ]] && seeds+=("$root/tests/fixtures")
        extra=(-max_len=8192 "-dict=$root/fuzz/wholeload.dict")
    fi
    echo "== fuzz_$target for ${seconds}s"
    log="$work/last-run.log"
    if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/artifacts/" "${extra[@]}" \
        "$work/corpus" "${seeds[@]}" >"$log" 2>&1; then
        done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
        speed=$(sed -n 's/^stat::average_exec_per_sec:[[:space:]]*//p' "$log" | tail -1)
        runs=$(sed -n 's/^stat::number_of_executed_units:[[:space:]]*//p' "$log" | tail -1)
        cov=$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\) corp: \([0-9]*\).*/cov \1, features \2, corpus \3/p' <<<"$done_line")
        summary+=("$(printf '%-15s %4ss  %9s runs  %7s exec/s  %s' "$target" "$seconds" "$runs" "$speed" "$cov")")
    else
        status=1
        summary+=("$(printf '%-15s FAILED, see %s' "$target" "$log")")
        echo "fuzz_$target found a fault:" >&2
        grep -E 'property failure|ERROR: |SUMMARY: |runtime error' "$log" | head -5 >&2 || true
        grep -E 'Test unit written to' "$log" >&2 || true
        echo "reproduce: $build/fuzz/fuzz_$target <that file>" >&2
    fi
done

echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
exit "$status"
