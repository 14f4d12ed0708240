#!/usr/bin/env bash
# Builds the Debian package in one step: installs what building it needs, configures a Release
# build without the tests and the benchmark programs in build-package/ (or the folder given as $BUILD_DIR) and runs its
# package target, which writes skyledger2sql_<version>_<architecture>.deb into that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package
export BUILD_DIR=${BUILD_DIR:-build-package}
CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Release -DSKYLEDGER_TESTS=OFF -DSKYLEDGER_BENCH=OFF ${CMAKE_ARGS:-}" \
  scripts/build.sh --target package
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD_DIR/CPackConfig.cmake")
deb=$BUILD_DIR/skyledger2sql_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "package.sh: $deb was not made" >&2; exit 1; }
echo "Wrote $deb"
if [ "$(id -u)" -eq 0 ]; then
  echo "Install it with: apt-get install ./$deb"
else
  echo "Install it with: sudo apt-get install ./$deb"
fi
