% plain.sv: the macro package of the default base "plain".
%
% The build reads this file in a base-making run and stores the result as
% plain.bas, which every run of sv loads unless it is told otherwise, so a
% font program can use everything below without including anything.
% docs/package.md describes each word with an example and walks through
% one letter.
%
% A font is designed in design units, a thousand to the em (the design
% size). The device (a proof mode or a printer resolution) decides how many
% pixels a unit is; `du` holds that number, so `250du` is 250 units in
% pixels, and `snap` rounds a pixel value to the grid.
%
% Nothing here prints anything: reading the package is silent.

bracketpair ( );

% ------------------------------------------------------------ numbers

macro snap(value x) = rounddown(x + .5) endmacro;
macro snapcoord(value z) = (snap(xcomp z), snap(ycomp z)) endmacro;
macro larger(value a, b) = when a > b: a otherwise: b endwhen endmacro;
macro smaller(value a, b) = when a < b: a otherwise: b endwhen endmacro;

% The four compass directions, for `{north}` and the like in curves, and
% the direction `a` degrees counterclockwise from east: `{heading 30}`.
coord north, south, east, west;
north = (0, 1); south = (0, -1); east = (1, 0); west = (-1, 0);
macro heading primaryarg a = (cosine a, sine a) endmacro;

% ------------------------------------------------------------ the device

% devicedpi: pixels per inch; proofsheets: positive in a proof mode, which
% shows each glyph after it is delivered and marks the glyph file for proof
% sheets. A mode is chosen before the font program starts the font:
%   sv '\printmode 600; include myfont'
% outlining: positive in the outline mode, in which an em is a thousand
% pixels (so a pixel is a design unit), nothing is snapped to the grid, and
% the outline font <job>.ufo is written beside the glyph and metric files.
number devicedpi, proofsheets, outlining;
macro setdevice(value resolution, proofing) =
  devicedpi := resolution; proofsheets := proofing; outlining := 0
endmacro;
macro proofmode = setdevice(2400, 1) endmacro;
macro printmode primaryarg resolution = setdevice(resolution, 0) endmacro;
macro outlinemode = setdevice(0, 0); outlining := 1 endmacro;

% pxperpt: pixels per point; du: pixels per design unit.
number pxperpt, du;

% The font's vertical measures, in design units: the cap height, the
% x-height, the ascender and the descender, and how far round letters
% overshoot the lines they stand on and reach to. startfont gives the ones
% the font program has not set.
number capheight, xheight, ascender, descender, overshoot;
macro usualmeasures =
  when isunknown capheight: capheight := 700; endwhen
  when isunknown xheight: xheight := 500; endwhen
  when isunknown ascender: ascender := 750; endwhen
  when isunknown descender: descender := 250; endwhen
  when isunknown overshoot: overshoot := 12; endwhen
endmacro;

% Begins a font of the given design size in points: settles the device
% (a proof mode when none was chosen), the densities the glyph file
% records, the unit, the vertical measures and a first nib (a round one of
% 60 units). What follows the size up to the semicolon is done then too:
% `startfont(10) snapped;` snaps the points where curves run level or
% upright to the pixel grid, so that equal stems come out equal.
macro startfont(value size) tokens options =
  when isunknown devicedpi: proofmode; endwhen
  nominalsize := size;
  when outlining > 0: pxperpt := 1000 / size; otherwise: pxperpt := devicedpi / 72.27; endwhen
  xdensity := pxperpt; ydensity := pxperpt;
  du := size * pxperpt / 1000;
  writemetrics := 1;
  proofmarks := proofsheets;
  usualmeasures;
  usepen(roundpen(60));
  options;
  windingcheck := 1;
  when outlining > 0: snapping := 0; writeoutlines := 1; endwhen
endmacro;

macro snapped = snapping := 1 endmacro;

