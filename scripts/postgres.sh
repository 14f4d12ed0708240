#!/usr/bin/env bash
# A private PostgreSQL 15 server for the tests: its own data folder and Unix socket under a
# temporary folder, no TCP port. User postgres without a password (trust), except the role
# skyledger_secret, which must give its password (scram-sha-256), for the tests of wrong passwords.
# PostgreSQL refuses to run as root: as root, the server runs as the postgres system user, which
# owns the folder.
#
#   eval "$(scripts/postgres.sh start)"   start it; prints the export lines below
#   scripts/postgres.sh stop [FOLDER]     stop it and remove its folder
#                                         (default: $SKYLEDGER_POSTGRES_DIR)
#   scripts/postgres.sh run COMMAND...    start it, run COMMAND with the variables set, stop it;
#                                         exits with COMMAND's status
#
# Variables set by start and run:
#   SKYLEDGER_POSTGRES_DIR     the server's temporary folder
#   SKYLEDGER_POSTGRES_SOCKET  the folder of its Unix socket
#   SKYLEDGER_POSTGRES_PORT    the port number in the socket's name
#   SKYLEDGER_POSTGRES_URL     postgresql:///skyledger?host=...&port=...&user=postgres (the
#                              database skyledger exists and is empty)
#   SKYLEDGER_POSTGRES_BIN     the folder of initdb, postgres and pg_ctl
set -euo pipefail

say() { echo "postgres.sh: $*" >&2; }
fail() { say "$*"; exit 1; }

find_bindir() {
    local dir
    if command -v pg_config >/dev/null 2>&1; then
        dir=$(pg_config --bindir)
        [[ -x $dir/initdb ]] && { echo "$dir"; return 0; }
    fi
    for dir in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
        [[ -x $dir/initdb ]] && { echo "$dir"; return 0; }
    done
    return 1
}

# Runs a command as the server's user: postgres when we are root, ourselves otherwise.
as_owner() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

start() {
    local bin dir port
    bin=$(find_bindir) || fail "no PostgreSQL server found; install it with: apt-get install postgresql-15"
    if [[ $(id -u) -eq 0 ]] && ! id postgres >/dev/null 2>&1; then
        fail "the postgres system user is missing (it comes with the postgresql-15 package)"
    fi
    dir=$(mktemp -d "${TMPDIR:-/tmp}/skyledger-postgres.XXXXXX")
    touch "$dir/.skyledger-postgres"
    chmod 755 "$dir"
    mkdir "$dir/data" "$dir/socket"
    if [[ $(id -u) -eq 0 ]]; then
        chown postgres: "$dir/data" "$dir/socket"
    fi
    # Sockets are named after the port; a random one keeps parallel servers apart.
    port=${SKYLEDGER_POSTGRES_PORT:-$((20000 + (RANDOM * 32768 + RANDOM + $$) % 30000))}

    if ! as_owner "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 \
        >"$dir/initdb.log" 2>&1; then
        cat "$dir/initdb.log" >&2
        rm -rf "$dir"
        fail "could not create the data folder"
    fi
    # The first matching line wins: one role must give its password.
    as_owner sh -c "printf '%s\n' 'local all skyledger_secret scram-sha-256' 'local all all trust' >'$dir/data/pg_hba.conf'"

    # setsid and closed standard streams: the server must not hold the caller's pipe open.
    as_owner setsid "$bin/postgres" -D "$dir/data" -k "$dir/socket" -p "$port" -c listen_addresses='' \
        -c fsync=off -c full_page_writes=off -c synchronous_commit=off \
        </dev/null >"$dir/server.log" 2>&1 &

    local waited
    for ((waited = 0; waited < 600; waited++)); do
        if as_owner "$bin/psql" -X -q -h "$dir/socket" -p "$port" -U postgres -d postgres \
            -c 'CREATE DATABASE skyledger' >/dev/null 2>&1; then
            say "server ready in $dir (socket folder $dir/socket, port $port)"
            cat <<EOF2
export SKYLEDGER_POSTGRES_DIR='$dir'
export SKYLEDGER_POSTGRES_SOCKET='$dir/socket'
export SKYLEDGER_POSTGRES_PORT=$port
export SKYLEDGER_POSTGRES_URL='postgresql:///skyledger?host=$dir/socket&port=$port&user=postgres'
export SKYLEDGER_POSTGRES_BIN='$bin'
EOF2
            return 0
        fi
        if ! kill -0 $! 2>/dev/null; then
            tail -n 30 "$dir/server.log" >&2 || true
            rm -rf "$dir"
            fail "the server stopped while starting"
        fi
        sleep 0.1
    done
    tail -n 30 "$dir/server.log" >&2 || true
    stop "$dir"
    fail "the server did not answer within 60 seconds"
}

stop() {
    local dir=${1:-${SKYLEDGER_POSTGRES_DIR:-}} bin
    [[ -n $dir ]] || fail "stop: no folder given and SKYLEDGER_POSTGRES_DIR is not set"
    [[ -e $dir/.skyledger-postgres ]] || fail "stop: $dir is not a folder made by this script"
    if bin=$(find_bindir) && [[ -f $dir/data/postmaster.pid ]]; then
        as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null 2>&1 || {
            say "the server did not stop; killing it"
            kill -KILL "$(head -n 1 "$dir/data/postmaster.pid")" 2>/dev/null || true
        }
    fi
    rm -rf "$dir"
    say "server stopped, $dir removed"
}

run() {
    [[ $# -gt 0 ]] || fail "run: no command given"
    local exports status
    exports=$(start)
    eval "$exports"
    trap 'stop "$SKYLEDGER_POSTGRES_DIR"' EXIT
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
