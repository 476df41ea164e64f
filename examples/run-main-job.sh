#!/bin/sh
# The main job of `make run`: sv makes a base from nothing in a fresh
# directory and runs the first example, which solves equations, calls a
# macro in a loop and prints its results.
set -e
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "== sv -i hello, run in $work"
status=0
cp "$here/hello.sv" .
"$bin/sv" -i hello </dev/null || status=$?
echo "== transcript hello.log:"
cat hello.log
echo "== exit code $status"
exit $status
