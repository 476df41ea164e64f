// The choice of control points, path by path: every join form against the
// independent reference (curls, directions before and after a knot,
// tensions and bounded tensions, explicit control points, cycles broken and
// unbroken, random paths), the exact straight line, the circle through four
// points, and the degenerate paths (one knot, coincident knots, a cycle of
// two, a zero direction).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/paths/paths_fixture.h"

namespace sv::test {
namespace {

using reference::curl_end;
using reference::direction_end;
using reference::End;
using reference::Path;
using reference::Point;

Path open_path(std::vector<Point> z, End start = curl_end(1), End end = curl_end(1)) {
  Path r;
  r.knots = std::move(z);
  r.tension_out.assign(r.knots.size(), 1);
  r.tension_in.assign(r.knots.size(), 1);
  r.start = start;
  r.end = end;
  return r;
}

Path cycle_path(std::vector<Point> z) {
  Path r = open_path(std::move(z));
  r.cycle = true;
  return r;
}

Path with_tensions(Path r, size_t k, double out, double in) {
  r.tension_out[k] = out;
  r.tension_in[(k + 1) % r.knots.size()] = in;
  return r;
}

struct Case {
  const char* name;
  Path path;
};

std::vector<Case> join_forms() {
  const std::vector<Point> arch = {{0, 0}, {30, 40}, {80, 45}, {100, 0}};
  return {
      {"CurlsAtBothEnds", open_path(arch)},
      {"ZeroCurl", open_path(arch, curl_end(0), curl_end(0))},
      {"LargeAndSmallCurls", open_path(arch, curl_end(3.5), curl_end(0.25))},
      {"DirectionAtTheStart", open_path(arch, direction_end(0, 1))},
      {"DirectionAtTheEnd", open_path(arch, curl_end(1), direction_end(1, -2))},
      {"DirectionsAtBothEnds", open_path(arch, direction_end(-1, 1), direction_end(1, 1))},
      {"OneSegmentBetweenTwoDirections",
       open_path({{0, 0}, {50, 0}}, direction_end(1, 1), direction_end(1, -1))},
      {"OneSegmentCurlAndDirection", open_path({{0, 0}, {50, 10}}, curl_end(1), direction_end(0, -1))},
      {"TensionTwo", with_tensions(open_path(arch), 1, 2, 2)},
      {"TensionsDifferOnTheTwoSides", with_tensions(open_path(arch), 1, 2, 3)},
      {"LeastTension", with_tensions(open_path(arch), 0, 0.75, 0.75)},
      {"LargeTensionAtAnEnd", with_tensions(open_path(arch), 2, 1, 12)},
      {"BoundedTensionThatDoesNotBind", with_tensions(open_path(arch), 1, -1, -1)},
      // Leaving at 10 degrees and arriving at -80: the incoming control
      // point would lie beyond the tangents' meeting point.
      {"BoundedTensionThatBinds",
       with_tensions(open_path({{0, 0}, {100, 0}}, direction_end(0.98481, 0.17365),
                               direction_end(0.17365, -0.98481)),
                     0, 1, -1)},
      // An S: the bound does not apply.
      {"BoundedTensionOnAnS",
       with_tensions(open_path({{0, 0}, {100, 0}}, direction_end(1, 1), direction_end(1, 1)), 0, -1,
                     -1)},
      {"CircleThroughFourPoints", cycle_path({{100, 0}, {0, 100}, {-100, 0}, {0, -100}})},
      {"IrregularCycle", cycle_path({{0, 0}, {60, -10}, {90, 40}, {30, 70}, {-20, 30}})},
      {"CycleWithTensions", with_tensions(cycle_path({{0, 0}, {60, -10}, {90, 40}, {30, 70}}), 2,
                                          1.5, -2)},
      {"CycleOfTwo", cycle_path({{0, 0}, {40, 10}})},
      {"CycleOfThree", cycle_path({{0, 0}, {40, 0}, {20, 30}})},
  };
}

class JoinForms : public PathTest, public ::testing::WithParamInterface<Case> {};

TEST_P(JoinForms, AgreeWithTheReference) {
  const Case& c = GetParam();
  const std::string text = path_text(c.path);
  eval(text);
  EXPECT_EQ(new_log(), "") << text;
  expect_all_fixed();
  expect_controls_near(reference::choose(as_read(c.path)), 1e-3, text);
}

INSTANTIATE_TEST_SUITE_P(Paths, JoinForms, ::testing::ValuesIn(join_forms()),
                         [](const auto& info) { return std::string(info.param.name); });

// Random paths, open and closed, with every kind of end and tension.
TEST_F(PathTest, RandomPathsAgreeWithTheReference) {
  uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  const double tensions[] = {1, 1, 1, 1.25, 0.8, 3, -1, -1.5};
  for (int round = 0; round < 60; ++round) {
    const int m = 2 + next(7);
    Path r;
    Point z = {0, 0};
    for (int k = 0; k < m; ++k) {
      r.knots.push_back(z);
      // Chords of 10 to 60 units in any direction, on a grid of 1/4.
      const double a = next(360) * M_PI / 180, len = 10 + next(50);
      z += Point(std::round(4 * len * std::cos(a)) / 4, std::round(4 * len * std::sin(a)) / 4);
      r.tension_out.push_back(tensions[next(8)]);
      r.tension_in.push_back(tensions[next(8)]);
    }
    r.cycle = m > 2 && next(3) == 0;
    auto end = [&]() {
      switch (next(4)) {
        case 0:
          return curl_end(next(2) == 0 ? 0 : 2);
        case 1:
          return direction_end(next(21) - 10, next(21) - 10 + 0.5);
        default:
          return curl_end(1);
      }
    };
    r.start = end();
    r.end = end();
    const std::string text = path_text(r);
    eval(text);
    EXPECT_EQ(new_log(), "") << text;
    expect_all_fixed();
    expect_controls_near(reference::choose(as_read(r)), 1e-3, text);
  }
}

// A straight segment of tension 1 rounds a third of its chord by the sign:
// (c + 1) / 3 for a positive chord, (c - 1) / 3 for a negative one.
TEST_F(PathTest, StraightSegmentsAreExact) {
  eval("(0,0)~~(3.00002,0)");  // 196609
  std::vector<KnotWords> k = knots();
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[1].x, 196609);
  EXPECT_EQ(k[0].out_x, 65536);
  EXPECT_EQ(k[1].in_x, 131073);
  EXPECT_EQ(k[0].out_y, 0);
  EXPECT_EQ(k[1].in_y, 0);
  eval("(0,0)~~(-3.00002,0)");
  k = knots();
  EXPECT_EQ(k[0].out_x, -65536);
  EXPECT_EQ(k[1].in_x, -131073);
  // Another tension puts the control points at a third of the chord over
  // the tension: 3 / (3 * 2) of 60 is 10.
  eval("(0,0)~~taut 2 andalso 3~~(60,0)");
  k = knots();
  EXPECT_EQ(k[0].out_x, 10 * unity);
  EXPECT_NEAR(units(k[1].in_x), 60 - 60.0 / 9, 1e-4);
}

// The classic check: a smooth closed curve through four points of a circle
// leaves each point along the tangent, its control points 4/3 tan(22.5)
// of the radius away.
TEST_F(PathTest, CircleThroughFourPointsHasTheKnownControlDistance) {
  for (double r : {1.0, 10.0, 250.0}) {
    const std::string s = num(r);
    eval("(" + s + ",0)~~(0," + s + ")~~(-" + s + ",0)~~(0,-" + s + ")~~closed");
    std::vector<KnotWords> k = knots();
    ASSERT_EQ(k.size(), 4u);
    const double want = 4.0 / 3 * std::tan(M_PI / 8) * r;
    for (size_t j = 0; j < 4; ++j) {
      const Point z(units(k[j].x), units(k[j].y));
      const Point out(units(k[j].out_x), units(k[j].out_y));
      const Point in(units(k[j].in_x), units(k[j].in_y));
      EXPECT_NEAR(std::abs(out - z), want, 2e-4 * r + 1e-4) << r;
      EXPECT_NEAR(std::abs(in - z), want, 2e-4 * r + 1e-4) << r;
      // Tangent: perpendicular to the radius, counter-clockwise.
      EXPECT_NEAR(std::arg((out - z) / z), M_PI / 2, 1e-5) << r;
      EXPECT_NEAR(std::arg((z - in) / z), M_PI / 2, 1e-5) << r;
    }
  }
}

TEST_F(PathTest, OneKnotCycleHasItsControlsOnTheKnot) {
  for (const char* text : {"(3,4)~~closed", "(3,4)&closed", "(3,4){1,0}~~closed"}) {
    eval(text);
    std::vector<KnotWords> k = knots();
    ASSERT_EQ(k.size(), 1u) << text;
    EXPECT_EQ(k[0].in_kind, fixed_controls) << text;
    EXPECT_EQ(k[0].out_kind, fixed_controls) << text;
    for (int32_t w : {k[0].in_x, k[0].out_x}) EXPECT_EQ(w, 3 * unity) << text;
    for (int32_t w : {k[0].in_y, k[0].out_y}) EXPECT_EQ(w, 4 * unity) << text;
  }
}

TEST_F(PathTest, CoincidentKnotsMakeASegmentOfNoLength) {
  eval("(5,6)~~(5,6)");
  std::vector<KnotWords> k = knots();
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0].out_kind, fixed_controls);
  EXPECT_EQ(k[1].in_kind, fixed_controls);
  for (int32_t w : {k[0].out_x, k[1].in_x}) EXPECT_EQ(w, 5 * unity);
  for (int32_t w : {k[0].out_y, k[1].in_y}) EXPECT_EQ(w, 6 * unity);
  // In the middle of a path the free sides beside the short segment become
  // curls of 1, so each neighbouring segment is straight.
  eval("(0,0)~~(30,30)~~(30,30)~~(60,0)");
  expect_all_fixed();
  Path straight = open_path({{0, 0}, {30, 30}});
  reference::Controls want = reference::choose(straight);
  want.push_back({{30, 30}, {30, 30}});
  reference::Controls second = reference::choose(open_path({{30, 30}, {60, 0}}));
  want.push_back(second[0]);
  expect_controls_near(want, 1e-4, "coincident middle knots");
}

