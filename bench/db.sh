#!/usr/bin/env bash
# Benchmark of the direct loads: on one synthetic launch log, side by side in one run,
#   PostgreSQL  skyledger2sql-cli --db postgresql://...   against  the PostgreSQL script piped into psql
#               and against psql's \copy of the same rows as tab-separated files (bare tables in one
#               transaction, keys, indexes and the foreign key after)
#   MariaDB     skyledger2sql-cli --db mariadb://...      against  the MySQL script piped into mariadb,
#               and against LOAD DATA LOCAL INFILE of the same rows as tab-separated files
#   SQLite      skyledger2sql-cli --db sqlite:FILE        against  the sqlite3 shell's .import of the same
#               rows as tab-separated files (tables first, one transaction, indexes after)
# each against a private server that this script starts and stops (scripts/postgres.sh,
# scripts/mariadb.sh; MariaDB set up for bulk loads: a 1 GB buffer pool, a 256 MB redo log and
# 64 MB sort buffers for index builds, which serve both routes). Every route is checked for the
# same row counts.
#
#   bench/db.sh [LINES [SEED]]       default: 1000000 lines (about 160 MB), seed 1
#
# Environment: SKYLEDGER_BENCH_BUILD  build folder (default: build-bench in the source tree)
#              SKYLEDGER_BENCH_RUNS   timed runs of each direct load and of .import (default: 3;
#                                     the script routes run once, they take minutes)
# Targets: the direct load at least 10 times as fast as the script route on MariaDB, at least 3
# times on PostgreSQL; on PostgreSQL no slower than \copy, on SQLite no slower than .import.
# Reported, not enforced.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SKYLEDGER_BENCH_BUILD:-$root/build-bench}
runs=${SKYLEDGER_BENCH_RUNS:-3}
lines=${1:-1000000}
seed=${2:-1}

say() { echo "bench: $*" >&2; }

say "building (Release) in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSKYLEDGER_GUI=OFF -DSKYLEDGER_TESTS=OFF -DSKYLEDGER_SANITIZE=OFF >/dev/null
cmake --build "$build" -j2 --target skyledger-genlog skyledger2sql-cli >/dev/null
genlog=$build/bench/skyledger-genlog
cli=$build/cli/skyledger2sql-cli

