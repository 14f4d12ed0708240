#!/usr/bin/env bash
# Builds the Debian package in a build folder, installs it with its dependencies, runs the
# installed programs and removes the package again:
#
#   scripts/package-test.sh [BUILD_DIR]     (default: build; configured with the window)
#
# Checked: the package's file name, its dependencies as dpkg-shlibdeps computed them, its
# contents (both programs, both manual pages, the desktop entry, the icon, the metainfo); the
# installed skyledger2sql-cli converts the sample into the golden scripts in every dialect,
# with errors.txt in its default folder and a ready SQLite database; the installed window starts
# on Qt's offscreen platform, runs its start-up and keeps running until stopped; after removal
# no file of the package is left.
#
# Installing needs root (or password-less sudo); without it the test is skipped with a message.
# It will not touch an skyledger2sql package that is installed already.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${1:-build}
package=skyledger2sql

say() { echo "package-test.sh: $*"; }
fail() { echo "package-test.sh: FAIL: $*" >&2; exit 1; }

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        sudo=(sudo -n)
    else
        say "skipped: installing the package needs root (run as root or with password-less sudo)"
        exit 0
    fi
fi

cache=$build_dir/CMakeCache.txt
[[ -f $cache ]] || fail "$build_dir is not a configured build folder (run scripts/build.sh first)"
grep -q '^SKYLEDGER_GUI:BOOL=ON$' "$cache" && grep -q '^SKYLEDGER_WINDOW:BOOL=ON$' "$cache" ||
    fail "$build_dir is built without the window (SKYLEDGER_GUI or SKYLEDGER_WINDOW is OFF); the package test needs it"
app_id=$(sed -n 's/^SKYLEDGER_APP_ID:STRING=//p' "$cache")
[[ -n $app_id ]] || fail "SKYLEDGER_APP_ID is not set in $cache"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    fail "the package $package is installed on this machine already; remove it first" \
         "(${sudo[*]:+${sudo[*]} }apt-get purge $package); the test installs and removes its own"
fi

echo "== Package: build"
cmake --build "$build_dir" -j "${JOBS:-2}" --target package
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
deb=$build_dir/${package}_${version}_$(dpkg --print-architecture).deb
[[ -n $version && -f $deb ]] || fail "no $deb after the package target (found: $(ls "$build_dir"/*.deb 2>/dev/null))"
deb=$(realpath "$deb")
say "built $deb"

echo "== Package: control fields and contents"
[[ $(dpkg-deb -f "$deb" Package) == "$package" ]] || fail "the package is not named $package"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
# Libraries that only dpkg-shlibdeps finds (from the programs), and the platform plugins.
for dependency in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6network6 libsqlite3-0 qt6-qpa-plugins; do
    grep -qxF "$dependency" <<<"$names" || fail "Depends lacks $dependency: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
expected=(
    /usr/bin/skyledger2sql
    /usr/bin/skyledger2sql-cli
    /usr/share/man/man1/skyledger2sql.1.gz
    /usr/share/man/man1/skyledger2sql-cli.1.gz
    "/usr/share/applications/$app_id.desktop"
    "/usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    "/usr/share/metainfo/$app_id.metainfo.xml"
)
for file in "${expected[@]}"; do
    grep -qxF "$file" <<<"$contents" || fail "the package does not contain $file"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/skyledger-package.XXXXXX")
installed=0
cleanup() {
    if ((installed)); then
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y -qq "$package" >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "== Package: install"
installed=1
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$deb" \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install $deb failed"; }
for file in "${expected[@]}"; do
    [[ -f $file ]] || fail "$file is not on the disk after the install"
done
[[ $(man -w skyledger2sql-cli 2>/dev/null) == /usr/share/man/man1/skyledger2sql-cli.1.gz ]] ||
    fail "man does not find the page skyledger2sql-cli"

# Both programs run as a user would: a fresh home folder, nothing else of the caller's.
home=$work/home
mkdir -p "$home/Documents" "$work/run" "$work/out"
chmod 700 "$work/run"
as_user=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8)

echo "== Package: installed command line"
cli=/usr/bin/skyledger2sql-cli
[[ $(command -v skyledger2sql-cli) == "$cli" ]] || fail "skyledger2sql-cli is not found as $cli"
"${as_user[@]}" "$cli" --dialect mysql --output "$work/out/skyledger.mysql.sql" \
    --sqlite-db "$work/out/skyledger.sqlite" samples/skyledger.txt 2>"$work/cli.log" ||
    { cat "$work/cli.log" >&2; fail "$cli on samples/skyledger.txt failed"; }
grep -q 'Entrys (Payloads) were processed\.' "$work/cli.log" || fail "no count message: $(cat "$work/cli.log")"
cmp "$work/out/skyledger.mysql.sql" tests/golden/skyledger.mysql.sql ||
    fail "the MySQL script differs from tests/golden/skyledger.mysql.sql"
cmp "$home/.config/Vantora/errors.txt" tests/golden/skyledger.errors.txt ||
    fail "errors.txt in ~/.config/Vantora/ differs from tests/golden/skyledger.errors.txt"
for dialect in sqlite mssql; do
    "${as_user[@]}" "$cli" --quiet --dialect "$dialect" - <samples/skyledger.txt >"$work/out/$dialect.sql" ||
        fail "$cli --dialect $dialect from standard input failed"
    cmp "$work/out/$dialect.sql" "tests/golden/skyledger.$dialect.sql" ||
        fail "the $dialect script differs from tests/golden/skyledger.$dialect.sql"
done
if command -v sqlite3 >/dev/null; then
    launches=$(sqlite3 "$work/out/skyledger.sqlite" 'SELECT count(*) FROM rocket')
    payloads=$(sqlite3 "$work/out/skyledger.sqlite" 'SELECT count(*) FROM payloads')
    ((launches > 0 && payloads >= launches)) ||
        fail "the SQLite database holds $launches launches and $payloads payloads"
    say "command line: 3 dialects as the golden scripts, database with $launches launches, $payloads payloads"
fi

echo "== Package: installed window (offscreen, stopped after 5 s)"
status=0
"${as_user[@]}" QT_QPA_PLATFORM=offscreen timeout -k 5 5 /usr/bin/skyledger2sql >"$work/window.log" 2>&1 || status=$?
# 124: still running when the timeout stopped it, as a window in its event loop should be.
# Anything else (0 or 1 on its own, 134 or 139 for a crash) is a failure.
if ((status != 124)); then
    cat "$work/window.log" >&2
    fail "the installed window ended with status $status instead of running until stopped"
fi
# Its start-up ran: it registered itself in Vantora.ini (CR LF lines) of the documents folder.
tr -d '\r' <"$home/Documents/Vantora.ini" 2>/dev/null | grep -qx 'skyledger2sql=/usr/bin/skyledger2sql' ||
    fail "the window's start-up did not register it in ~/Documents/Vantora.ini"
say "window: started, registered in Vantora.ini, ran until stopped"

echo "== Package: remove"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y -qq "$package" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get purge $package failed"; }
installed=0
for file in "${expected[@]}"; do
    [[ ! -e $file ]] || fail "$file is still there after the package was removed"
done
say "passed: $deb builds, installs, runs and removes cleanly"
