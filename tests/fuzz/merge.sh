#!/bin/sh
# Folds what the fuzz runs learned (build-fuzz/corpus/<name>/) into the kept
# corpora (tests/fuzz/seeds/<name>/), keeping only the inputs that add
# coverage, so the corpora in the tree stay small.
set -eu
cd "$(dirname "$0")/../.."
build=build-fuzz
for f in "$build"/fuzz/*_fuzz; do
  name=$(basename "$f" _fuzz)
  [ -d "$build/corpus/$name" ] || continue
  merged="$build/merged/$name"
  rm -rf "$merged"
  mkdir -p "$merged"
  "$f" -merge=1 -timeout=30 "$merged" "tests/fuzz/seeds/$name" "$build/corpus/$name" \
    >"$build/$name.merge.out" 2>&1
  rm -rf "tests/fuzz/seeds/$name"
  mv "$merged" "tests/fuzz/seeds/$name"
  echo "$name: $(ls "tests/fuzz/seeds/$name" | wc -l) inputs kept"
done
