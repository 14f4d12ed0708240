#!/usr/bin/env bash
# Installs the Debian packages the project needs. Safe to run again: it only calls apt-get when
# something is missing.
#
#   scripts/setup.sh [SET...]
#
#   cli      build and run the command line (scripts/sample.sh)
#   build    cli: plus the window (Qt Charts, Qt SVG, the platform plugins)
#   package  build: plus what `cmake --build build --target package` needs (scripts/package.sh)
#   test     package: plus what the tests, the fuzz run and the benchmark need (scripts/test.sh)
#
# Without a SET it installs the test set, that is everything.
#
# The tests start their own private MariaDB and PostgreSQL servers (scripts/mariadb.sh,
# scripts/postgres.sh), so installing them sets up no system server: MariaDB comes as its server
# programs only (mariadb-server-core, no service); PostgreSQL 15 is installed without its main
# cluster, and no service starts while the packages are installed.
set -euo pipefail

# The command line: Qt's core and network libraries fetch http:// inputs (qt6-base-dev brings the
# widgets and OpenGL headers its CMake package asks for).
cli_set=(
  build-essential cmake ninja-build pkgconf
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev sqlite3 libpq-dev libmariadb-dev
)
# The window on top: the data window's chart and its SVG export, and the platform plugins that
# show it. libqt6opengl6-dev: Qt Charts' CMake package needs Qt6OpenGL, which qt6-charts-dev does
# not pull in.
window_set=(qt6-charts-dev qt6-svg-dev libqt6opengl6-dev qt6-qpa-plugins)
# dpkg-shlibdeps computes the package's dependencies; CPack finds the programs with file.
package_set=(dpkg-dev file)
test_set=(
  git libgtest-dev libgmock-dev libcpp-httplib-dev
  mariadb-server-core mariadb-client postgresql-15
  clang libclang-rt-14-dev
  fonts-dejavu-core time qt6-translations-l10n
  desktop-file-utils appstream man-db groff-base
)

packages=()
for name in "${@:-test}"; do
  case $name in
    cli) packages+=("${cli_set[@]}") ;;
    build) packages+=("${cli_set[@]}" "${window_set[@]}") ;;
    package) packages+=("${cli_set[@]}" "${window_set[@]}" "${package_set[@]}") ;;
    test) packages+=("${cli_set[@]}" "${window_set[@]}" "${package_set[@]}" "${test_set[@]}") ;;
    *)
      echo "setup.sh: unknown set '$name' (cli, build, package or test)" >&2
      exit 2
      ;;
  esac
done

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! installed "$package"; then
    missing+=("$package")
  fi
done
((${#missing[@]})) || exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
apt_install() {
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"
}

echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq

# While the packages install, no service starts: policy-rc.d answers 101 ("action forbidden")
# to every start that a package's scripts ask for, under systemd too. An existing policy of the
# machine is left as it is.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\n# scripts/setup.sh: no service starts while it installs packages.\nexit 101\n' |
    "${sudo[@]}" tee "$policy" > /dev/null
  "${sudo[@]}" chmod 755 "$policy"
  trap '"${sudo[@]}" rm -f "$policy"' EXIT
fi

# PostgreSQL: the package would create and start the cluster "main". postgresql-common comes
# first, then its createcluster.conf says create_main_cluster = false while postgresql-15
# installs, and is put back as it was afterwards.
if [[ " ${missing[*]} " == *" postgresql-15 "* ]] && [ ! -d /etc/postgresql/15 ]; then
  installed postgresql-common || apt_install postgresql-common
  conf=/etc/postgresql-common/createcluster.conf
  kept=$(mktemp)
  "${sudo[@]}" cat "$conf" > "$kept"
  { grep -v '^[[:space:]]*create_main_cluster' "$kept"; echo "create_main_cluster = false"; } |
    "${sudo[@]}" tee "$conf" > /dev/null
  status=0
  apt_install "${missing[@]}" || status=$?
  "${sudo[@]}" tee "$conf" < "$kept" > /dev/null
  rm -f "$kept"
  exit "$status"
fi

apt_install "${missing[@]}"
