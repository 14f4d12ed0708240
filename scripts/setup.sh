#!/usr/bin/env bash
# Installs the Debian packages the project needs. Safe to run again: it only calls apt-get when
# something is missing.
#
#   scripts/setup.sh [SET...]
#
#   build    build both programs and run them (scripts/sample.sh)
#   package  build: plus what `cmake --build build --target package` needs (scripts/package.sh)
#   test     package: plus what the tests, the fuzz run and the benchmark need (scripts/test.sh)
#
# Without a SET it installs the test set, that is everything.
set -euo pipefail

# libqt6opengl6-dev: Qt Charts' CMake package needs Qt6OpenGL, which qt6-charts-dev does not pull in.
build_set=(
  build-essential cmake ninja-build pkgconf
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  qt6-charts-dev qt6-svg-dev libqt6opengl6-dev
  libsqlite3-dev sqlite3 libpq-dev libmariadb-dev
)
# dpkg-shlibdeps computes the package's dependencies; CPack finds the programs with file.
package_set=(dpkg-dev file)
test_set=(
  git libgtest-dev libgmock-dev libcpp-httplib-dev
  mariadb-server mariadb-client postgresql-15
  clang libclang-rt-14-dev
  xvfb xauth fonts-dejavu-core time qt6-translations-l10n
  desktop-file-utils appstream man-db groff-base
)

packages=()
for name in "${@:-test}"; do
  case $name in
    build) packages+=("${build_set[@]}") ;;
    package) packages+=("${build_set[@]}" "${package_set[@]}") ;;
    test) packages+=("${build_set[@]}" "${package_set[@]}" "${test_set[@]}") ;;
    *)
      echo "setup.sh: unknown set '$name' (build, package or test)" >&2
      exit 2
      ;;
  esac
done

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
