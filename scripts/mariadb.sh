#!/usr/bin/env bash
# A private MariaDB server for the tests: its own data folder under a temporary folder, its own
# socket and a port on 127.0.0.1 only. User root, no password.
#
#   eval "$(scripts/mariadb.sh start)"   start it; prints the export lines below
#   scripts/mariadb.sh stop [FOLDER]     stop it and remove its folder
#                                        (default: $SKYLEDGER_MARIADB_DIR)
#   scripts/mariadb.sh run COMMAND...    start it, run COMMAND with the variables set, stop it;
#                                        exits with COMMAND's status
#
# Variables set by start and run:
#   SKYLEDGER_MARIADB_DIR     the server's temporary folder
#   SKYLEDGER_MARIADB_SOCKET  its Unix socket
#   SKYLEDGER_MARIADB_HOST    127.0.0.1
#   SKYLEDGER_MARIADB_PORT    its TCP port (set SKYLEDGER_MARIADB_PORT beforehand to choose it)
#   SKYLEDGER_MARIADB_USER    root
#
# SKYLEDGER_MARIADB_OPTIONS, when set, adds server options (the benchmark gives a larger buffer pool).
set -euo pipefail

say() { echo "mariadb.sh: $*" >&2; }
fail() { say "$*"; exit 1; }

find_program() {
    local name
    for name in "$@"; do
        if command -v "$name" >/dev/null 2>&1; then
            command -v "$name"
            return 0
        fi
        if [[ -x /usr/sbin/$name ]]; then
            echo "/usr/sbin/$name"
            return 0
        fi
    done
    return 1
}

port_in_use() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

choose_port() {
    local port tries
    for ((tries = 0; tries < 50; tries++)); do
        port=$((20000 + (RANDOM * 32768 + RANDOM + $$) % 30000))
        if ! port_in_use "$port"; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

server_pid() {
    local pidfile=$1/mariadbd.pid
    [[ -s $pidfile ]] && cat "$pidfile"
}

start() {
    local server install admin dir port pid
    server=$(find_program mariadbd mysqld) ||
        fail "no MariaDB server found; install it with: apt-get install mariadb-server mariadb-client"
    install=$(find_program mariadb-install-db mysql_install_db) ||
        fail "mariadb-install-db not found; install it with: apt-get install mariadb-server"
    admin=$(find_program mariadb-admin mysqladmin) ||
        fail "mariadb-admin not found; install it with: apt-get install mariadb-client"

    dir=$(mktemp -d "${TMPDIR:-/tmp}/skyledger-mariadb.XXXXXX")
    touch "$dir/.skyledger-mariadb"
    port=${SKYLEDGER_MARIADB_PORT:-}
    if [[ -z $port ]]; then
        port=$(choose_port) || fail "no free TCP port found on 127.0.0.1"
    elif port_in_use "$port"; then
        fail "port $port on 127.0.0.1 is already in use"
    fi

    if ! "$install" --no-defaults --user=root --datadir="$dir/data" \
        --auth-root-authentication-method=normal --skip-test-db \
        >"$dir/install.log" 2>&1; then
        cat "$dir/install.log" >&2
        rm -rf "$dir"
        fail "could not create the data folder"
    fi

    # setsid and closed standard streams: the server must not hold the caller's pipe open,
    # or "$(mariadb.sh start)" would never return.
    setsid "$server" --no-defaults --user=root --datadir="$dir/data" \
        --socket="$dir/mysqld.sock" --port="$port" --bind-address=127.0.0.1 \
        --pid-file="$dir/mariadbd.pid" --log-error="$dir/error.log" \
        --skip-name-resolve --innodb-buffer-pool-size=64M --innodb-log-file-size=16M \
        ${SKYLEDGER_MARIADB_OPTIONS:-} </dev/null >"$dir/server.out" 2>&1 &

    local waited
    for ((waited = 0; waited < 600; waited++)); do
        if "$admin" --no-defaults --socket="$dir/mysqld.sock" --user=root ping >/dev/null 2>&1; then
            pid=$(server_pid "$dir") || pid="?"
            say "server $pid ready in $dir (socket $dir/mysqld.sock, port $port)"
            cat <<EOF
export SKYLEDGER_MARIADB_DIR='$dir'
export SKYLEDGER_MARIADB_SOCKET='$dir/mysqld.sock'
export SKYLEDGER_MARIADB_HOST=127.0.0.1
export SKYLEDGER_MARIADB_PORT=$port
export SKYLEDGER_MARIADB_USER=root
EOF
            return 0
        fi
        if ! kill -0 $! 2>/dev/null; then
            tail -n 30 "$dir/error.log" >&2 || true
            rm -rf "$dir"
            fail "the server stopped while starting"
        fi
        sleep 0.1
    done
    tail -n 30 "$dir/error.log" >&2 || true
    stop "$dir"
    fail "the server did not answer within 60 seconds"
}

stop() {
    local dir=${1:-${SKYLEDGER_MARIADB_DIR:-}} admin pid waited
    [[ -n $dir ]] || fail "stop: no folder given and SKYLEDGER_MARIADB_DIR is not set"
    [[ -e $dir/.skyledger-mariadb ]] || fail "stop: $dir is not a folder made by this script"
    pid=$(server_pid "$dir") || pid=""
    if admin=$(find_program mariadb-admin mysqladmin); then
        "$admin" --no-defaults --socket="$dir/mysqld.sock" --user=root shutdown >/dev/null 2>&1 || true
    fi
    if [[ -n $pid ]]; then
        for ((waited = 0; waited < 300; waited++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            say "server $pid did not stop; killing it"
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    rm -rf "$dir"
    say "server stopped, $dir removed"
}

run() {
    [[ $# -gt 0 ]] || fail "run: no command given"
    local exports status
    exports=$(start)
    eval "$exports"
    trap 'stop "$SKYLEDGER_MARIADB_DIR"' EXIT
    status=0
    "$@" || status=$?
    return "$status"
}

case ${1:-} in
    start) start ;;
    stop) shift; stop "$@" ;;
    run) shift; run "$@" ;;
    *)
        echo "usage: $0 start | stop [FOLDER] | run COMMAND..." >&2
        exit 2
        ;;
esac
