#!/bin/sh
# The main job of `make run`: sv makes a base from nothing in a fresh
# directory, as far as the interpreter reaches today.
set -e
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "== sv -i, run in $work"
status=0
cp "$here/hello.sv" .
printf "\n" | "$bin/sv" -i hello || status=$?
echo "== transcript hello.log:"
cat hello.log
echo "== exit code $status"
