// The plain package through sv with the installed base: each case is a
// small program and the values its inspect statements show, or its files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/base/base_support.h"
#include "tests/output/tfm_reader.h"

namespace sv::test {
namespace {

// Runs small programs written in the package's words through sv and checks what comes out. The
// table-driven cases put a program and its expected values in a PackageCase; the parameterized
// test writes the program to a new directory, runs it, and compares what shown_values picks out of
// the terminal text. The two separate tests cover what that comparison can't: an error report that
// appears in the transcript, and the contents of the metric file. No run names a base, so all of
// them depend on the default one being installed.
struct PackageCase {
  const char* name;
  const char* program;
  std::vector<std::string> shown;  // the values after ">> ", in order
};

// The values a run shows with inspect, in order.
std::vector<std::string> shown_values(const std::string& terminal) {
  std::vector<std::string> values;
  size_t at = 0;
  while ((at = terminal.find(">> ", at)) != std::string::npos) {
    // Stepping past the marker keeps the loop advancing even when nothing follows it.
    at += 3;
    // A value ends at the first space or newline, so a case can only expect values printed without
    // spaces, such as "(1,-2)". With neither found, end is npos and substr takes the rest of the
    // text.
    size_t end = terminal.find_first_of("\n ", at);
    values.push_back(terminal.substr(at, end - at));
  }
  return values;
}

class PackageTest : public ::testing::TestWithParam<PackageCase> {};

TEST_P(PackageTest, ShowsItsValues) {
  const PackageCase& c = GetParam();
  TempDir dir;
  // The closing finish is added here, so the programs in the table leave it out.
  dir.write("prog.sv", std::string(c.program) + "\nfinish\n");
  ProcessResult r = run_sv_in(dir.path(), {"prog"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // Whole vectors are compared: a value too many, one missing or two swapped fails the case just
  // as a wrong value does.
  EXPECT_EQ(shown_values(r.out), c.shown) << r.out;
}

// Many expected numbers follow from du, which is nominalsize * devicedpi / 72.27 / 1000 pixels. At
// 600 dots and 10 points it is 0.08302, so 500du is 41.51 and snaps to 42, and a width of 600
// units gives gw = 50. Halves snap upward: 2.5 to 3, but -2.5 to -2. A box of 100 units covers 8
// by 8 pixels, weight 64. A pen of 90 units is 7.47 pixels: the round nib reaches 3.5, half of 7,
// the square one 3.736. The inked dot and the flattened oval are checked by bounds only.
const PackageCase cases[] = {
    {"PrinterDevice",
     "printmode 600; startfont(10);\n"
     "inspect devicedpi, proofsheets, pxperpt, xdensity, ydensity, nominalsize;\n"
     "inspect du, snap(500du), writemetrics, proofmarks;",
     {"600", "0", "8.3022", "8.3022", "8.3022", "10", "0.08302", "42", "1", "0"}},
    {"ProofDeviceIsTheDefault",
     "startfont(12); inspect devicedpi, proofsheets, proofmarks, du;",
     {"2400", "1", "1", "0.3985"}},
    {"AnyResolution",
     "setdevice(1200, 0); startfont(10); inspect devicedpi, snap(1000du);",
     {"1200", "166"}},
    {"Rounding",
     "inspect snap(2.5), snap(-2.5), snap(2.49), snapcoord((1.4, -1.6)), larger(3, 7), "
     "smaller(3, 7);",
     {"3", "-2", "2", "(1,-2)", "7", "3"}},
    {"Points",
     "printmode 300; startfont(10);\n"
     "inspect at(0, 0), midway((0, 0), (10, 4)), distance((1, 1), (4, 5)), towards((0, -3));\n"
     "inspect atheight(5, (0, 0), (10, 20)), atxpos(5, (0, 0), (10, 20));\n"
     "inspect crossing((0, 0), (10, 10), (0, 10), (10, 0)), north, south, east, west;",
     {"(0,0)", "(5,2)", "5", "(0,-1)", "(2.5,5)", "(5,10)", "(5,5)", "(0,1)", "(0,-1)", "(1,0)",
      "(-1,0)"}},
    {"NibReaches",
     "printmode 600; startfont(10);\n"
     "usepen(roundpen(90)); inspect nibtop, nibbottom, nibleft, nibright;\n"
     "usepen(squarepen(90)); inspect nibtop, nibbottom, nibleft, nibright;\n"
     "usepen(slantpen(100, 20, 0));\n"
     "inspect nibtop = nibbottom, nibleft = nibright, nibright > 3nibtop;",
     {"3.5", "3.5", "3.5", "3.5", "3.73604", "3.73604", "3.73604", "3.73604", "yes", "yes",
      "yes"}},
    {"GlyphBox",
     "printmode 600; startfont(10);\n"
     "newglyph(65, 600, 700, 100);\n"
     "inspect glyphcode, glyphwidth, glyphheight, glyphdepth, gw, gh, gd, glyphdx;\n"
     "p1 = (1, 2); shipglyph; inspect isknown p1, glyphcodeof(\"Z\"), glyphcodeof(66);",
     {"65", "6", "7", "1", "50", "58", "8", "50", "no", "90", "66"}},
    {"Drawing",
     "printmode 600; startfont(10); usepen(roundpen(90));\n"
     "newglyph(\"X\", 600, 700, 0);\n"
     "fillshape(box(at(0, 0), at(100, 100))); inspect weightsum canvas;\n"
     "eraseshape(box(at(0, 0), at(100, 100))); inspect weightsum canvas;\n"
     "dot(at(300, 300)); inspect weightsum canvas > 40, weightsum canvas < 48;\n"
     "eraseshape(oval(at(300, 300), 200du, 200du)); inspect weightsum canvas;\n"
     "sweep(at(0, 0) straight at(500, 500)); sweep(at(0, 0) straight at(500, 500));\n"
     "erasesweep(at(0, 0) straight at(500, 500)); inspect weightsum canvas;\n"
     "fillshape(oval(at(300, 300), 500du, 300du)); flatten;\n"
     "inspect weightsum canvas > 700, weightsum canvas < 850;\n"
     "shipglyph;",
     {"64", "0", "yes", "yes", "0", "0", "yes", "yes"}},
    {"NamedPointsAndHeadings",
     "p.top = (3, 4); p.mid = (1, 1); p2 = (5, 6); inspect p.top, p.mid, p2;\n"
     "inspect heading 90, heading 30, heading -180;\n"
     "printmode 300; startfont(10); newglyph(\"A\", 500, 700, 0); p.top = (7, 8);\n"
     "inspect p.top; shipglyph; inspect p.top;",
     {"(3,4)", "(1,1)", "(5,6)", "(0,1)", "(0.86603,0.5)", "(-1,0)", "(7,8)", "(3,4)"}},
    {"StartfontSetsMeasuresANibAndOptions",
     "capheight := 680; printmode 300; startfont(10);\n"
     "inspect capheight, xheight, ascender, descender, overshoot, snapping;\n"
     "fontxheight(480); number r; r := nibright;\n"
     "usepen(roundpen(60)); inspect xheight, nibright = r, nibright > 0;\n"
     "newglyph(\"I\", 240, 700, 0); sweep(at(120, 45) straight at(120, 655));\n"
     "inspect weightsum canvas > 0; shipglyph;\n"
     "startfont(10) snapped; inspect snapping;",
     {"680", "500", "750", "250", "12", "0", "480", "yes", "yes", "yes", "1"}},
};

// The case's name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Words, PackageTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackageFont, WithoutStartfontTheWordsSaySoAndGoOn) {
  // The first word that needs the unit reports the missing startfont once,
  // starts a 10 point font, and the glyph is made.
  TempDir dir;
  // There is deliberately no startfont here; newglyph is the first word to need the unit, and
  // sweep and shipglyph then have to work with the font started in its place.
  dir.write("prog.sv",
            "printmode 300;\n"
            "newglyph(\"I\", 240, 700, 0); sweep(at(120, 45) straight at(120, 655));\n"
            "inspect nominalsize, weightsum canvas > 0; shipglyph;\n"
            "finish\n");
  ProcessResult r = run_sv_in(dir.path(), {"-n", "prog"});
  // The reported error shows in the exit code, 2 instead of 0, although the program runs on to its
  // finish.
  EXPECT_EQ(r.exit_code, 2) << r.out;
  const std::string log = read_file(dir.file("prog.log"));
  size_t first = log.find("! No font has been started: call startfont first.");
  ASSERT_NE(first, std::string::npos) << log;
  // Searching from first + 1 skips the report already found, so any hit would be a second one.
  EXPECT_EQ(log.find("! No font", first + 1), std::string::npos) << log;
  EXPECT_NE(log.find("the first glyph. A font of 10 points has been started now."),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Mapping components"), std::string::npos) << log;
  // The 10 is the size of the font started by the error, and "yes" shows that the sweep left ink
  // on the canvas.
  EXPECT_EQ(shown_values(r.out), (std::vector<std::string>{"10", "yes"})) << r.out;
}

TEST(PackageFont, MetricsGoIntoTheMetricFile) {
  TempDir dir;
  // Glyph 12 is made because the ligature of f and i refers to it. The second pairs statement
  // carries two labels, which is what makes A and V share their steps.
  dir.write("prog.sv",
            "printmode 300; startfont(10);\n"
            "loop c = \"f\", \"i\", \"V\", \"A\": newglyph(c, 500, 700, 0); shipglyph; endloop\n"
            "newglyph(12, 800, 700, 0); shipglyph;\n"
            "pairs \"f\": ligaturenext(\"i\", 12), kernnext(\"f\", 25);\n"
            "pairs \"A\": \"V\": kernnext(\"V\", -50);\n"
            "fontslant(0.25); fontspacing(300, 100, 50); fontxheight(450); fontquad(1000);\n"
            "fontextraspace(120); fontfamily(\"TESTFAM\");\n"
            "finish\n");
  ProcessResult r = run_sv_in(dir.path(), {"prog"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const TfmFile tfm = decode_tfm(read_file(dir.file("prog.tfm")));
  // The streamed front() is evaluated only when the assertion fails, so it doesn't run on an empty
  // list.
  ASSERT_TRUE(tfm.problems.empty()) << tfm.problems.front();
  // Metric values are fractions of the design size times 2^20: 500 units are 0.5, or 524288. The
  // tolerance of 16 allows for rounding.
  EXPECT_NEAR(tfm.width_of('f'), 0.5 * 1048576, 16);
  // f: the ligature with i, then a kern with f.
  int k = tfm.program_start('f');
  // The steps are expected in the order of the pairs statement. In a ligature step the remainder
  // is the code of the glyph put in, here 12.
  EXPECT_EQ(tfm.lig_kern[k].next, 'i');
  EXPECT_EQ(tfm.lig_kern[k].op, 0);
  EXPECT_EQ(tfm.lig_kern[k].remainder, 12);
  EXPECT_EQ(tfm.lig_kern[k + 1].next, 'f');
  EXPECT_GE(tfm.lig_kern[k + 1].op, 128);
  // An op of 128 or more marks a kern, and its excess over 128 is the high part of the index into
  // the kern table: op 128 with remainder 3 would mean kern[3]. The 25 units of kernnext come out
  // as 0.025 of the design size.
  EXPECT_NEAR(tfm.kern[256 * (tfm.lig_kern[k + 1].op - 128) + tfm.lig_kern[k + 1].remainder],
              0.025 * 1048576, 16);
  // A and V share one program.
  EXPECT_EQ(tfm.program_start('A'), tfm.program_start('V'));
  // No boundary glyph is declared: the program does not begin with one.
  EXPECT_NE(tfm.lig_kern.front().skip, 255);
  // The parameters: the slant as it is, the lengths in units of the design size.
  ASSERT_EQ(tfm.np, 7);
  // The order is slant, space, stretch, shrink, x-height, quad, extra space, whatever the order of
  // the calls in the program. The 300 of fontspacing becomes 0.3, while the slant of 0.25 isn't
  // divided by 1000.
  const double expected[] = {0.25, 0.3, 0.1, 0.05, 0.45, 1.0, 0.12};
  for (int j = 0; j < 7; ++j)
    EXPECT_NEAR(tfm.param[j], expected[j] * 1048576, 16) << "parameter " << j + 1;
  // The family name from header byte 49 on, its length first.
  ASSERT_GE(tfm.header.size(), 56u);
  // Byte 48 holds the length, 7 for this name, so the letters fill bytes 49 to 55; that is why at
  // least 56 header bytes are required first.
  EXPECT_EQ(std::string(tfm.header.begin() + 49, tfm.header.begin() + 49 + tfm.header[48]),
            "TESTFAM");
}

}  // namespace
}  // namespace sv::test
