#!/usr/bin/env bash
# The code keeps the repository's .clang-format: names every source file
# under src/, tests/ and tools/ that the formatter would change, with the
# first lines it would change, and fails when there is one.
#
#   check_format.sh REPO_DIR [CLANG_FORMAT]
set -euo pipefail
repo=${1:?usage: check_format.sh REPO_DIR [CLANG_FORMAT]}
format=${2:-clang-format}
cd "$repo"
if ! command -v "$format" > /dev/null; then
  echo "$format is not installed (Debian package clang-format): ./check installs what the tests need"
  exit 1
fi

bad=0
while IFS= read -r -d '' file; do
  if ! "$format" --dry-run --Werror "$file" > /dev/null 2>&1; then
    echo "$file differs from its formatting (clang-format -i $file):"
    "$format" "$file" | diff "$file" - | head -n 8 | sed 's/^/    /'
    bad=1
  fi
done < <(find src tests tools \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
exit $bad
