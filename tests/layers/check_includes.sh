#!/usr/bin/env bash
# The system's layers include only downward: runtime, then base, then data,
# then the subsystems (entry, users, export, reports, help: none includes a
# sibling), then the application. Prints every include that runs the wrong
# way and fails when there is one.
set -euo pipefail
src=${1:?usage: check_includes.sh SRC_DIR}

rank() {
  case $1 in
    runtime) echo 0 ;;
    base) echo 1 ;;
    data) echo 2 ;;
    entry | users | export | reports | help) echo 3 ;;
    app) echo 4 ;;
    *) echo -1 ;;
  esac
}

bad=0
while IFS= read -r file; do
  rel=${file#"$src"/}
  layer=${rel%%/*}
  own=$(rank "$layer")
  [ "$own" -ge 0 ] || continue
  while IFS= read -r target; do
    to=${target%%/*}
    theirs=$(rank "$to")
    [ "$theirs" -ge 0 ] || continue
    if [ "$to" != "$layer" ] && [ "$theirs" -ge "$own" ]; then
      echo "$rel includes $target: $layer may not use $to"
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -name '*.h' -o -name '*.cpp')
exit $bad
