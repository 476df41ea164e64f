% demo.sv: a clean sans-serif of the ten digits and the twenty-six
% capitals, at 10 points. Most strokes are swept with one round pen along
% their centre lines; the O, the Q and the zero are filled outlines with
% their counters erased. Round letters and digits overshoot the baseline
% and the cap height a little, so that they do not look smaller than the
% flat ones. Run it at 600 dots per inch with
%   sv '\printmode 600; include demo'
% (or any other resolution: printmode 300, proofmode). It writes the glyph
% file demo.600gf and the metric file demo.tfm.

startfont(10);
fontslant(0);
fontspacing(280, 140, 90);
fontxheight(500);
fontquad(1000);
fontextraspace(90);
fontcoding("DEMO CAPITALS");
fontfamily("DEMOSANS");

% The stroke weight, in design units, and the centre lines of the strokes
% that touch the baseline and the cap height (700, from startfont); the
% round strokes reach the overshoot further.
number stem, low, high, roundlow, roundhigh, roundtop, bar;
stem := 90;
low := stem / 2;
high := capheight - stem / 2;
roundlow := low - overshoot;
roundhigh := high + overshoot;
roundtop := capheight + overshoot;  % the height of a round glyph's box
bar := 360;
usepen(roundpen(stem));

% A ring: the oval around c, w wide and h high (in pixels), filled, with
% the oval one stroke inside it erased. The rings below are the cap height
% and both overshoots high.
macro ring(value c, w, h) =
  fillshape(oval(c, w, h)); eraseshape(oval(c, w - 2stem * du, h - 2stem * du))
endmacro;

% ------------------------------------------------------------ digits

newglyph("0", 560, roundtop, overshoot); "zero";
ring(at(280, 350), 440du, (capheight + 2overshoot) * du);
shipglyph;

newglyph("1", 560, 700, 0); "one";
sweep(at(140, 540) straight at(320, high) straight at(320, low));
shipglyph;

newglyph("2", 560, roundtop, 0); "two";
sweep(at(95, 530) {north} ~~ at(280, roundhigh) {east} ~~ at(460, 490) {south}
  ~~ {-1, -1.1} at(95, low) straight at(475, low));
shipglyph;

newglyph("3", 560, roundtop, overshoot); "three";
sweep(at(95, 565) ~~ at(270, roundhigh) {east} ~~ at(440, 525) {south} ~~ {west} at(245, 380));
sweep(at(245, 380) {east} ~~ at(465, 205) {south} ~~ at(275, roundlow) {west} ~~ at(85, 150));
shipglyph;

newglyph("4", 560, 700, 0); "four";
sweep(at(395, low) straight at(395, high) straight at(65, 225) straight at(495, 225));
shipglyph;

newglyph("5", 560, 700, overshoot); "five";
sweep(at(450, high) straight at(145, high) straight at(125, 395));
sweep(at(125, 395) ~~ at(290, 440) {east} ~~ at(470, 240) {south} ~~ at(275, roundlow) {west}
  ~~ at(85, 145));
shipglyph;

newglyph("6", 560, roundtop, overshoot); "six";
sweep(at(430, 610) ~~ at(275, roundhigh) {west} ~~ at(95, 370) {south} ~~ at(280, roundlow) {east}
  ~~ at(465, 215) {north} ~~ at(280, 390) {west} ~~ at(100, 250) {south});
shipglyph;

newglyph("7", 560, 700, 0); "seven";
sweep(at(80, high) straight at(480, high) straight at(205, low));
shipglyph;

newglyph("8", 560, roundtop, overshoot); "eight";
sweep(oval(at(280, 520 + overshoot / 2), 320du, (270 + overshoot) * du));
sweep(oval(at(280, 195 - overshoot / 2), 380du, (300 + overshoot) * du));
shipglyph;

newglyph("9", 560, roundtop, overshoot); "nine";
sweep(at(130, 90) ~~ at(285, roundlow) {east} ~~ at(465, 330) {north} ~~ at(280, roundhigh) {west}
  ~~ at(95, 485) {south} ~~ at(280, 310) {east} ~~ at(460, 450) {north});
shipglyph;

% ------------------------------------------------------------ capitals

newglyph("A", 660, 700, 0); "A";
p1 = at(75, low); p2 = at(330, high); p3 = at(585, low);
sweep(p1 straight p2 straight p3);
sweep(atheight(230du, p1, p2) straight atheight(230du, p3, p2));
shipglyph;

newglyph("B", 620, 700, 0); "B";
sweep(at(115, low) straight at(115, high));
sweep(at(115, high) straight at(350, high) {east} ~~ at(495, 525) {south} ~~ {west} at(350, 385)
  straight at(115, 385));
sweep(at(115, 385) straight at(375, 385) {east} ~~ at(540, 215) {south} ~~ {west} at(375, low)
  straight at(115, low));
shipglyph;

newglyph("C", 660, roundtop, overshoot); "C";
sweep(at(590, 565) ~~ at(365, roundhigh) {west} ~~ at(110, 350) {south} ~~ at(365, roundlow) {east}
  ~~ at(590, 135));
