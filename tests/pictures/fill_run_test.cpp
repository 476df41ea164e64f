// Filling outlines in runs of sv, read back as pixels: the image's display
// draws a small image a character per pixel, and weightsum counts them. The
// expected pixels are worked out by hand: a pixel is black when its centre
// lies inside the outline; a centre that lies on the outline belongs to the
// side west of the edge, or below it for a level edge, whichever way the
// outline runs (so the right and top sides of a rectangle take the centres
// on them, the left and bottom sides do not).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/pictures/picture_run_support.h"

namespace sv::test {
namespace {

// The pixel view of the display of image a, from its legend line on.
std::string pixels_shown(const SvRun& r, int nth = 0) {
  size_t at = 0;
  for (int k = 0; k <= nth; ++k) {
    at = r.log.find("pixels from column ", at + (k > 0 ? 1 : 0));
    if (at == std::string::npos) return "";
  }
  size_t start = r.log.find('\n', at) + 1;
  std::string rows = r.log.substr(at + 19, r.log.find(' ', at + 19) - at - 19) + "\n";
  return rows + r.log.substr(start, r.log.find("\n\n", start) - start);
}

TEST(FillRun, RectanglesAndTrianglesGiveTheirPixels) {
  struct Case {
    const char* name;
    std::string outline;
    const char* pixels;  // the first column, then the rows from the top
    int weight;
  };
  const Case cases[] = {
      {"integer rectangle", rectangle("0", "0", "3", "2"), "0\n    1 ***\n    0 ***", 6},
      {"half-integer rectangle", rectangle("0.5", "0.5", "3.5", "2.5"), "1\n    2 ***\n    1 ***",
       6},
      {"rectangle across the axes", rectangle("-2", "-1", "1", "1"), "-2\n    0 ***\n   -1 ***", 6},
      {"thin rectangle", rectangle("0.2", "0.2", "0.8", "5.9"),
       "0\n    5 *\n    4 *\n    3 *\n    2 *\n    1 *\n    0 *", 6},
      {"too thin for any centre", rectangle("0.6", "0", "1.4", "3"), "", 0},
      {"integer triangle", polygon({{"0", "0"}, {"4", "0"}, {"0", "4"}}),
       "0\n    3 *...\n    2 **..\n    1 ***.\n    0 ****", 10},
      {"half-integer triangle", polygon({{"0.5", "0.5"}, {"4.5", "0.5"}, {"0.5", "4.5"}}),
       "1\n    4 ...\n    3 *..\n    2 **.\n    1 ***", 6},
      {"steep triangle", polygon({{"0", "0"}, {"2", "0"}, {"0", "4"}}),
       "0\n    3 ..\n    2 *.\n    1 *.\n    0 **", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SvRun r = run_images("image a", "a := blankimage; augment a outline " + c.outline +
                                        ";\ninspect a, weightsum a;");
    EXPECT_EQ(pixels_shown(r), c.pixels) << r.log;
    EXPECT_TRUE(has(r.out, ">> " + std::to_string(c.weight) + "\n")) << r.out;
    EXPECT_EQ(r.exit_code, 1) << r.out;  // displays are traces, no errors
  }
}

// Outlines that share edges cover every pixel once: two triangles of a
// square, and fans of triangles about a point inside a rectangle (edges of
// many slopes, none passing exactly through a pixel centre).
TEST(FillRun, SharedEdgesCoverEveryPixelOnce) {
  struct Fan {
    int w, h;
    const char *cx, *cy;
  };
  const Fan fans[] = {{6, 6, "3", "3"},     {6, 6, "1", "1"},     {7, 5, "3", "2"},
                      {9, 3, "4", "1"},     {6, 6, "0.5", "2"},   {7, 5, "1.5", "1"},
                      {9, 3, "2", "2.5"},   {6, 6, "2", "5.5"},   {7, 5, "6", "1"},
                      {9, 3, "0.5", "0.5"}, {6, 6, "5.5", "1.5"}, {7, 5, "4", "4"}};
  std::string body = "a := blankimage;\naugment a outline " +
                     polygon({{"0", "0"}, {"4", "0"}, {"0", "4"}}) + ";\naugment a outline " +
                     polygon({{"4", "0"}, {"4", "4"}, {"0", "4"}}) +
                     ";\nb := a; sift b retaining (1,1);\n"
                     "say \"square \" & asdecimal weightsum a & \" \" & asdecimal weightsum b;\n";
  for (const Fan& f : fans) {
    const std::string w = std::to_string(f.w), h = std::to_string(f.h);
    const std::pair<std::string, std::string> corners[] = {{"0", "0"}, {w, "0"}, {w, h}, {"0", h}};
    body += "a := blankimage;\n";
    for (int k = 0; k < 4; ++k)
      body +=
          "augment a outline " + polygon({corners[k], corners[(k + 1) % 4], {f.cx, f.cy}}) + ";\n";
    body += "b := a; sift b retaining (1,1);\nsay \"fan " + std::to_string(f.w * f.h) +
            " \" & asdecimal weightsum a & \" \" & asdecimal weightsum b;\n";
  }
  SvRun r = run_images("image a, b", body);
  EXPECT_TRUE(has(r.out, "square 16 16\n")) << r.out;
  for (const Fan& f : fans) {
    const std::string n = std::to_string(f.w * f.h);
    EXPECT_TRUE(has(r.out, "fan " + n + " " + n + " " + n + "\n"))
        << f.w << "x" << f.h << " about (" << f.cx << "," << f.cy << ")\n"
        << r.out;
  }
  EXPECT_EQ(count(r.out, "fan "), std::size(fans));
}

// A closed polygon whose sides are straight joins of the path builder: each
// side gets its control points from the bends at its ends.
std::string bent_polygon(const std::vector<std::pair<std::string, std::string>>& points) {
  std::string out;
  for (const auto& [x, y] : points) out += "(" + x + "," + y + "){bend 1}~~{bend 1}";
  return out + "closed";
}

// A fan: the rectangle (0,0)-(w,h) cut into four triangles about an apex
// inside it, each side straight (by handles at its knots, or by bends).
struct Fan {
  int w, h;
  std::string x, y;
  bool bent;
};

// Fills every fan and the rectangle it covers, and says how many pixels
// differ between the two (0 when the triangles tile the rectangle).
std::string fan_program(const std::vector<Fan>& fans) {
  std::string body;
  for (size_t k = 0; k < fans.size(); ++k) {
    const Fan& f = fans[k];
    const std::string w = std::to_string(f.w), h = std::to_string(f.h);
    const std::vector<std::pair<std::string, std::string>> corners = {
        {"0", "0"}, {w, "0"}, {w, h}, {"0", h}};
    auto side = [&](const std::vector<std::pair<std::string, std::string>>& pts) {
      return f.bent ? bent_polygon(pts) : polygon(pts);
    };
    body += "r := blankimage; augment r outline " + side(corners) + ";\na := blankimage;\n";
    for (int j = 0; j < 4; ++j)
      body += "augment a outline " + side({corners[j], corners[(j + 1) % 4], {f.x, f.y}}) + ";\n";
    body += "a := a - r; sift a discarding (0,0);\nsay \"fan " + std::to_string(k) +
            " \" & asdecimal weightsum a;\n";
  }
  return body;
}

// A random apex strictly inside the w x h rectangle: half the time on a
// multiple of a half pixel (often a pixel centre, or on the lattice line of
// a side), otherwise at a hundredth.
std::string random_coordinate(std::mt19937& rng, int extent) {
  if (rng() % 2 == 0) {
    const int halves = 1 + int(rng() % uint32_t(2 * extent - 1));
    return std::to_string(halves / 2) + (halves % 2 != 0 ? ".5" : "");
  }
  const int hundredths = 1 + int(rng() % uint32_t(100 * extent - 1));
  std::string frac = std::to_string(hundredths % 100);
  return std::to_string(hundredths / 100) + "." + (frac.size() < 2 ? "0" : "") + frac;
}

// Outlines that share an edge decide every pixel centre on it the same way,
// whichever of them traverses the edge in which direction: fans of
// triangles tile their rectangle exactly, pixel centres on the shared edges
// and at the apex included. The cases that once lost a pixel come first
// (a centre on an edge of slope 3/5, a centre at the apex, a few more of
// each), then a sweep of random fans.
TEST(FillRun, FansTileTheirRectangleExactly) {
  std::vector<Fan> fans = {
      {6, 6, "1", "3", false},     {6, 6, "1", "3", true},      {6, 6, "2.5", "1.5", false},
      {6, 6, "2.5", "1.5", true},  {6, 6, "5", "3", false},     {9, 6, "1.5", "1.5", false},
      {9, 5, "1.5", "0.5", false}, {7, 6, "6.5", "5.5", true},  {9, 6, "8.5", "4.5", true},
      {7, 5, "2", "2", false},     {9, 6, "7", "5", false},     {6, 5, "4.5", "3.5", true},
  };
  const size_t fixed = fans.size();
  std::mt19937 rng(20240612);
  for (int k = 0; k < 240; ++k) {
    const int w = 2 + int(rng() % 8), h = 2 + int(rng() % 8);
    const std::string x = random_coordinate(rng, w), y = random_coordinate(rng, h);
    fans.push_back({w, h, x, y, k % 2 == 1});
  }
  SvRun r = run_images("image a, r", fan_program(fans));
  for (size_t k = 0; k < fans.size(); ++k) {
    const Fan& f = fans[k];
    EXPECT_TRUE(has(r.out, "fan " + std::to_string(k) + " 0\n"))
        << (k < fixed ? "listed" : "random") << " fan " << k << ": " << f.w << "x" << f.h
        << " about (" << f.x << "," << f.y << ")" << (f.bent ? " with bends" : " with handles")
        << "\n"
        << paragraph(r.out, "fan " + std::to_string(k) + " ");
  }
  EXPECT_EQ(count(r.out, "fan "), fans.size());
  EXPECT_EQ(r.exit_code, 0) << r.out;
}

// A stroke of an open curve with the point nib runs along the curve and back
// and so covers nothing, even where it passes through pixel centres.
TEST(FillRun, StrokeWithThePointNibCancels) {
  const char* strokes[] = {
      "(0,0)~~handles (0,0) andalso (5,3)~~(5,3)",
      "(0,0){bend 1}~~{bend 1}(5,3)",
      "(0.5,0.5)~~handles (0.5,0.5) andalso (3.5,6.5)~~(3.5,6.5)",
      "(6,1)~~handles (6,1) andalso (1,4)~~(1,4)",
      "(1,1)~~handles (1,1) andalso (4,4)~~(4,4)~~handles (4,4) andalso (7,2.5)~~(7,2.5)",
  };
  std::string body;
  for (const char* s : strokes)
    body += std::string("a := blankimage; augment a stroke ") + s +
            " usingnib dotnib;\nb := a; sift b discarding (0,0);\n"
            "inspect weightsum a, weightsum b;\n";
  SvRun r = run_images("image a, b", body);
  EXPECT_EQ(count(r.out, ">> 0\n"), 2 * std::size(strokes)) << r.out;
}

// A clockwise outline gives negative weights, unless winding checks are on
// and it is filled without a nib: then it takes the opposite weight.
TEST(FillRun, ClockwiseOutlines) {
  const std::string clockwise = polygon({{"0", "0"}, {"0", "2"}, {"3", "2"}, {"3", "0"}});
  SvRun plain = run_images(
      "image a", "a := blankimage; augment a outline " + clockwise + ";\ninspect a, weightsum a;");
  EXPECT_EQ(pixels_shown(plain), "0\n    1 ---\n    0 ---");
  EXPECT_TRUE(has(plain.out, ">> -6\n")) << plain.out;
  SvRun checked = run_images("image a", "windingcheck := 1; a := blankimage;\naugment a outline " +
                                            clockwise + " usingweight 2;\ninspect a, weightsum a;");
  EXPECT_EQ(pixels_shown(checked), "0\n    1 222\n    0 222");
  EXPECT_TRUE(has(checked.out, ">> 12\n")) << checked.out;
  EXPECT_EQ(checked.exit_code, 1) << "no warning";
}

// The figure eight turns zero times: one lobe counts positive, the other
// negative (its pixel centres on the outline fall the other way). Winding
// checks up to 1 let it pass; above 1 it is reported and filled anyway.
TEST(FillRun, FigureEight) {
  const std::string eight = polygon({{"0", "0"}, {"4", "4"}, {"4", "0"}, {"0", "4"}});
  SvRun r = run_images("image a", "a := blankimage; augment a outline " + eight +
                                      ";\ninspect a, weightsum a;\n"
                                      "windingcheck := 1; augment a outline " +
                                      eight +
                                      ";\n"
                                      "windingcheck := 1.5; augment a outline " +
                                      eight +
                                      ";\n"
                                      "windingcheck := 0; inspect weightsum a;");
  EXPECT_EQ(pixels_shown(r), "0\n    3 *...\n    2 **.-\n    1 **.-\n    0 *...") << r.log;
  EXPECT_TRUE(has(r.out, ">> 4\n")) << r.out;
  EXPECT_EQ(count(r.out, "! Strange curve (turning number is zero)."), 1u) << r.out;
  EXPECT_TRUE(has(r.log, "> 1 (ESE) (SSE) 6 (WSW) 4 (WSW) 6 (SSE) (ESE)\n! Strange curve"))
      << r.log;
  EXPECT_TRUE(has(r.out, ">> 12\n")) << "three fills of weight 4\n" << r.out;
}

TEST(FillRun, SiftKeepsAndDrops) {
  // Two rectangles overlapping in a 2x1 block of weight 2.
  const std::string two = "a := blankimage;\naugment a outline " + rectangle("0", "0", "4", "2") +
                          ";\naugment a outline " + rectangle("2", "1", "5", "3") + ";\n";
  struct Case {
    const char* sift;
    int weight;
  };
  const Case cases[] = {
      {"sift a retaining (2,2);", 2},                    // the overlap, at weight 1
      {"sift a retaining (2,2) usingweight 3;", 6},      // the overlap, at weight 3
      {"sift a retaining (1,1);", 10},                   // all but the overlap
      {"sift a retaining (0.5,3);", 12},                 // rounds to (1,3): every pixel once
      {"sift a discarding (0,0);", 12},                  // every nonzero pixel at weight 1
      {"sift a discarding (-1,1) usingweight -2;", -4},  // the overlap at -2
      {"sift a retaining (3,7);", 0},                    // nothing: the image is emptied
  };
  for (const Case& c : cases) {
    SvRun r = run_images("image a", two + c.sift + "\ninspect weightsum a;");
    EXPECT_TRUE(has(r.out, ">> " + std::to_string(c.weight) + "\n")) << c.sift << "\n" << r.out;
    EXPECT_EQ(r.exit_code, 0) << c.sift << "\n" << r.out;
  }
}

TEST(FillRun, ImageArithmeticAndMappings) {
  const std::string letter =
      "a := blankimage; augment a outline " +
      polygon({{"0", "0"}, {"3", "0"}, {"3", "1"}, {"1", "1"}, {"1", "3"}, {"0", "3"}}) + ";\n";
  struct Case {
    const char* expression;
    const char* pixels;
  };
  const Case cases[] = {
      {"a", "0\n    2 *..\n    1 *..\n    0 ***"},
      {"a turned 90", "-3\n    2 ..*\n    1 ..*\n    0 ***"},
      {"a turned 180", "-3\n   -1 ***\n   -2 ..*\n   -3 ..*"},
      {"a turned -90", "0\n   -1 ***\n   -2 *..\n   -3 *.."},
      {"a moved (2,-1)", "2\n    1 *..\n    0 *..\n   -1 ***"},
      {"a xresized -1", "-3\n    2 ..*\n    1 ..*\n    0 ***"},
      {"a yresized -1", "0\n   -1 ***\n   -2 *..\n   -3 *.."},
      {"a xresized 2", "0\n    2 **....\n    1 **....\n    0 ******"},
      {"a + (a moved (1,0))", "0\n    2 **..\n    1 **..\n    0 *22*"},
      {"a - (a moved (0,1))", "0\n    3 -..\n    2 ...\n    1 .--\n    0 ***"},
      {"-a", "0\n    2 -..\n    1 -..\n    0 ---"},
  };
  std::string body = letter;
  for (const Case& c : cases) body += std::string("inspect ") + c.expression + ";\n";
  body +=
      "inspect weightsum (a resized 2), weightsum (a xresized 3 yresized 2), "
      "weightsum (a - a), weightsum (a yresized 0);\n";
  SvRun r = run_images("image a", body);
  for (size_t k = 0; k < std::size(cases); ++k)
    EXPECT_EQ(pixels_shown(r, int(k)), cases[k].pixels) << cases[k].expression << "\n" << r.log;
  EXPECT_TRUE(has(r.out, ">> 20\n>> 30\n>> 0\n>> 0\n")) << r.out;
  EXPECT_EQ(r.exit_code, 1) << r.out;
}

TEST(FillRun, MappingErrorsLeaveTheImage) {
  SvRun r =
      run_images("image a", "a := blankimage; augment a outline " + rectangle("0", "0", "2", "2") +
                                ";\ninspect weightsum (a moved (4095,0));\n"
                                "inspect weightsum (a resized 3000);\n"
                                "inspect weightsum (a turned 45);\n");
  EXPECT_TRUE(has(r.out, "! Too far to move.")) << r.out;
  EXPECT_TRUE(has(r.out, "! Image would become too large.")) << r.out;
  EXPECT_TRUE(has(r.out, "! That mapping is too hard for an image.")) << r.out;
  EXPECT_EQ(count(r.out, ">> 4\n"), 3u) << r.out;
}

// Swapping the axes borrows a row head for each column: 5000 columns are
// fine, one more is beyond the run's capacity.
TEST(FillRun, SwappingAxesOfAVeryWideImage) {
  SvRun r = run_sv_program(
      "keepgoingmode; bracketpair ( );\nimage a; a := blankimage;\n"
      "augment a outline " +
          rectangle("-2998", "0", "-2997", "1") + ";\naugment a outline " +
          rectangle("2001", "0", "2002", "1") +
          ";\ninspect weightsum (a turned 90);\naugment a outline " +
          rectangle("2002", "0", "2003", "1") + ";\ninspect weightsum (a turned 90);\nfinish\n",
      {"-i"});
  EXPECT_TRUE(has(r.out, ">> 2\n! Capacity exceeded [move table size=5000].")) << r.out;
  EXPECT_EQ(r.exit_code, 3);
}

// An equation gives each unknown image a copy: filling one leaves the others.
TEST(FillRun, EquationsCopyImages) {
  SvRun r = run_images("image a, b, c", "a := blankimage; b = a; c = b;\naugment b outline " +
                                            rectangle("0", "0", "3", "1") +
                                            ";\ninspect weightsum a, weightsum b, weightsum c;\n"
                                            "a = b;\n");
  EXPECT_TRUE(has(r.out, ">> 0\n>> 3\n>> 0\n! Redundant or inconsistent equation.")) << r.out;
}

TEST(FillRun, MergeAddsAnImage) {
  SvRun r = run_images("image a, b", "a := blankimage; b := blankimage;\naugment a outline " +
                                         rectangle("0", "0", "2", "2") + ";\naugment b outline " +
                                         rectangle("1", "0", "3", "1") +
                                         ";\naugment a merge b; augment a merge b moved (0,5);\n"
                                         "inspect a, weightsum b;");
  EXPECT_EQ(pixels_shown(r), "0\n    5 .**\n    4 ...\n    3 ...\n    2 ...\n    1 **.\n    0 *2*")
      << r.log;
  EXPECT_TRUE(has(r.out, ">> 2\n")) << "b itself is unchanged\n" << r.out;
}

// Strokes with a nib: a point stroked stamps the nib once; a straight
// stroke fills the nib's envelope along it; the weight option scales the
// ink; of two nib options the last counts; a clockwise outline with a nib is
// reported and filled as it is.
TEST(FillRun, StrokesWithNibs) {
  const std::string square = "q := curvenib (" + rectangle("0", "0", "2", "2") + ");\n";
  const std::string line = "(0,0)~~handles (0,0) andalso (6,0)~~(6,0)";
  SvRun r = run_images(
      "image a; nib q",
      square + "a := blankimage; augment a stroke (5,5) usingnib q;\ninspect a, weightsum a;\n" +
          "a := blankimage; augment a stroke " + line + " usingnib dotnib usingnib q;\n" +
          "inspect a;\n" + "a := blankimage; augment a stroke (1,1) usingnib q usingweight -2;\n" +
          "inspect weightsum a;\nwindingcheck := 1;\na := blankimage; augment a outline " +
          polygon({{"0", "0"}, {"0", "2"}, {"3", "2"}, {"3", "0"}}) + " usingnib q;\n");
  EXPECT_EQ(pixels_shown(r, 0), "5\n    6 **\n    5 **") << r.log;
  EXPECT_TRUE(has(r.out, ">> 4\n")) << r.out;
  EXPECT_EQ(pixels_shown(r, 1), "0\n    1 ********\n    0 ********") << r.log;
  EXPECT_TRUE(has(r.out, ">> -8\n")) << r.out;
  EXPECT_TRUE(has(r.out, "! Backwards curve (turning number is negative).")) << r.out;
}

// Curves whose octant pieces used to be bent off the curve: an S-bend in
// one cubic filled (10,937 pixels; the exact count at pixel centres has
// one more, whose centre lies on the straight side), a gentle cubic stroked with a 2-pixel nib (167), a
// stroke 4 pixels wide along a bend (not a blade 40 wide), the same path
// with the point nib (nothing), and a rectangle of 130 pixels cut by a
// cubic into two outlines that tile it.
TEST(FillRun, CurvesCutIntoOctantsStayOnTheCurve) {
  const std::string cut = "(8.7,0) ~~ handles (2.6,10.9) andalso (7.7,8.9) ~~ (2.7,13)";
  SvRun r = run_images(
      "image a",
      "windingcheck := 1;\na := blankimage; augment a outline (0.125,0.125)\n"
      "  ~~handles (106.125,-165.875) andalso (-79.875,-66.875)~~(-202.875,-154.875)\n"
      "  ~~handles (-202.875,-154.875) andalso (0.125,0.125)~~closed;\ninspect weightsum a;\n"
      "a := blankimage; augment a stroke (0.125,0.125)\n"
      "  ~~handles (21.125,-19.875) andalso (33.125,-7.875)~~(69.125,-44.875)\n"
      "  usingnib roundnib resized 2;\ninspect weightsum a;\n"
      "a := blankimage; augment a stroke (-160,-140)~~handles (-160,0) andalso (0,-60)~~(0,0)\n"
      "  usingnib roundnib resized 4;\ninspect weightsum a;\n"
      "a := blankimage; augment a stroke (-160,-140)~~handles (-160,0) andalso (0,-60)~~(0,0);\n"
      "inspect weightsum a;\nwindingcheck := 0;\na := blankimage;\n"
      "augment a outline (0,0) ~~ handles (0,0) andalso (8.7,0) ~~ " + cut +
          " ~~ handles (2.7,13) andalso (0,13) ~~ (0,13) ~~ handles (0,13) andalso (0,0) ~~ closed;\n"
          "augment a outline (8.7,0) ~~ handles (8.7,0) andalso (10,0) ~~ (10,0) ~~ handles (10,0) "
          "andalso (10,13) ~~ (10,13) ~~ handles (10,13) andalso (2.7,13) ~~ (2.7,13) ~~ handles "
          "(7.7,8.9) andalso (2.6,10.9) ~~ (8.7,0) ~~ closed;\ninspect weightsum a;\n"
          "sift a retaining (1,1); inspect weightsum a;");
  for (const char* w : {">> 10937\n", ">> 167\n", ">> 1007\n", ">> 0\n", ">> 130\n>> 130\n"})
    EXPECT_TRUE(has(r.out, w)) << w << r.out;
}

}  // namespace
}  // namespace sv::test