work=$(mktemp -d "$build/bench-db.XXXXXX")
chmod 755 "$work"
cleanup() {
    [[ -n ${SKYLEDGER_POSTGRES_DIR:-} ]] && "$root/scripts/postgres.sh" stop "$SKYLEDGER_POSTGRES_DIR" 2>/dev/null
    [[ -n ${SKYLEDGER_MARIADB_DIR:-} ]] && "$root/scripts/mariadb.sh" stop "$SKYLEDGER_MARIADB_DIR" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

input=$work/skyledger.txt
say "generating $lines lines (seed $seed)"
"$genlog" "$lines" "$seed" >"$input"
cat "$input" >/dev/null  # every route starts with the input in the page cache

say "starting the servers"
eval "$(SKYLEDGER_MARIADB_OPTIONS="--innodb-buffer-pool-size=1G --innodb-log-file-size=256M --innodb-sort-buffer-size=64M" "$root/scripts/mariadb.sh" start)"
eval "$("$root/scripts/postgres.sh" start)"
pgurl=$SKYLEDGER_POSTGRES_URL
mariadburl="mariadb://root@localhost/Skyledger?socket=$SKYLEDGER_MARIADB_SOCKET"
mariadb=(mariadb --no-defaults --socket="$SKYLEDGER_MARIADB_SOCKET" --user=root)
# The MySQL script holds the log's bytes; its reader takes them as Latin-1, as a user must.
mariadb_script_client=("${mariadb[@]}" --default-character-set=latin1)
psql=("$SKYLEDGER_POSTGRES_BIN/psql" -X -q -v ON_ERROR_STOP=1 -d "$pgurl")

now() { date +%s%N; }
# Runs "$@" (a shell command line) and prints its wall-clock seconds.
timed() {
    local start end
    start=$(now)
    bash -o pipefail -c "$1" >/dev/null || { say "failed: $1"; exit 1; }
    end=$(now)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.2f\n", ns / 1e9 }'
}
# The best of several runs.
best() {
    local n=$1 command=$2 t best=""
    for ((i = 0; i < n; i++)); do
        t=$(timed "$command")
        say "  $t s"
        if [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    done
    echo "$best"
}
counts_pg() { "${psql[@]}" -At -c "SELECT (SELECT count(*) FROM rocket) || ' ' || (SELECT count(*) FROM payloads)"; }
counts_mariadb() { "${mariadb[@]}" -N -B Skyledger -e "SELECT (SELECT count(*) FROM rocket), (SELECT count(*) FROM payloads)" | tr '\t' ' '; }
counts_sqlite() { sqlite3 "$1" "SELECT (SELECT count(*) FROM rocket) || ' ' || (SELECT count(*) FROM payloads)"; }
q() { printf '%q' "$1"; }

common="$(q "$cli") -q --errors $(q "$work/errors.txt")"

say "PostgreSQL: the script piped into psql (once)"
pg_script=$(best 1 "$common -d postgresql -o - $(q "$input") | $(printf '%q ' "${psql[@]}")")
pg_script_rows=$(counts_pg)
say "PostgreSQL: direct load ($runs runs)"
pg_direct=$(best "$runs" "$common --db $(q "$pgurl") $(q "$input")")
pg_direct_rows=$(counts_pg)
# psql's \copy of the same rows, already cut into tab-separated files: bare tables in one
# transaction, then the keys, the indexes and the foreign key.
for table in rocket payloads; do
    "${psql[@]}" -c "\\copy $table TO $(q "$work/pg-$table.tsv")"
done
"$cli" -q --errors "$work/errors.txt" -d postgresql -o "$work/pg-head.sql" "$root/samples/skyledger.txt"
{
    echo "SET client_encoding = 'UTF8';"
    echo "BEGIN;"
    echo "DROP TABLE IF EXISTS payloads; DROP TABLE IF EXISTS rocket;"
    tr -d '\r' <"$work/pg-head.sql" | sed -n '/^CREATE TABLE/,/^);/p' |
        sed -e 's/ primary key//' -e '/foreign key/d' | perl -0pe 's/,\n\)/\n)/g'
    echo "\\copy rocket FROM '$work/pg-rocket.tsv'"
    echo "\\copy payloads FROM '$work/pg-payloads.tsv'"
    echo "ALTER TABLE rocket ADD PRIMARY KEY (Lid);"
    echo "ALTER TABLE payloads ADD PRIMARY KEY (pid);"
    tr -d '\r' <"$work/pg-head.sql" | grep '^CREATE INDEX'
    echo "ALTER TABLE payloads ADD FOREIGN KEY (lid) REFERENCES rocket (lid);"
    echo "COMMIT;"
} >"$work/pg-copy.sql"
say "PostgreSQL: psql's \\copy of the same rows ($runs runs)"
pg_copy=$(best "$runs" "$(printf '%q ' "${psql[@]}") -f $(q "$work/pg-copy.sql")")
pg_copy_rows=$(counts_pg)

say "MariaDB: the MySQL script piped into mariadb (once)"
mariadb_script=$(best 1 "$common -d mysql -o - $(q "$input") | $(printf '%q ' "${mariadb_script_client[@]}")")
mariadb_script_rows=$(counts_mariadb)
say "MariaDB: direct load ($runs runs)"
mariadb_direct=$(best "$runs" "$common --db $(q "$mariadburl") $(q "$input")")
mariadb_direct_rows=$(counts_mariadb)

# MariaDB's own bulk path of the same rows, already cut: tab-separated files (the direct load's
# tables, the flag as a number) loaded by LOAD DATA LOCAL INFILE into bare tables of a database of
# their own (primary keys only), the indexes and the foreign key after, as the direct load does.
mariadb_bulk=("${mariadb[@]}" --local-infile=1 --default-character-set=utf8mb4)
"${mariadb_bulk[@]}" -N -B Skyledger -e "SELECT Launchid, LaunchDate, LaunchTime, LaunchVehicle, Launchnumber, \
    Launchsite, Success + 0, Lid FROM rocket" >"$work/rocket.my.tsv"
"${mariadb_bulk[@]}" -N -B Skyledger -e "SELECT * FROM payloads" >"$work/payloads.my.tsv"
cat >"$work/loaddata.sql" <<EOF2
DROP DATABASE IF EXISTS Bulk;
CREATE DATABASE Bulk CHARACTER SET utf8mb4;
USE Bulk;
CREATE TABLE rocket LIKE Skyledger.rocket;
ALTER TABLE rocket DROP INDEX rockindex;
CREATE TABLE payloads LIKE Skyledger.payloads;
ALTER TABLE payloads DROP INDEX lid, DROP INDEX payloadindex, DROP INDEX alternatenameindex;
LOAD DATA LOCAL INFILE '$work/rocket.my.tsv' INTO TABLE rocket CHARACTER SET utf8mb4
    (Launchid, LaunchDate, LaunchTime, LaunchVehicle, Launchnumber, Launchsite, @s, Lid) SET Success = @s;
LOAD DATA LOCAL INFILE '$work/payloads.my.tsv' INTO TABLE payloads CHARACTER SET utf8mb4;
ALTER TABLE rocket ADD INDEX rockindex (LaunchVehicle), ALGORITHM=INPLACE;
ALTER TABLE payloads ADD INDEX lid (lid), ADD INDEX payloadindex (Payload),
    ADD INDEX alternatenameindex (Originalname), ALGORITHM=INPLACE;
SET SESSION foreign_key_checks = 0;
ALTER TABLE payloads ADD FOREIGN KEY (lid) REFERENCES rocket (Lid), ALGORITHM=INPLACE;
EOF2
say "MariaDB: LOAD DATA LOCAL INFILE of the same rows, pre-cut ($runs runs)"
mariadb_loaddata=$(best "$runs" "$(printf '%q ' "${mariadb_bulk[@]}") <$(q "$work/loaddata.sql")")
mariadb_loaddata_rows=$("${mariadb[@]}" -N -B Bulk -e "SELECT (SELECT count(*) FROM rocket), (SELECT count(*) FROM payloads)" | tr '\t' ' ')

say "SQLite: direct load ($runs runs)"
sqlite_direct=$(best "$runs" "$common --db $(q "sqlite:$work/direct.db") $(q "$input")")
sqlite_direct_rows=$(counts_sqlite "$work/direct.db")
# The same rows as tab-separated files, and the tables of the SQLite script.
for table in rocket payloads; do
    sqlite3 "$work/direct.db" ".mode ascii" ".separator \"\\t\" \"\\n\"" ".output $work/$table.tsv" \
        "SELECT * FROM $table;"
done
"$cli" -q --errors "$work/errors.txt" -d sqlite -o "$work/head.sql" "$root/samples/skyledger.txt"
tr -d '\r' <"$work/head.sql" | sed -n '/^CREATE TABLE/,/^);/p' >"$work/tables.sql"
tr -d '\r' <"$work/head.sql" | grep '^CREATE INDEX' >"$work/indexes.sql"
cat >"$work/import.sql" <<EOF2
PRAGMA journal_mode=OFF;
PRAGMA synchronous=OFF;
.read $work/tables.sql
BEGIN;
.mode ascii
.separator "\t" "\n"
.import $work/rocket.tsv rocket
.import $work/payloads.tsv payloads
COMMIT;
.read $work/indexes.sql
EOF2
say "SQLite: .import of the same rows ($runs runs)"
sqlite_import=$(best "$runs" "rm -f $(q "$work/import.db") && sqlite3 $(q "$work/import.db") <$(q "$work/import.sql")")
sqlite_import_rows=$(counts_sqlite "$work/import.db")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
cat <<EOF2

Direct loads of $lines lines ($(stat -c %s "$input") bytes; rows: rocket and payloads), best of $runs runs;
script routes once. Machine: $(nproc) cores, $(awk '/model name/ { $1 = $2 = $3 = ""; print; exit }' /proc/cpuinfo | xargs).

| server     | route                                       | seconds | rows                 |
|------------|---------------------------------------------|---------|----------------------|
| PostgreSQL | PostgreSQL script piped into psql           | $pg_script | $pg_script_rows |
| PostgreSQL | skyledger2sql-cli --db postgresql://...     | $pg_direct | $pg_direct_rows |
| PostgreSQL | psql \\copy of the rows as TSV              | $pg_copy | $pg_copy_rows |
| MariaDB    | MySQL script piped into mariadb             | $mariadb_script | $mariadb_script_rows |
| MariaDB    | skyledger2sql-cli --db mariadb://...        | $mariadb_direct | $mariadb_direct_rows |
| MariaDB    | LOAD DATA LOCAL INFILE of the rows as TSV   | $mariadb_loaddata | $mariadb_loaddata_rows |
| SQLite     | sqlite3 .import of the rows as TSV          | $sqlite_import | $sqlite_import_rows |
| SQLite     | skyledger2sql-cli --db sqlite:FILE          | $sqlite_direct | $sqlite_direct_rows |

PostgreSQL: direct load $(ratio "$pg_script" "$pg_direct")x as fast as the script route (target: at least 3x)
PostgreSQL: direct load takes $(ratio "$pg_direct" "$pg_copy") times as long as psql's \\copy (target: at most 1)
MariaDB:    direct load $(ratio "$mariadb_script" "$mariadb_direct")x as fast as the script route (target: at least 10x)
MariaDB:    direct load takes $(awk -v a="$mariadb_direct" -v b="$mariadb_loaddata" 'BEGIN { printf "%.2f", a / b }') times as long as LOAD DATA of pre-cut rows (target: at most 1)
SQLite:     direct load takes $(ratio "$sqlite_direct" "$sqlite_import") times as long as .import (target: at most 1)
EOF2