% The words that need the unit say so when no font has been started, and
% then start one of 10 points so that the run can go on.
macro needfont =
  when isunknown du:
    errorhelp "The size of a design unit in pixels comes from startfont, which sets%up the device and the font: put startfont(10), or another size, before%the first glyph. A font of 10 points has been started now.";
    sayerror "No font has been started: call startfont first";
    startfont(10);
  endwhen
endmacro;

% Design units to points, for the metric file. x is divided by 8 first so
% that x times the size stays within range for large fonts.
macro inpoints(value x) = (x / 8) * nominalsize / 125 endmacro;

% ------------------------------------------------------------ nibs

% Every size is in design units.
macro roundpen(value size) = block needfont; (roundnib resized (size * du)) endblock endmacro;
macro squarepen(value size) =
  block needfont;
  (curvenib ((-.5, -.5) ~~ (.5, -.5) ~~ (.5, .5) ~~ (-.5, .5) ~~ closed)
    resized (size * du))
  endblock
endmacro;
% A broad nib, like a pen cut flat: `breadth` across, `thickness` thin,
% turned by `angle` degrees.
macro slantpen(value breadth, thickness, angle) =
  block needfont;
  (curvenib ((-.5, -.5) ~~ (.5, -.5) ~~ (.5, .5) ~~ (-.5, .5) ~~ closed)
    xresized (breadth * du) yresized (thickness * du) turned angle)
  endblock
endmacro;

% The current nib and how far it reaches from its centre, in pixels.
% (niboffset d gives the vertex that is farthest in the direction d turned
% a quarter turn clockwise: the top of a nib is its offset going west.)
nib currentnib;
number nibtop, nibbottom, nibleft, nibright;
macro usepen(value n) =
  currentnib := n;
  nibtop := ycomp (niboffset west on currentnib);
  nibbottom := -ycomp (niboffset east on currentnib);
  nibright := xcomp (niboffset north on currentnib);
  nibleft := -xcomp (niboffset south on currentnib)
endmacro;

% ------------------------------------------------------------ curves

% A straight join: `a straight b` is the segment from a to b.
macro straight = {bend 1} ~~ {bend 1} endmacro;
% The closed outline of the rectangle with corners a and b.
macro box(value a, b) =
  (a straight (xcomp b, ycomp a) straight b straight (xcomp a, ycomp b) straight closed)
endmacro;
% The closed oval around c, w wide and h high.
macro oval(value c, w, h) =
  ((c + (w/2, 0)) {north} ~~ (c + (0, h/2)) {west} ~~ (c - (w/2, 0)) {south}
    ~~ (c - (0, h/2)) {east} ~~ closed)
endmacro;

% ------------------------------------------------------------ points

% The point x, y design units from the origin, in pixels.
macro at(value x, y) = block needfont; (x * du, y * du) endblock endmacro;
macro midway(value a, b) = 1/2[a, b] endmacro;
macro distance(value a, b) = sizeof(b - a) endmacro;
macro towards(value v) = (v / sizeof v) endmacro;
% The point of the line through a and b at height y, and at x.
macro atheight(value y, a, b) =
  ((y - ycomp a) / (ycomp b - ycomp a))[a, b]
endmacro;
macro atxpos(value x, a, b) =
  ((x - xcomp a) / (xcomp b - xcomp a))[a, b]
endmacro;
% Where the line through a and b crosses the line through c and d.
macro crossing(value a, b, c, d) =
  block local s, t; s[a, b] = t[c, d]; s[a, b] endblock
endmacro;

% ------------------------------------------------------------ drawing

% Everything is drawn into `canvas`, the picture of the glyph being made.
image canvas;
macro sweep(value c) = needfont; augment canvas stroke c usingnib currentnib endmacro;
macro dot(value z) = needfont; augment canvas stroke z usingnib currentnib endmacro;
macro fillshape(value c) = needfont; augment canvas outline c endmacro;
% Erasing leaves no pixel with a weight below zero or above one, so that
% whatever was drawn before is erased alike.
macro flatten = sift canvas retaining (1, 4095) endmacro;
macro eraseshape(value c) = flatten; augment canvas outline c usingweight -1; flatten endmacro;
macro erasesweep(value c) =
  flatten; augment canvas stroke c usingnib currentnib usingweight -1; flatten
