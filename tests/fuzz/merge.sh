#!/bin/sh
# Folds what the fuzz runs learned (build-fuzz/corpus/<name>/) into the kept
# corpora (tests/fuzz/seeds/<name>/), keeping only the inputs that add
# coverage, so the corpora in the tree stay small.
#
#   tests/fuzz/merge.sh [TARGET...]     (default: every target that learned)
set -eu
cd "$(dirname "$0")/../.."
build=build-fuzz
wanted="$*"
for f in "$build"/fuzz/*_fuzz; do
  name=$(basename "$f" _fuzz)
  [ -d "$build/corpus/$name" ] || continue
  if [ -n "$wanted" ]; then
    case " $wanted " in *" $name "*) ;; *) continue ;; esac
  fi
  merged="$build/merged/$name"
  rm -rf "$merged"
  mkdir -p "$merged"
  "$f" -merge=1 -timeout=30 "$merged" "tests/fuzz/seeds/$name" "$build/corpus/$name" \
    >"$build/$name.merge.out" 2>&1
  rm -rf "tests/fuzz/seeds/$name"
  mv "$merged" "tests/fuzz/seeds/$name"
  # What is now kept starts the next session's learning afresh.
  rm -rf "$build/corpus/$name"
  echo "$name: $(ls "tests/fuzz/seeds/$name" | wc -l) inputs kept"
done
