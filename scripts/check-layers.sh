#!/usr/bin/env bash
# Checks that includes run only downward through the layers: a folder may include from the
# folders below it, never from one above or beside it, and the core takes nothing but the
# standard library. Prints every include that breaks the rule; exit status 1 when there is one.
#
#   common/ net/  <  import/  <  sql/  <  db/ about/  <  app/ cli/
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

declare -A allowed=(
  [common]="common"
  [net]="common net"
  [import]="common import"
  [sql]="common import sql"
  [db]="common import sql db"
  [about]="common net about"
  [app]="common net import sql db about app"
  [cli]="common net import sql db cli"
)
# Folders whose code uses the standard library only.
standardonly="common import sql"

status=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r file; do
    while IFS= read -r line; do
      target=$(sed -E 's/^#include "([^"]*)".*/\1/' <<<"$line")
      [[ $target == */* ]] || continue  # a file of the same folder
      top=${target%%/*}
      if [[ " ${allowed[$folder]} " != *" $top "* ]]; then
        echo "$file: includes $target, from a layer it may not use"
        status=1
      fi
    done < <(grep -E '^#include "' "$file" || true)
    if [[ " $standardonly " == *" $folder "* ]] && grep -qE '^#include <(Q|sqlite3|libpq|mysql)' "$file"; then
      echo "$file: $(grep -E '^#include <(Q|sqlite3|libpq|mysql)' "$file" | head -1), but $folder/ uses the standard library only"
      status=1
    fi
  done < <(find "$folder" -name '*.h' -o -name '*.cpp')
done
[ $status -eq 0 ] && echo "every include runs downward"
exit $status
