#!/usr/bin/env bash
# Installs what is missing, builds the command line and converts the bundled sample launch log:
# out/skyledger.sql (MySQL script), out/skyledger.sqlite (ready SQLite database) and
# out/errors.txt (the lines whose date does not convert).
# Needs only the cli set of packages: it builds the command line alone, without the window, the
# tests and the benchmark, in build-sample/ (or the folder given as $BUILD_DIR), so that build/
# stays configured with them for scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh cli
export BUILD_DIR=${BUILD_DIR:-build-sample}
CMAKE_ARGS="-DSKYLEDGER_WINDOW=OFF -DSKYLEDGER_TESTS=OFF -DSKYLEDGER_BENCH=OFF ${CMAKE_ARGS:-}" \
  scripts/build.sh --target skyledger2sql-cli
mkdir -p out
rm -f out/errors.txt
"$BUILD_DIR"/cli/skyledger2sql-cli --dialect mysql --output out/skyledger.sql \
  --sqlite-db out/skyledger.sqlite --errors out/errors.txt samples/skyledger.txt
echo "Wrote out/skyledger.sql (MySQL script, $(wc -l < out/skyledger.sql) lines)"
echo "Wrote out/skyledger.sqlite: $(sqlite3 out/skyledger.sqlite 'SELECT count(*) FROM rocket') launches," \
     "$(sqlite3 out/skyledger.sqlite 'SELECT count(*) FROM payloads') payloads"
if [ -f out/errors.txt ]; then
  echo "Wrote out/errors.txt: $(wc -l < out/errors.txt) line(s) whose date does not convert"
fi
