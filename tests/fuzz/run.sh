#!/bin/sh
# Runs every fuzz target for a while.
#
#   tests/fuzz/run.sh [SECONDS] [TARGET...]
#
# With clang and libFuzzer at hand the targets are built in build-fuzz
# (coverage-guided, with the address and undefined-behaviour sanitizers);
# each starts from its corpus tests/fuzz/seeds/<name>/ and its dictionary
# tests/fuzz/dict/<name>.dict. What it learns goes to build-fuzz/corpus/<name>/
# (`make fuzz-merge` folds that into the kept corpus, minimised). Without clang
# the sanitizer build's targets run under our own driver instead.
#
# A crash, a sanitizer report, a leak or an input that runs too long fails the
# run; the input is kept as fuzz-crashes/<name>-*. Copy it into the target's
# seeds/ folder once the fault is fixed: it then replays in every `make test`.
set -eu
cd "$(dirname "$0")/../.."
seconds=${1:-${FUZZ_SECONDS:-60}}
[ $# -gt 0 ] && shift
wanted="$*"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
crashes=$PWD/fuzz-crashes
mkdir -p "$crashes"

have_libfuzzer() {
  command -v clang++ >/dev/null 2>&1 || return 1
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$crashes/.probe.cpp"
  clang++ -fsanitize=fuzzer "$crashes/.probe.cpp" -o "$crashes/.probe" 2>/dev/null
  status=$?
  rm -f "$crashes/.probe.cpp" "$crashes/.probe"
  return $status
}

selected() {
  [ -z "$wanted" ] && return 0
  for w in $wanted; do [ "$w" = "$1" ] && return 0; done
  return 1
}

failed=""
if have_libfuzzer; then
  build=build-fuzz
  [ -f "$build/CMakeCache.txt" ] ||
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSV_FUZZ=ON \
      -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  for f in "$build"/fuzz/*_fuzz; do
    name=$(basename "$f" _fuzz)
    selected "$name" || continue
    learned="$build/corpus/$name"
    mkdir -p "$learned" "tests/fuzz/seeds/$name"
    dict=""
    [ -f "tests/fuzz/dict/$name.dict" ] && dict="-dict=tests/fuzz/dict/$name.dict"
    echo "== $name: $seconds s, coverage-guided"
    if ! "$f" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$crashes/$name-" $dict "$learned" "tests/fuzz/seeds/$name" \
        >"$build/$name.out" 2>&1; then
      tail -n 40 "$build/$name.out"
      failed="$failed $name"
    else
      grep -E '^stat::(number_of_executed_units|new_units_added)|cov:' "$build/$name.out" | tail -n 3
    fi
  done
else
  build=build-sanitize
  echo "(clang with libFuzzer not found: the targets run under our own driver)"
  [ -f "$build/CMakeCache.txt" ] ||
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DSV_SANITIZE=ON >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  for f in "$build"/fuzz/*_fuzz; do
    name=$(basename "$f" _fuzz)
    selected "$name" || continue
    if ! (cd "$crashes" && "$OLDPWD/$f" -seconds="$seconds" "$OLDPWD/tests/fuzz/seeds/$name"); then
      failed="$failed $name"
    fi
  done
fi
if [ -n "$failed" ]; then
  echo "fuzzing found faults in:$failed (inputs in $crashes)"
  exit 1
fi
rmdir "$crashes" 2>/dev/null || true
echo "fuzzing: no faults"
