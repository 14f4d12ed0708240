#!/usr/bin/env bash
# Checks of what the package installs, run by ctest (label "packaging"):
#
#   check.sh manpage PAGE [PROGRAM]   PAGE formats without a warning and has a NAME line that
#                                     mandb reads; with PROGRAM, PAGE documents every option,
#                                     every --dialect value and every exit status that
#                                     PROGRAM --help names
#   check.sh desktop FILE             desktop-file-validate finds nothing
#   check.sh metainfo FILE            appstreamcli validate --no-net finds no error or warning
#   check.sh install BUILD_DIR ID window|nowindow
#                                     `cmake --install` into a temporary folder puts every file
#                                     where it belongs, and the files name each other rightly
#
# Exit status 0 passed, 1 failed, 77 skipped (a validator is missing; its Debian package is named).
set -euo pipefail

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
need() {  # need PROGRAM PACKAGE
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "skipped: $1 is missing (install the Debian package $2, or run scripts/setup.sh test)"
        exit 77
    fi
}
# The page as a reader sees it on an 80-column terminal, in plain ASCII.
render() { LC_ALL=C MANWIDTH=${2:-80} man -E ascii -l "$1" 2>/dev/null | col -bx; }

check_manpage() {
    local page=$1 program=${2:-}
    need man man-db
    need lexgrog man-db
    need groff groff-base
    local out
    out=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on $page"
    [[ -z $out ]] || fail "groff -man -ww warns about $page:"$'\n'"$out"
    out=$(LC_ALL=C MANWIDTH=80 man --warnings -E ascii -l "$page" 2>&1 >/dev/null) || fail "man failed on $page"
    [[ -z $out ]] || fail "man --warnings warns about $page:"$'\n'"$out"
    lexgrog "$page" >/dev/null || fail "lexgrog finds no NAME line that mandb can read in $page"

    [[ -n $program ]] || return 0
    local text help
    text=$(render "$page" 200)
    help=$("$program" --help) || fail "$program --help failed"

    # Every option of the help text, short and long.
    local option
    while read -r option; do
        [[ -n $option ]] || continue
        grep -qE -- "(^|[^[:alnum:]-])${option}([^[:alnum:]-]|\$)" <<<"$text" ||
            fail "$page does not document the option $option of $program"
    done < <(grep -oE -- '(^|[][[:space:]|])--?[[:alpha:]][[:alnum:]-]*' <<<"$help" | sed 's/^[^-]*//' | sort -u)

    # Every value of "--dialect a|b|c" in the usage line, as a tag of its own in OPTIONS.
    local values value
    values=$(grep -oE -- '--dialect [[:alnum:]|]+' <<<"$help" | head -1 | cut -d' ' -f2)
    [[ -n $values ]] || fail "$program --help shows no --dialect values"
    for value in ${values//|/ }; do
        grep -qE "^ +${value}([ ,]|\$)" <<<"$text" || fail "$page does not describe the dialect $value"
    done

    # Every exit status the help names ("Exit status: 0 done, 1 ..."), as a tag in EXIT STATUS.
    local statuses section status
    statuses=$(sed -n '/^Exit status:/,$p' <<<"$help" | grep -oE '(^|[ ,:])[0-9]+ ' | tr -dc '0-9\n ' | xargs)
    [[ -n $statuses ]] || fail "$program --help names no exit status"
    section=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$text")
    for status in $statuses; do
        grep -qE "^ +${status}( |\$)" <<<"$section" || fail "$page does not describe the exit status $status"
    done
}

check_desktop() {
    need desktop-file-validate desktop-file-utils
    local out
    out=$(desktop-file-validate "$1" 2>&1) || fail "desktop-file-validate rejects $1"
    [[ -z $out ]] || fail "desktop-file-validate on $1:"$'\n'"$out"
}

check_metainfo() {
    need appstreamcli appstream
    local out
    if ! out=$(appstreamcli validate --no-net "$1" 2>&1); then
        fail "appstreamcli rejects $1:"$'\n'"$out"
    elif grep -qE '^[EW]: ' <<<"$out"; then
        fail "appstreamcli validate warns about $1:"$'\n'"$out"
    fi
}

check_install() {
    local build=$1 id=$2 window=$3
    dest=$(mktemp -d "${TMPDIR:-/tmp}/skyledger-install.XXXXXX")  # global: the EXIT trap removes it
    trap 'rm -rf "$dest"' EXIT
    if ! DESTDIR="$dest" cmake --install "$build" --prefix /usr >"$dest.log" 2>&1; then
        cat "$dest.log" >&2
        rm -f "$dest.log"
        fail "cmake --install failed"
        return
    fi
    rm -f "$dest.log"
    local root=$dest/usr share=$dest/usr/share

    local expected=(bin/skyledger2sql-cli share/man/man1/skyledger2sql-cli.1.gz)
    local windowfiles=(bin/skyledger2sql share/man/man1/skyledger2sql.1.gz
        "share/applications/$id.desktop" "share/icons/hicolor/scalable/apps/$id.svg"
        "share/metainfo/$id.metainfo.xml")
    local file
    if [[ $window == window ]]; then
        expected+=("${windowfiles[@]}")
    else
        for file in "${windowfiles[@]}"; do
            [[ ! -e $root/$file ]] || fail "a build without the window installs /usr/$file"
        done
    fi
    for file in "${expected[@]}"; do
        [[ -f $root/$file ]] || fail "/usr/$file is not installed"
    done

    # Every installed program runs and has its manual page.
    local program name
    for program in "$root"/bin/*; do
        name=${program##*/}
        [[ -x $program ]] || fail "/usr/bin/$name is not executable"
        [[ -f $share/man/man1/$name.1.gz ]] || fail "/usr/bin/$name has no manual page"
    done
    for file in "$share"/man/man1/*.gz; do
        [[ -e $file ]] || continue
        gzip -t "$file" || fail "${file#"$dest"} is not a valid gzip file"
    done
    "$root/bin/skyledger2sql-cli" --version >/dev/null || fail "the installed skyledger2sql-cli does not run"

    [[ $window == window ]] || return 0
    local desktop=$share/applications/$id.desktop metainfo=$share/metainfo/$id.metainfo.xml
    [[ -f $desktop && -f $metainfo ]] || return 0

    # The desktop entry starts an installed program and names the installed icon.
    local key value
    for key in Exec TryExec; do
        value=$(sed -n "s/^$key=//p" "$desktop" | head -1)
        value=${value%% *}
        [[ -n $value && -x $root/bin/$value ]] || fail "$key=$value of the desktop entry is no installed program"
    done
    value=$(sed -n 's/^Icon=//p' "$desktop")
    compgen -G "$share/icons/hicolor/*/apps/$value.*" >/dev/null ||
        fail "Icon=$value of the desktop entry names no installed icon"
    grep -q '<svg' "$share/icons/hicolor/scalable/apps/$id.svg" || fail "the icon is no SVG image"

    # The metainfo's id, its launchable desktop entry and the programs it provides.
    grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
    value=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
    [[ -f $share/applications/$value ]] || fail "the metainfo launches $value, which is not installed"
    while read -r value; do
        [[ -x $root/bin/$value ]] || fail "the metainfo provides the program $value, which is not installed"
    done < <(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo")
}

case ${1:-} in
    manpage) shift; check_manpage "$@" ;;
    desktop) check_desktop "$2" ;;
    metainfo) check_metainfo "$2" ;;
    install) shift; check_install "$@" ;;
    *)
        echo "usage: check.sh manpage PAGE [PROGRAM] | desktop FILE | metainfo FILE | install BUILD_DIR ID window|nowindow" >&2
        exit 2
        ;;
esac
if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "passed"
