#!/usr/bin/env bash
# The README's table of where each routine is agrees with the code: every
# routine a row names is defined or registered (named to a call frame) in the
# row's file, and every name given to a call frame in the code stands in the
# row of the file that registers it. Prints each disagreement and fails when
# there is one.
#
#   check_routine_table.sh REPO_DIR
set -euo pipefail
repo=${1:?usage: check_routine_table.sh REPO_DIR}
cd "$repo"

# "file name" pairs from the table's rows: | `A`, `B` | `src/x.cpp` |
table=$(awk '/^Where each routine is:/ { on = 1; next } on && /^\|/ { print; seen = 1; next } seen { exit }' README.md |
        awk -F'|' 'NF >= 4 && $3 ~ /`src\// {
          file = $3; gsub(/[ `]/, "", file)
          n = split($2, parts, "`")
          for (i = 2; i <= n; i += 2) print file, parts[i]
        }')
if [ -z "$table" ]; then
  echo "README.md: no table of routines found after \"Where each routine is:\""
  exit 1
fi

bad=0
while read -r file name; do
  if [ ! -f "$file" ]; then
    echo "README.md names $file, which does not exist"
    bad=1
  elif ! grep -qE "(\\b$name\\(|\"$name\")" "$file"; then
    echo "README.md puts $name in $file, which neither defines nor registers it"
    bad=1
  fi
done <<< "$table"

# Names given to call frames: every capitalised text on a line that makes
# one (a name chosen between two is given on that line too).
while IFS=: read -r file _ line; do
  for name in $(grep -oE '"[A-Z][A-Z0-9_]+"' <<< "$line" | tr -d '"'); do
    if ! grep -qx "$file $name" <<< "$table"; then
      echo "$file registers $name, which README.md's table does not put there"
      bad=1
    fi
  done
done < <(grep -rn --include='*.cpp' 'rt::Frame [a-z_]*(' src)
exit $bad