// A direction of (0,0) says nothing: the path is the same as without it.
TEST_F(PathTest, ZeroDirectionIsNoDirection) {
  eval("(0,0)~~(20,30)~~(50,10)");
  std::vector<KnotWords> plain = knots();
  for (const char* text : {"(0,0){0,0}~~(20,30)~~(50,10)", "(0,0)~~{0,0}(20,30){0,0}~~(50,10)"}) {
    eval(text);
    std::vector<KnotWords> k = knots();
    ASSERT_EQ(k.size(), plain.size());
    for (size_t j = 0; j < k.size(); ++j) {
      EXPECT_EQ(k[j].out_x, plain[j].out_x) << text;
      EXPECT_EQ(k[j].out_y, plain[j].out_y) << text;
      EXPECT_EQ(k[j].in_x, plain[j].in_x) << text;
      EXPECT_EQ(k[j].in_y, plain[j].in_y) << text;
    }
  }
}

// A direction given before or after a knot breaks a cycle there: the
// stretch runs from the knot round to itself, with that direction at both
// ends.
TEST_F(PathTest, DirectionBreaksACycle) {
  const std::vector<Point> z = {{0, 0}, {50, 20}, {40, 60}, {-10, 40}};
  Path open = open_path({z[0], z[1], z[2], z[3], z[0]}, direction_end(1, -1), direction_end(1, -1));
  for (const char* text : {"(0,0){1,-1}~~(50,20)~~(40,60)~~(-10,40)~~closed",
                           "(0,0)~~(50,20)~~(40,60)~~(-10,40)~~{1,-1}closed"}) {
    eval(text);
    expect_all_fixed();
    expect_controls_near(reference::choose(open), 2e-4, text);
  }
}