shipglyph;

newglyph("D", 680, 700, 0); "D";
sweep(at(115, low) straight at(115, high) straight at(310, high) {east} ~~ at(610, 350) {south}
  ~~ {west} at(310, low) straight at(115, low));
shipglyph;

newglyph("E", 560, 700, 0); "E";
sweep(at(490, high) straight at(115, high) straight at(115, low) straight at(495, low));
sweep(at(115, bar) straight at(445, bar));
shipglyph;

newglyph("F", 530, 700, 0); "F";
sweep(at(480, high) straight at(115, high) straight at(115, low));
sweep(at(115, bar) straight at(430, bar));
shipglyph;

newglyph("G", 700, roundtop, overshoot); "G";
sweep(at(610, 560) ~~ at(375, roundhigh) {west} ~~ at(110, 350) {south} ~~ at(375, roundlow) {east}
  ~~ {north} at(610, 210) straight at(610, 330) straight at(420, 330));
shipglyph;

newglyph("H", 700, 700, 0); "H";
sweep(at(115, low) straight at(115, high));
sweep(at(585, low) straight at(585, high));
sweep(at(115, bar) straight at(585, bar));
shipglyph;

newglyph("I", 240, 700, 0); "I";
sweep(at(120, low) straight at(120, high));
shipglyph;

newglyph("J", 460, 700, overshoot); "J";
sweep(at(345, high) straight at(345, 225) {south} ~~ {west} at(205, roundlow) ~~ at(70, 185) {north});
shipglyph;

newglyph("K", 620, 700, 0); "K";
sweep(at(115, low) straight at(115, high));
p1 = at(560, high); p2 = at(115, 250);
sweep(p1 straight p2);
sweep(atheight(400du, p1, p2) straight at(580, low));
shipglyph;

newglyph("L", 500, 700, 0); "L";
sweep(at(115, high) straight at(115, low) straight at(465, low));
shipglyph;

newglyph("M", 820, 700, 0); "M";
sweep(at(100, low) straight at(135, high) straight at(410, 165) straight at(685, high)
  straight at(720, low));
shipglyph;

newglyph("N", 700, 700, 0); "N";
sweep(at(115, low) straight at(115, high) straight at(585, low) straight at(585, high));
shipglyph;

newglyph("O", 740, roundtop, overshoot); "O";
ring(at(370, 350), 600du, (capheight + 2overshoot) * du);
shipglyph;

newglyph("P", 580, 700, 0); "P";
sweep(at(115, low) straight at(115, high) straight at(330, high) {east} ~~ at(505, 480) {south}
  ~~ {west} at(330, 305) straight at(115, 305));
shipglyph;

newglyph("Q", 740, roundtop, 60); "Q";
ring(at(370, 350), 600du, (capheight + 2overshoot) * du);
sweep(at(430, 175) straight at(655, -15));
shipglyph;

newglyph("R", 620, 700, 0); "R";
sweep(at(115, low) straight at(115, high) straight at(340, high) {east} ~~ at(515, 485) {south}
  ~~ {west} at(340, 310) straight at(115, 310));
sweep(at(330, 310) straight at(560, low));
shipglyph;

newglyph("S", 580, roundtop, overshoot); "S";
sweep(at(515, 575) ~~ at(300, roundhigh) {west} ~~ at(110, 500) {south} ~~ at(300, 365) {east}
  ~~ at(490, 200) {south} ~~ at(280, roundlow) {west} ~~ at(70, 125));
shipglyph;

newglyph("T", 580, 700, 0); "T";
sweep(at(50, high) straight at(530, high));
sweep(at(290, high) straight at(290, low));
shipglyph;

newglyph("U", 680, 700, overshoot); "U";
sweep(at(115, high) straight at(115, 250) {south} ~~ at(340, roundlow) {east} ~~ {north} at(565, 250)
  straight at(565, high));
shipglyph;

newglyph("V", 640, 700, 0); "V";
sweep(at(60, high) straight at(320, low) straight at(580, high));
shipglyph;

newglyph("W", 920, 700, 0); "W";
sweep(at(60, high) straight at(250, low) straight at(460, 560) straight at(670, low)
  straight at(860, high));
shipglyph;

newglyph("X", 620, 700, 0); "X";
sweep(at(75, high) straight at(545, low));
sweep(at(545, high) straight at(75, low));
shipglyph;

newglyph("Y", 600, 700, 0); "Y";
sweep(at(60, high) straight at(300, 330) straight at(540, high));
sweep(at(300, 330) straight at(300, low));
shipglyph;

newglyph("Z", 580, 700, 0); "Z";
sweep(at(80, high) straight at(500, high) straight at(80, low) straight at(510, low));
shipglyph;

% ------------------------------------------------------------ kerns

pairs "A": kernnext("T", -60), kernnext("V", -60), kernnext("W", -40), kernnext("Y", -60);
pairs "L": kernnext("T", -70), kernnext("V", -60), kernnext("Y", -60);
pairs "F": "P": kernnext("A", -50);
pairs "T": "V": "Y": kernnext("A", -60);
pairs "W": kernnext("A", -40);

finish
