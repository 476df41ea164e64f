// A run that loads a base behaves exactly like a run that makes the base
// from nothing and reads the same package: each program here runs both
// ways, and the terminal, the transcript (after their first lines, which
// name the base) and every file the runs write are compared byte for byte.
//
// Each program begins by including thebase.sv: in the run that loads the
// base (the default one, plain, found along SVBAS) it is an empty file, in
// the run from nothing it is the package.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/base/base_support.h"

namespace sv::test {
namespace {

struct Program {
  const char* name;
  const char* text;
  bool ships = false;  // writes a glyph file and a metric file at 300 dpi
};

// Programs that use what the package defines and what the base carries:
// macros, variables and their unknowns, internal quantities, symbols and
// strings, the interaction mode, errors with their help.
const Program programs[] = {
    {"points",
     "include thebase;\n"
     "coord a, b, c;\n"
     "a = (10, 20); b = (110, 70);\n"
     "c = crossing(a, b, (0, 100), (100, 0));\n"
     "inspect midway(a, b), c, atheight(45, a, b), atxpos(60, a, b);\n"
     "inspect snap(2.5), snap(-2.5), snapcoord((1.4, 1.6)), larger(3, 7), smaller(3, 7);\n"
     "inspect distance(a, b), towards(b - a), north, west;\n"
     "finish\n"},
    {"unknowns",
     "include thebase;\n"
     "coord p, q; number s;\n"
     "p + q = (3, 4); xcomp p - ycomp q = s;\n"
     "inspect p, q; inspectdeps;\n"
     "s = 1; inspect p;\n"
     "finish\n"},
    {"symbols",
     "include thebase;\n"
     "inspecttoken snap, straight, pairs, newglyph, canvas, north;\n"
     "alias nearest = snap; macro snap(value x) = 0 endmacro;\n"
     "inspect nearest(1.6), snap(1.6);\n"
     "newquantity weight; weight := 7; inspect weight * 2;\n"
     "chars t; t := \"stem\" & \"width\"; inspect t, slice (2, 5) on t, sizeof t;\n"
     "block local north; inspect isknown north; endblock; inspect north;\n"
     "finish\n"},
    {"errors",
     "include thebase;\n"
     "keepgoingmode;\n"
     "inspect 1/0, sqroot -4;\n"
     "number x; x = 1; x = 2;\n"
     "inspect midway(1);\n"
     "finish\n"},
    {"glyphs",
     "include thebase;\n"
     "keepgoingmode;\n"
     "printmode 300; startfont(10); usepen(roundpen(80));\n"
     "newglyph(\"A\", 600, 700, 0);\n"
     "p1 = at(60, 40); p2 = at(300, 660); p3 = at(540, 40);\n"
     "sweep(p1 straight p2 straight p3);\n"
     "sweep(atheight(240du, p1, p2) straight atheight(240du, p3, p2));\n"
     "shipglyph;\n"
     "newglyph(\"O\", 700, 700, 0);\n"
     "fillshape(oval(at(350, 350), 600du, 700du));\n"
     "eraseshape(oval(at(350, 350), 420du, 520du));\n"
     "shipglyph;\n"
     "newglyph(\"I\", 240, 710, 0);\n"
     "fillshape(box(at(75, 0), at(165, 600))); dot(at(120, 670));\n"
     "shipglyph;\n"
     "pairs \"A\": kernnext(\"O\", -30);\n"
     "fontspacing(280, 140, 90); fontquad(1000); fontcoding(\"TEST\");\n"
     "finish\n",
     true},
};

class RoundTripTest : public ::testing::TestWithParam<Program> {
 protected:
  static void SetUpTestSuite() {
    maker = std::make_unique<TempDir>();
    made = make_base(*maker, "plain", package_source());
  }
  static void TearDownTestSuite() { maker.reset(); }

  static std::unique_ptr<TempDir> maker;
  static ProcessResult made;
};
std::unique_ptr<TempDir> RoundTripTest::maker;
ProcessResult RoundTripTest::made;

// The files of dir other than the ones the test wrote, by name.
std::map<std::string, std::string> written_files(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name != "prog.sv" && name != "thebase.sv") files[name] = read_file(e.path().string());
  }
  return files;
}

TEST_P(RoundTripTest, LoadingTheBaseIsReadingThePackage) {
  ASSERT_EQ(made.exit_code, 0) << made.out;
  const Program& program = GetParam();
  TempDir loading, reading;
  loading.write("prog.sv", program.text);
  loading.write("thebase.sv", "");
  reading.write("prog.sv", program.text);
  reading.write("thebase.sv", package_source());
  ProcessResult a = run_sv_in(loading.path(), {"prog"}, {{"SVBAS", maker->path()}});
  ProcessResult b = run_sv_in(reading.path(), {"-i", "prog"});
  EXPECT_EQ(a.exit_code, b.exit_code);
  EXPECT_EQ(after_first_line(a.out), after_first_line(b.out));
  std::map<std::string, std::string> files_a = written_files(loading);
  std::map<std::string, std::string> files_b = written_files(reading);
  ASSERT_TRUE(files_a.count("prog.log")) << a.out;
  EXPECT_TRUE(has(files_a["prog.log"], "(base=plain 23.11.14)"));
  EXPECT_TRUE(has(files_b["prog.log"], "(base maker)"));
  files_a["prog.log"] = after_first_line(files_a["prog.log"]);
  files_b["prog.log"] = after_first_line(files_b["prog.log"]);
  EXPECT_EQ(files_a, files_b);
  if (program.ships) {
    EXPECT_TRUE(files_a.count("prog.300gf")) << a.out;
    EXPECT_TRUE(files_a.count("prog.tfm")) << a.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, RoundTripTest, ::testing::ValuesIn(programs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sv::test
