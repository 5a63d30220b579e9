#!/usr/bin/env bash
# Builds the table engine's fuzz targets with clang's libFuzzer (address and
# undefined-behaviour checks on) and runs each for a short while over a
# corpus seeded with real tables and indexes: the file readers, and the work
# areas walking a table with its index; each also saves and deletes through
# what it read. An input that runs longer than the time-out is a finding, as
# a crash is (libFuzzer then ends with its time-out exit code).
#
#   tests/fuzz/run_fuzz.sh [WORK_DIR] [SECONDS_PER_TARGET]
#
# Exits non-zero when a target does not build, a run finds a crash, or
# clang or its fuzzer runtime is not installed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="${1:-$root/build/fuzz}"
seconds="${2:-10}"
cxx="${CLANGXX:-clang++}"
mkdir -p "$work"

# clang and its fuzzer runtime come in Debian's clang and libclang-rt-14-dev
# (./check installs both).
missing="is not installed (Debian packages clang and libclang-rt-14-dev): ./check installs what the tests need"
if ! command -v "$cxx" > /dev/null; then
  echo "$cxx $missing"
  exit 1
fi
probe="$work/probe.cpp"
printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' > "$probe"
if ! "$cxx" -fsanitize=fuzzer "$probe" -o "$work/probe" 2> "$work/probe.log"; then
  echo "clang's libFuzzer $missing"
  cat "$work/probe.log"
  exit 1
fi

# The engine reaches its state (the file faults, the drive's root) through
# the platform's one owner, which holds the screen and the printer too:
# their sources come along.
sources=("$root"/src/runtime/table/*.cpp
         "$root"/src/runtime/system/errors.cpp
         "$root"/src/runtime/system/fs.cpp
         "$root"/src/runtime/system/clock.cpp
         "$root"/src/runtime/system/busy.cpp
         "$root"/src/runtime/platform.cpp
         "$root"/src/runtime/console/console.cpp
         "$root"/src/runtime/console/color.cpp
         "$root"/src/runtime/printer/printer.cpp
         "$root"/src/runtime/text/*.cpp)
flags=(-std=c++20 -O1 -g -I"$root/src" -Wall -Wextra -fsanitize=address,undefined -fno-sanitize-recover=undefined)

# The engine once, instrumented for the fuzzer, compiled in parallel; an
# object is rebuilt when its source or any engine header is newer.
mkdir -p "$work/obj"
objects=()
pids=()
for src in "${sources[@]}"; do
  obj="$work/obj/$(basename "$(dirname "$src")")_$(basename "${src%.cpp}").o"
  objects+=("$obj")
  if [[ ! -f "$obj" || "$src" -nt "$obj" ||
        -n "$(find "$root/src/runtime" -name '*.h' -newer "$obj" | head -1)" ]]; then
    "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$obj" &
    pids+=($!)
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || { echo "fuzz build failed"; exit 1; }
done

link() {  # output, main source, extra flags
  local out="$work/$1" main="$2"; shift 2
  if [[ ! -x "$out" || "$main" -nt "$out" || -n "$(find "$work/obj" -newer "$out" -name '*.o' | head -1)" ||
        -n "$(find "$here" -name '*.h' -newer "$out" | head -1)" ]]; then
    "$cxx" "${flags[@]}" "$@" "$main" "${objects[@]}" -o "$out"
  fi
}
link seed_maker "$here/seed_maker.cpp"
link dbf_reader_fuzz "$here/dbf_reader_fuzz.cpp" -fsanitize=fuzzer
link ntx_reader_fuzz "$here/ntx_reader_fuzz.cpp" -fsanitize=fuzzer
link table_walk_fuzz "$here/table_walk_fuzz.cpp" -fsanitize=fuzzer

"$work/seed_maker" "$work/corpus/dbf" "$work/corpus/ntx" "$work/corpus/pair"

status=0
for target in dbf_reader_fuzz:dbf ntx_reader_fuzz:ntx table_walk_fuzz:pair; do
  name="${target%%:*}"
  corpus="$work/corpus/${target##*:}"
  echo "== $name: ${seconds}s"
  if ! (cd "$work" && "./$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
          -print_final_stats=1 -artifact_prefix="$work/$name-" "$corpus" > "$work/$name.log" 2>&1); then
    echo "$name FAILED; see $work/$name.log"
    tail -40 "$work/$name.log"
    status=1
  else
    grep -E "stat::number_of_executed_units|cov:" "$work/$name.log" | tail -2
  fi
done
exit $status
