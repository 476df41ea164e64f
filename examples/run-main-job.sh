#!/bin/sh
# The main job of `make run`: first sv makes a base from nothing in a fresh
# directory and runs the first example, which solves equations, calls a
# macro in a loop and prints its results; then it makes the demo font, the
# digits and capitals of examples/demo.sv, at 600 dots per inch with the
# installed base, and says where the glyph and metric files are; then the
# same font as outlines (OpenType and TrueType when fontmake is there).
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

# The demo font made in directory $1 with the first line $2.
demo_job() {
  mkdir -p "$1"
  cd "$1"
  cp "$here/demo.sv" .
  printf "== sv '%s', run in %s\n" "$2" "$1"
  "$bin/sv" "$2" </dev/null || status=$?
  echo "== exit code $status"
  [ "$status" -eq 0 ] || exit "$status"
}

# The font is kept: it goes to the build's demo/ directory.
font=$(cd "$bin/.." && pwd)/demo
demo_job "$font" '\printmode 600; include demo'
echo "The demo font is in $font:"
echo "  demo.600gf  the glyphs (GF), demo.tfm  the metrics (TFM), demo.log  the transcript"

# The same program as an outline font, in demo/outline/: sv in plain's
# outline mode writes demo.ufo, and fontmake, when it is installed,
# compiles it into demo.otf and demo.ttf. Without fontmake the fonts are
# skipped, and the run still succeeds.
outline=$font/outline
demo_job "$outline" '\outlinemode; include demo'
if command -v fontmake >/dev/null 2>&1; then
  echo "== tools/outline-fonts demo.ufo"
  "$here/../tools/outline-fonts" demo.ufo || exit $?
  echo "The outline font is in $outline:"
  echo "  demo.otf  OpenType, demo.ttf  TrueType, demo.ufo  their source"
else
  echo "fontmake is not installed, so demo.otf and demo.ttf are skipped"
  echo "(Debian: apt-get install fontmake); the outline font's source is $outline/demo.ufo"
fi