endmacro;

% ------------------------------------------------------------ glyphs

% The glyph's box in pixels, rounded to the grid: width, height, depth.
% The points p1, p2, ... and the named ones p.top, p.bottom, p.left,
% p.right and p.mid.
number gw, gh, gd;
macro declarepoints = coord p[], p.top, p.bottom, p.left, p.right, p.mid endmacro;
declarepoints;
% The code of a glyph given as a number or as a one-character string.
macro glyphcodeof(value c) = when chars c: ordinal c otherwise: c endwhen endmacro;

% Begins a glyph: its code and its box in design units. The points p[]
% are new in each glyph, and the canvas is blank.
macro newglyph(value code, width, height, depth) =
  needfont;
  block local p; declarepoints;
  glyphcode := glyphcodeof(code);
  glyphwidth := inpoints(width); glyphheight := inpoints(height);
  glyphdepth := inpoints(depth);
  gw := snap(width * du); gh := snap(height * du); gd := snap(depth * du);
  glyphdx := gw;
  canvas := blankimage
endmacro;

% Ends the glyph: delivers the canvas with the metrics given, shows it
% when proof sheets are being made, and clears it.
macro shipglyph =
  deliver canvas;
  when proofsheets > 0: showglyph; endwhen
  canvas := blankimage
  endblock
endmacro;

% The canvas in pane 1, with a margin around the glyph's box.
macro showglyph =
  openpane 1 fromcorner (0, 0) tocorner (600, 800) placing (-20, gh + 20);
  view canvas inpane 1
endmacro;

% Names points on the proof sheet: in a proof mode `labels(p1, p2)` writes
% each point's name and place into the glyph file, and the sheet marks the
% point with a dot and its name; in a print mode it does nothing. A point
% not known yet has no place and is left out.
macro labels(tokens points) =
  when proofsheets > 0:
    loopsuffix pt = points:
      when isknown pt:
        annotate "label " & nameof pt; annotatenum xcomp pt; annotatenum ycomp pt;
      endwhen
    endloop
  endwhen
endmacro;

% ------------------------------------------------------------ the font

% No boundary glyph unless the font program names one (boundaryglyph := c):
% otherwise every metric file would declare code 0 as its boundary glyph.
boundaryglyph := -1;

% Font parameters of the metric file; lengths in design units.
macro fontslant(value s) = fontparam 1: s endmacro;
macro fontspacing(value space, stretch, shrink) =
  fontparam 2: inpoints(space), inpoints(stretch), inpoints(shrink)
endmacro;
macro fontxheight(value x) = xheight := x; fontparam 5: inpoints(x) endmacro;
macro fontquad(value q) = fontparam 6: inpoints(q) endmacro;
macro fontextraspace(value e) = fontparam 7: inpoints(e) endmacro;

% Header bytes: a string from byte `at` on, its length first.
macro headertext(value at, s) =
  headerbytes at: sizeof s;
  loop i = 1 by 1 through sizeof s: headerbytes at + i: slice (i - 1, i) on s; endloop
endmacro;
macro fontcoding(value s) = headertext(9, s) endmacro;
macro fontfamily(value s) = headertext(49, s) endmacro;

% Ligatures and kerns, one statement per left glyph (or several left
% glyphs sharing a program):
%   pairs "A": kernnext("V", -80), kernnext("T", -60);
%   pairs "f": ligaturenext("i", 12);
alias pairs = ligkern;
macro kernnext(value c, amount) = c kerning inpoints(amount) endmacro;
macro ligaturenext(value c, lig) = c == lig endmacro;
