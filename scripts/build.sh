#!/usr/bin/env bash
# Configures and builds the project into build/ (or the folder given as $BUILD_DIR).
# Extra arguments are passed to cmake --build (for example: --target skyledger2sql-cli).
# $CMAKE_ARGS adds configure options (-DNAME=VALUE); a configured folder takes them again, so that
# a changed option applies.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
if [ ! -f "$build_dir/build.ninja" ] || [ -n "${CMAKE_ARGS:-}" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-}
fi
cmake --build "$build_dir" -j "${JOBS:-2}" "$@"
