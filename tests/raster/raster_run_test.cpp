// Filling and stroking through sv: the pixels read back as weight sums and
// as the small-image display, nibs made from curves and their errors, the
// nib operations, and the display of nibs. Every run compares the memory
// statistics before and after its work (run_images), so nothing may leak.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/pictures/picture_run_support.h"

namespace sv::test {
namespace {

// The numbers the run showed, one ">> " line each, in order.
std::vector<std::string> shown(const std::string& out) {
  std::vector<std::string> v;
  for (size_t at = out.find(">> "); at != std::string::npos; at = out.find(">> ", at + 1))
    v.push_back(out.substr(at + 3, out.find('\n', at) - at - 3));
  return v;
}

TEST(RasterRuns, FilledRectanglesAndTrianglesHaveExactPixelCounts) {
  const std::string clockwise = polygon({{"0", "0"}, {"0", "2"}, {"3", "2"}, {"3", "0"}});
  const std::string body =
      "a := blankimage; augment a outline " + rectangle("0", "0", "3", "2") +
      ";\n"
      "b := blankimage; augment b outline " + rectangle("0.5", "0.5", "3.5", "2.5") +
      ";\n"
      "c := blankimage; augment c outline " + polygon({{"0", "0"}, {"4", "0"}, {"0", "4"}}) +
      ";\n"
      "d := blankimage; augment d outline " + rectangle("-2", "-1", "2", "1") +
      " usingweight 3;\n"
      "e := blankimage; augment e outline " + clockwise +
      ";\n"
      "windingcheck := 1; f := blankimage; augment f outline " + clockwise +
      ";\n"
      "inspect weightsum a, weightsum b, weightsum c, weightsum d, weightsum e, weightsum f;";
  SvRun r = run_images("image a, b, c, d, e, f", body);
  // 3 x 2; the six pixel centres inside; the triangle's six centres below
  // its diagonal and the four on it, which the lattice rule gives to the
  // inside here; 4 x 2 at weight 3; a clockwise outline counts negative,
  // unless the winding check turns it round.
  EXPECT_EQ(shown(r.out), (std::vector<std::string>{"6", "6", "10", "24", "-6", "6"})) << r.log;
}

TEST(RasterRuns, SharedSideCoversTheSquareOnce) {
  const std::string body =
      "a := blankimage;\n"
      "augment a outline " + polygon({{"0", "0"}, {"6", "0"}, {"6", "6"}, {"2", "6"}}) + ";\n" +
      "augment a outline " + polygon({{"0", "0"}, {"2", "6"}, {"0", "6"}}) + ";\n" +
      "inspect weightsum a; sift a retaining (2,3); inspect weightsum a;";
  SvRun r = run_images("image a", body);
  EXPECT_EQ(shown(r.out), (std::vector<std::string>{"36", "0"})) << r.log;
}

TEST(RasterRuns, CirclesDrawnWithARoundNib) {
  // A circle of radius r stroked with a round nib of diameter 2 covers a
  // ring about 2 pixels wide; filled, about pi r^2 pixels.
  std::string body = "n := roundnib resized 2;\n";
  for (int r : {3, 6, 12, 24}) {
    const std::string rs = std::to_string(r);
    body += "a := blankimage; augment a stroke (" + rs + ",0)~~(0," + rs + ")~~(-" + rs +
            ",0)~~(0,-" + rs + ")~~closed usingnib n; inspect weightsum a;\n";
    body += "a := blankimage; augment a outline (" + rs + ",0)~~(0," + rs + ")~~(-" + rs +
            ",0)~~(0,-" + rs + ")~~closed; inspect weightsum a;\n";
  }
  SvRun r = run_images("image a; nib n", body);
  std::vector<std::string> v = shown(r.out);
  ASSERT_EQ(v.size(), 8u) << r.out;
  const int radii[] = {3, 6, 12, 24};
  for (int j = 0; j < 4; ++j) {
    const double rad = radii[j];
    const double ring = std::stod(v[2 * j]), disk = std::stod(v[2 * j + 1]);
    EXPECT_NEAR(ring, 2 * M_PI * rad * 2, 2 * M_PI * rad * 0.5 + 6) << rad;
    EXPECT_NEAR(disk, M_PI * rad * rad, 2 * M_PI * rad * 0.5 + 2) << rad;
  }
}

TEST(RasterRuns, StrokeOfAPointStampsTheNib) {
  SvRun r = run_images("image a",
                       "a := blankimage; augment a stroke (0,0) usingnib roundnib resized 4;\n"
                       "inspect weightsum a; inspect a;");
  std::vector<std::string> v = shown(r.out);
  ASSERT_FALSE(v.empty()) << r.out;
  EXPECT_EQ(v[0], "12") << r.log;  // a 4-pixel octagon: 4 x 4 without the corners
  EXPECT_TRUE(has(r.log, " .**.\n")) << r.log;
}

TEST(RasterRuns, NibsFromCurvesAndTheirErrors) {
  SvRun r = run_images(
      "nib n",
      "n := curvenib ((0,0)~~(0,1)~~(1,1)~~(1,0)~~closed);\n"
      "n := curvenib ((0,0)~~(1,0)~~(1,0)~~(1,1)~~closed);\n"
      "n := curvenib ((0,0)~~(2,0)~~(1,0.5)~~(2,2)~~(0,2)~~closed);\n"
      "n := curvenib ((0,0)~~(5000,0)~~(0,1)~~closed);\n"
      "n := curvenib ((0,0)~~(1,0));\n"
      "n := curvenib ((0,0)~~(1,0)~~(1,1)~~(0,1)~~closed); inspect n;");
  EXPECT_EQ(count(r.out, "! Nib polygon is not convex."), 3u) << r.out;
  EXPECT_TRUE(has(r.out, "! Nib too large.")) << r.out;
  EXPECT_TRUE(has(r.out, "Not a closed curve")) << r.out;
  EXPECT_TRUE(has(r.log, "Nib polygon at line 9:\n(1,0)\n ~~ (1,1)\n ~~ (0,1)\n ~~ (0,0)\n ~~ closed"))
      << r.log;
}

TEST(RasterRuns, NibOperations) {
  SvRun r = run_images(
      "nib n",
      "n := curvenib ((-1,-1)~~(2,-1)~~(2,1)~~(-1,1)~~closed);\n"
      "inspect niboffset (1,0) on n, niboffset (0,1) on n, niboffset (-1,0) on n,\n"
      "  niboffset (0,0) on n, niboffset (1,1) on roundnib resized 4;\n"
      "inspect sizeof nibcurve n, nibcurve dotnib;\n"
      "inspect niboffset (1,0) on (n moved (10,0)), niboffset (1,0) on (n turned 90);\n"
      "inspect niboffset (1,0) on (dotnib moved (3,4)), dotnib turned 30;");
  // Moving up, the right side is +x, where two vertices tie; the first
  // is taken. "on" binds tighter than "resized": the unit nib's offset,
  // resized. The whole curve and nib go to the transcript (the run traces
  // on the terminal too).
  EXPECT_EQ(shown(r.out), (std::vector<std::string>{"(2,-1)", "(2,-1)", "(-1,1)", "(0,0)",
                                                    "(0,-2)", "4", "Curve at line 7:",
                                                    "(12,-1)", "(1,-1)", "(3,4)",
                                                    "Nib polygon at line 9:"}))
      << r.out;
}

// A mapping that reflects a nib would leave its vertices clockwise; the
// reflected nib is made of them taken the other way round.
TEST(RasterRuns, ReflectedNibsStayNibs) {
  SvRun r = run_images(
      "nib n; image a",
      "n := curvenib ((0,0)~~(3,0)~~(3,1)~~(0,1)~~closed) xresized -1;\n"
      "inspect niboffset (0,1) on n, niboffset (0,-1) on n;\n"
      "n := n yresized -1; inspect niboffset (1,0) on n;\n"
      "a := blankimage; augment a stroke (0,0) usingnib n; inspect weightsum a;\n"
      "a := blankimage; augment a stroke (0,0) usingnib (curvenib ((0,0)~~(1,0)~~(0,1)~~closed) moved (0.5,0.5) turned 90 xresized -1);");
  EXPECT_FALSE(has(r.out, "!")) << r.out;
  EXPECT_EQ(shown(r.out), (std::vector<std::string>{"(0,0)", "(-3,1)", "(0,-1)", "3"})) << r.out;
}

TEST(RasterRuns, EllipticalNibsAtSeveralAngles) {
  std::string body;
  for (int deg : {0, 30, 45, 90, 135, -60}) {
    body += "a := blankimage; augment a stroke (0,0) usingnib roundnib xresized 8 yresized 2 turned " +
            std::to_string(deg) + "; inspect weightsum a;\n";
  }
  SvRun r = run_images("image a", body);
  std::vector<std::string> v = shown(r.out);
  ASSERT_EQ(v.size(), 6u) << r.out;
  for (const std::string& s : v) EXPECT_NEAR(std::stod(s), M_PI * 4 * 1, 7) << r.log;
  EXPECT_EQ(v[0], v[3]) << "a quarter turn keeps the area";
  EXPECT_FALSE(has(r.out, "!")) << r.out;
}

// Curves whose coordinates come near the largest numbers: the sums of the
// octant pieces, the crossing times and the splitting of segments wrap as
// 32-bit machine words do (the sanitizer build stops at any overflow), so
// direction times, points, pieces and turning numbers are still answered,
// with or without snapping. A cycle of moderate size still turns once.
TEST(RasterRuns, QueriesOfHugeCurvesWrapAround) {
  const std::string curves =
      "b := 4000;\n"
      "p := (-7.5b,-7.5b)~~(7.5b,6.25b)~~(-8b,8b)~~(8b,-7.75b);\n"
      "c := (-7.5b,-7.5b)~~(7.5b,-7.25b)~~(7.75b,7.5b)~~(-8b,8b)~~closed;\n"
      "q := (-8b,-8b)~~handles (8b,-8b) andalso (8b,8b)~~(-8b,8b)\n"
      "  ~~handles (-8b,-8b) andalso (8b,-8b)~~closed;\n";
  const char* queries[] = {
      "tangenttime (-1,2) on p", "tangenttime (1,0) on q", "spot 0.3 on p",
      "spot 1.7 on p",           "spot 0.5 on q",          "subcurve (0.3,2.6) on p",
      "subcurve (0.25,0.75) on q", "turns c",              "turns q",
      "turns (p~~closed)",
  };
  std::string body = curves;
  for (int snapping : {0, 1, 2}) {
    body += "snapping := " + std::to_string(snapping) + ";\n";
    for (const char* e : queries) body += std::string("inspect ") + e + ";\n";
  }
  body += "snapping := 0;\ninspect turns ((0,0)~~(4000,0)~~(4000,4000)~~closed);\n";
  SvRun r = run_images("curve p, q, c; number b", body);
  const std::vector<std::string> v = shown(r.out);
  ASSERT_EQ(v.size(), 3 * std::size(queries) + 1) << r.out;
  EXPECT_EQ(v.back(), "1") << r.out;
  EXPECT_GE(r.exit_code, 0) << r.out;
  EXPECT_LE(r.exit_code, 2) << r.out;
}

TEST(RasterRuns, SpecsAndEdgesAreTraced) {
  SvRun r = run_images("image a",
                       "logspecs := 1; logedges := 2; a := blankimage;\n"
                       "augment a stroke (0,0)~~(3,0) usingnib roundnib resized 2;\n"
                       "logspecs := 0; logedges := 0;");
  EXPECT_TRUE(has(r.log, "Curve at line 5, before subdivision into octants:")) << r.log;
  EXPECT_TRUE(has(r.log, "Octant spec at line 5, after subdivision:\n(0,0) % start in octant 'ENE'\n"
                         "   ~~handles (1,0) andalso (2,0)\n ~~(3,0)  % segment 0\n"
                         " % entering octant 'NNE'\n"))
      << r.log;
  EXPECT_TRUE(has(r.log, "Edge trace at line 5:(weight 1)\n* Octant ENE (2 offsets), from (0,-1) to (4,-0.5)\n"))
      << r.log;
  EXPECT_TRUE(has(r.log, "* Step to offset 2, from (3,-1) to (4,-0.5)\n")) << r.log;
}

}  // namespace
}  // namespace sv::test