// Explicit control points fix their segment, and the free side after them
// leaves in the direction they give.
TEST_F(PathTest, ExplicitControlsGiveTheNextDirection) {
  eval("(0,0)~~handles (10,10) andalso (20,10)~~(30,0)~~(60,20)");
  std::vector<KnotWords> k = knots();
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[0].out_x, 10 * unity);
  EXPECT_EQ(k[0].out_y, 10 * unity);
  EXPECT_EQ(k[1].in_x, 20 * unity);
  EXPECT_EQ(k[1].in_y, 10 * unity);
  Path rest = open_path({{30, 0}, {60, 20}}, direction_end(10, -10));
  reference::Controls want = {{{10, 10}, {20, 10}}, reference::choose(rest)[0]};
  expect_controls_near(want, 2e-4, "after explicit controls");
  // A control point on its knot says nothing about the direction: a curl.
  eval("(0,0)~~handles (10,10) andalso (30,0)~~(30,0)~~(60,20)");
  want = {{{10, 10}, {30, 0}}, reference::choose(open_path({{30, 0}, {60, 20}}))[0]};
  expect_controls_near(want, 2e-4, "after a control point on its knot");
}

// Every error in a path expression is repaired: the path is then exactly
// the one written with the repair.
TEST_F(PathTest, ErrorsInJoinsAreRepaired) {
  const struct {
    const char* wrong;
    const char* repaired;
    const char* message;
  } cases[] = {
      {"(0,0)~~taut 0.5~~(10,10)~~(20,0)", "(0,0)~~(10,10)~~(20,0)", "Improper taut value"},
      {"(0,0)~~taut noless 0.6~~(10,10)", "(0,0)~~taut noless 1~~(10,10)", "Improper taut value"},
      {"(0,0){bend -1}~~(10,10)~~(20,0)", "(0,0)~~(10,10)~~(20,0)", "Improper bend"},
      {"(0,0)&(10,0)~~(20,10)", "(0,0)~~(10,0)~~(20,10)", "Curves don't touch"},
      {"(0,0){u,1}~~(10,10)", "(0,0){0,1}~~(10,10)", "Unknown x part has been replaced by 0"},
      {"(0,0)~~handles v andalso (2,1)~~(3,0)", "(0,0)~~handles (0,0) andalso (2,1)~~(3,0)",
       "Not a coord"},
      {"(0,0)~~taut 2 {0,1}(10,10)", "(0,0)~~taut 2~~{0,1}(10,10)", "Missing '~~' has been inserted"},
  };
  for (const auto& c : cases) {
    eval(c.repaired);
    EXPECT_EQ(new_log(), "") << c.repaired;
    const std::vector<KnotWords> want = knots();
    eval(c.wrong);
    const std::string log = new_log();
    EXPECT_NE(log.find(c.message), std::string::npos) << c.wrong << "\n" << log;
    const std::vector<KnotWords> got = knots();
    ASSERT_EQ(got.size(), want.size()) << c.wrong;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].in_kind, want[k].in_kind) << c.wrong;
      EXPECT_EQ(got[k].out_kind, want[k].out_kind) << c.wrong;
      EXPECT_EQ(got[k].x, want[k].x) << c.wrong << " knot " << k;
      EXPECT_EQ(got[k].y, want[k].y) << c.wrong << " knot " << k;
      // The words of a side that ends the path mean nothing.
      if (got[k].in_kind != end_of_path) {
        EXPECT_EQ(got[k].in_x, want[k].in_x) << c.wrong << " knot " << k;
        EXPECT_EQ(got[k].in_y, want[k].in_y) << c.wrong << " knot " << k;
      }
      if (got[k].out_kind != end_of_path) {
        EXPECT_EQ(got[k].out_x, want[k].out_x) << c.wrong << " knot " << k;
        EXPECT_EQ(got[k].out_y, want[k].out_y) << c.wrong << " knot " << k;
      }
    }
  }
}

// Both ratios stop at 4: a segment that leaves and arrives backwards (the
// denominator of the speed vanishes), with tension 1 or the least one, and
// a large curl at a taut end.
TEST_F(PathTest, SpeedAndCurlRatiosStopAtFour) {
  ControlPoints& c = in.controls;
  const Fraction one = fraction_one;
  EXPECT_EQ(c.speed_factor(0, -one, 0, -one, unity), fraction_four);
  EXPECT_EQ(c.speed_factor(0, -one, 0, -one, 49152), fraction_four);
  // Straight on: a third.
  EXPECT_NEAR(c.speed_factor(0, one, 0, one, unity), one / 3, 2);
  // A large curl at an end of tension 4 (both orders of the tensions).
  EXPECT_EQ(c.curl_factor(4000 * unity, 4 * unity, unity), fraction_four);
  EXPECT_EQ(c.curl_factor(4000 * unity, 4 * unity, 8 * unity), fraction_four);
  // A curl of 1 between equal tensions other than 1 is still 1.
  EXPECT_NEAR(c.curl_factor(unity, 2 * unity, 2 * unity), one, 64);
}

}  // namespace
}  // namespace sv::test
