#!/usr/bin/env bash
# clang-tidy with the repository's .clang-tidy over every source file of
# src/, as the build compiles it (BUILD_DIR/compile_commands.json). Prints
# each finding and fails when there is one.
#
#   check_tidy.sh REPO_DIR BUILD_DIR [JOBS]
set -euo pipefail
repo=${1:?usage: check_tidy.sh REPO_DIR BUILD_DIR [JOBS]}
build=${2:?usage: check_tidy.sh REPO_DIR BUILD_DIR [JOBS]}
jobs=${3:-$(nproc)}
# clang-tidy 14, Debian 12's default, cannot parse std::source_location.
tidy=${CLANG_TIDY:-clang-tidy-16}
if ! command -v "$tidy" > /dev/null; then
  echo "$tidy is not installed (Debian package clang-tidy-16): ./check installs what the tests need"
  exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "$build/compile_commands.json is missing: configure the build first"
  exit 1
fi

cd "$repo"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Each file on its own, several at a time, into a log of its own.
find src -name '*.cpp' -print0 | sort -z |
  xargs -0 -n 1 -P "$jobs" sh -c '"$0" -p "$1" --quiet "$3" > "$2/$(echo "$3" | tr / _).log" 2>&1 || true' \
    "$tidy" "$build" "$out"
log="$out/all"
cat "$out"/*.log > "$log"
# Findings in a header are reported once for every file that includes it.
findings=$(grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' "$log" | sort -u || true)
if [ -n "$findings" ]; then
  echo "$findings"
  echo "clang-tidy: $(wc -l <<< "$findings") findings (each with its context: run $tidy -p $build FILE)"
  exit 1
fi
echo "clang-tidy: no findings in $(find src -name '*.cpp' | wc -l) files"
