#!/bin/sh
# The main job of `make run`: first sv makes a base from nothing in a fresh
# directory and runs the first example, which solves equations, calls a
# macro in a loop and prints its results; then it makes the demo font, the
# digits and capitals of examples/demo.sv, at 600 dots per inch with the
# installed base, and says where the glyph and metric files are.
set -e
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# What sv prints on the terminal is the transcript; the scratch directory
# and hello.log go when the job ends.
echo "== sv -i hello, run in a scratch directory"
status=0
cp "$here/hello.sv" .
"$bin/sv" -i hello </dev/null || status=$?
echo "== exit code $status"
[ "$status" -eq 0 ] || exit "$status"

# The font is kept: it goes to the build's demo/ directory.
font=$(cd "$bin/.." && pwd)/demo
mkdir -p "$font"
cd "$font"
cp "$here/demo.sv" .
echo "== sv '\\printmode 600; include demo', run in $font"
"$bin/sv" '\printmode 600; include demo' </dev/null || status=$?
echo "== exit code $status"
[ "$status" -eq 0 ] || exit "$status"
echo "The demo font is in $font:"
echo "  demo.600gf  the glyphs (GF), demo.tfm  the metrics (TFM), demo.log  the transcript"
