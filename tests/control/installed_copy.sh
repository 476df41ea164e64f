#!/bin/sh
# Installs the build into a scratch prefix and uses the installed copy from
# a directory of its own: sv finds its pool file and base beside itself and
# ships a glyph through the plain package, the converters take the glyph file
# on to PXL and PK, every program answers --version, and each has a manual
# page. Usage: installed_copy.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; exit 1; }
mkdir "$scratch/work"
cd "$scratch/work"
fail() { echo "FAIL: $*"; exit 1; }

for prog in sv gfrast bitpak rastxt txtras proofsheet svpm svpmsend svwatch; do
  [ -x "$build/bin/$prog" ] || continue
  [ -x "$prefix/bin/$prog" ] || fail "$prog is not installed"
  line=$("$prefix/bin/$prog" --version) || fail "$prog --version exits with $?"
  case $line in
    "$prog (SCRIVELLE) "*) ;;
    *) fail "$prog --version says: $line" ;;
  esac
  [ -s "$prefix/share/man/man1/$prog.1" ] || fail "no manual page for $prog"
done
for page in "$prefix"/share/man/*/*; do
  name=$(basename "$page")
  [ -x "$prefix/bin/${name%.*}" ] || fail "the manual page $page is of no installed program"
done
# The display client and its driver answer --help on standard output too.
for prog in svpm svpmsend; do
  [ -x "$prefix/bin/$prog" ] || continue
  "$prefix/bin/$prog" --help 2>/dev/null | grep -q "^Usage: $prog" || fail "$prog --help"
done
[ -s "$prefix/share/doc/scrivelle/README.md" ] || fail "README.md is not installed"
[ -s "$prefix/share/doc/scrivelle/package.md" ] || fail "docs/package.md is not installed"

cat >dot.sv <<'PROGRAM'
startfont(10);
usepen(roundpen(90));
newglyph("I", 240, 700, 0);
sweep(at(120, 45) straight at(120, 655));
shipglyph;
finish
PROGRAM
SOURCE_DATE_EPOCH=0 "$prefix/bin/sv" -b '\printmode 300; include dot' </dev/null >sv.out 2>&1 ||
  { cat sv.out dot.log; fail "the installed sv exits with $?"; }
[ -s dot.300gf ] && [ -s dot.tfm ] || { cat sv.out; fail "no glyph or metric file"; }
"$prefix/bin/gfrast" dot.300gf >gfrast.out || { cat gfrast.out; fail "gfrast exits with $?"; }
"$prefix/bin/bitpak" dot >bitpak.out || { cat bitpak.out; fail "bitpak exits with $?"; }
[ -s dot.pk ] || fail "no PK file"
echo "installed into $prefix and ran from $scratch/work"
