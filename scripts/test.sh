#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. all tests (labels core, cli, gui, db, packaging, slow) against a private MariaDB server on
#      loopback and a private PostgreSQL 15 server on a Unix socket, with window tests on Qt's
#      offscreen platform;
#   2. the core and command-line tests again under AddressSanitizer and UndefinedBehaviorSanitizer
#      (label sanitizers): a build of those tests alone, without the window, the benchmark and the
#      database tests, in build-sanitize/;
#   3. a bounded fuzz run of every fuzz target (FUZZ_SECONDS in all, default 60; 0 skips it);
#   4. the Debian package: built, installed, its programs run, removed (needs root).
# At the end it prints how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=()
stage_start=$SECONDS
stage_name=""
# Starts the stage $1, closing the one before.
stage() {
  if [ -n "$stage_name" ]; then
    stages+=("$(printf '%5d s  %s' $((SECONDS - stage_start)) "$stage_name")")
  fi
  stage_name=$1
  stage_start=$SECONDS
  [ -z "$1" ] || echo "== $1"
}

stage "Packages"
scripts/setup.sh test

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export CTEST_OUTPUT_ON_FAILURE=1

# Names every test that the run in build folder $1 skipped, with the reason it gave.
skipped() {
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  awk '/: Skipped$/ { getline reason; where = $0; sub(/: Skipped$/, "", where); n++; print "  skipped (" where "): " reason }
       END { if (n) print "  " n " test(s) skipped" }' "$log"
}

stage "Build"
scripts/build.sh

stage "All tests"
scripts/mariadb.sh run scripts/postgres.sh run ctest --test-dir build -j2 --timeout 600
skipped build

stage "Sanitizer build (core, command line, database loads)"
BUILD_DIR=build-sanitize CMAKE_ARGS="-DSKYLEDGER_GUI=OFF -DSKYLEDGER_SANITIZE=ON -DSKYLEDGER_BENCH=OFF -DSKYLEDGER_TEST_LABELS=core;cli;db" \
  scripts/build.sh
stage "Sanitizer tests"
scripts/mariadb.sh run scripts/postgres.sh run ctest --test-dir build-sanitize -L sanitizers --no-tests=error -j2 --timeout 600
skipped build-sanitize

if [ "${FUZZ_SECONDS:-60}" != 0 ] && [ -x scripts/fuzz.sh ]; then
  stage "Fuzzing (${FUZZ_SECONDS:-60} s in all)"
  scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
fi

# The Debian package of the build above: install, run the installed programs, remove.
stage "Debian package"
scripts/package-test.sh build
stage ""
echo "== Time taken"
printf '%s\n' "${stages[@]}"
printf '%5d s  in all\n' "$SECONDS"
