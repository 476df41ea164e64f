// Octant pieces, the digitizer's choices at lattice points and filled
// contours read back pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/raster/raster_fixture.h"

namespace sv::test {
namespace {

TEST(CrossingTime, EdgeCasesOfTheQuadratic) {
  EXPECT_EQ(crossing_time(-1, 5, 5), 0);                   // already negative
  EXPECT_EQ(crossing_time(1, 1, 1), no_crossing);          // stays positive
  EXPECT_EQ(crossing_time(0, 0, 0), no_crossing);          // identically zero
  EXPECT_EQ(crossing_time(1, 1, 0), fraction_one);         // reaches 0 at the end only
  EXPECT_EQ(crossing_time(0, -1, 5), 0);                   // starts at 0 and dips
  EXPECT_EQ(crossing_time(0, 0, -1), 0);
  // e0 = 1, e2 = -1, e1 = 0: B(t) = 1 - 2t, crossing at one half.
  EXPECT_NEAR(crossing_time(fraction_one, 0, -fraction_one), fraction_one / 2, 2);
  // A dip below zero in the middle: 1 - 4t(1-t) ... touches at t = 1/2.
  Fraction t = crossing_time(fraction_one, -fraction_one - 1000, fraction_one);
  EXPECT_LT(t, fraction_one / 2);
  EXPECT_GT(t, fraction_one / 2 - fraction_one / 100);
  // The path queries ask with any differences: the halvings' sums wrap
  // (the sanitizer build stops at an overflow) and a time still comes out.
  const int32_t big = INT32_MAX, least = INT32_MIN;
  const int32_t extremes[][3] = {{big, least, big},  {big, -big, -big}, {big, big, least},
                                 {1, least, least},  {big, 0, least},   {2017404851, 689770071, -big}};
  for (const auto& e : extremes) {
    t = crossing_time(e[0], e[1], e[2]);
    EXPECT_GE(t, 0);
    EXPECT_LE(t, no_crossing);
  }
}

TEST(OctantTransforms, RoundTripAndCodes) {
  for (int code = 1; code <= 8; ++code) {
    const Point t = to_octant(123456, -654321, code);
    const Point b = from_octant(t.x, t.y, code);
    EXPECT_EQ(b.x, 123456);
    EXPECT_EQ(b.y, -654321);
    EXPECT_EQ(octant_by_number[number_of_octant[code]], code);
  }
  // Each octant's directions land in the first octant.
  const std::pair<int, double> dirs[] = {{1, 20}, {5, 70}, {6, 110}, {2, 160},
                                         {4, 200}, {8, 250}, {7, 290}, {3, 340}};
  for (auto [code, deg] : dirs) {
    const double a = deg * M_PI / 180;
    const Point t = to_octant(scaled(std::cos(a)), scaled(std::sin(a)), code);
    EXPECT_GE(t.x, 0) << code;
    EXPECT_GE(t.y, 0) << code;
  }
}

TEST_F(RasterTest, SquareRunsTurnOnceEachWay) {
  WordPtr s = spec_of(polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
  EXPECT_EQ(in.octants.turning_count, 1);
  // Right, up, left, down with the corners turned through empty runs.
  EXPECT_EQ(run_codes(s).size(), 8u);
  knots().free_knot_list(s);
  s = spec_of(polygon({{0, 0}, {0, 4}, {4, 4}, {4, 0}}));
  EXPECT_EQ(in.octants.turning_count, -1);
  knots().free_knot_list(s);
}

TEST_F(RasterTest, CircleHasEightRunsAndTurnsWithItsSense) {
  WordPtr s = spec_of(circle(0, 0, 10));
  EXPECT_EQ(in.octants.turning_count, 1);
  std::vector<int> codes = run_codes(s);
  EXPECT_EQ(codes.size(), 8u);
  knots().free_knot_list(s);
  s = spec_of(circle(0, 0, 10, true));
  EXPECT_EQ(in.octants.turning_count, -1);
  EXPECT_EQ(run_codes(s).size(), 8u);
  knots().free_knot_list(s);
}

TEST_F(RasterTest, LeftwardLevelSideTakesCodeFour) {
  // The top side of a square runs left on the level: with y negated too it
  // counts as the octant below the axis.
  WordPtr s = spec_of(polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
  std::vector<int> codes = run_codes(s);
  bool four = false, two = false;
  KnotNodes k = knots();
  WordPtr p = s;
  do {
    if (k.out_kind(p) == 4) four = true;
    if (k.out_kind(p) == 2) two = true;
    p = k.next(p);
  } while (p != s);
  EXPECT_TRUE(four);
  EXPECT_FALSE(two);
  knots().free_knot_list(s);
}

TEST_F(RasterTest, OneKnotCycleGetsEveryOctant) {
  KnotNodes k = knots();
  WordPtr h = k.new_knot(scaled(2.5), scaled(1.5));
  k.set_in_kind(h, fixed_controls);
  k.set_out_kind(h, fixed_controls);
  for (int w = 3; w <= 6; ++w) k.set_word(h, w, w % 2 ? scaled(2.5) : scaled(1.5));
  WordPtr s = spec_of(h);
  EXPECT_EQ(run_codes(s).size(), 8u);
  EXPECT_EQ(in.octants.turning_count, 1);
  k.free_knot_list(s);
}

TEST_F(RasterTest, CoordinatesBeyondTheLimitAreCutBackOnce) {
  KnotNodes k = knots();
  WordPtr h = polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  k.set_x(k.next(h), 268402688);
  set_line(";");
  WordPtr s = spec_of(h);
  EXPECT_EQ(in.errors.run_history, history_errors);
  Scaled largest = 0;
  WordPtr p = s;
  do {
    const Point t = from_octant(k.x(p), k.y(p), k.in_kind(p) == 0 ? k.in_x(p) : k.out_kind(p));
    if (t.x > largest) largest = t.x;
    p = k.next(p);
  } while (p != s);
  EXPECT_EQ(largest, spec_coordinate_limit);
  knots().free_knot_list(s);
  while (!in.input.current.is_text()) in.input.pop_token_list();
}

// A cubic that is steep, then shallow, then steep again crosses the
// diagonal twice inside one quadrant: the piece between the crossings goes
// back across, towards the next knot as seen from the exchanged octant.
TEST_F(RasterTest, CubicCrossingTheDiagonalTwiceStaysMonotone) {
  WordPtr s = spec_of(cubic_cycle({{0, 0}, {0.2, 4}, {8, 4.4}, {8.4, 8.8}, {8.4, 8.8}, {0, 0},
                                   }));
  KnotNodes k = knots();
  std::vector<int> codes;
  WordPtr p = s;
  do {
    while (k.out_kind(p) != 0) {
      const WordPtr q = k.next(p);
      EXPECT_LE(k.x(p), k.x(q));
      EXPECT_LE(k.y(p), k.y(q));
      p = q;
    }
    p = k.next(p);
  } while (p != s);
  // Up the steep start, the shallow middle, the steep end: octants 5, 1, 5.
  std::vector<int> runs = run_codes(s);
  int changes_in_first_quadrant = 0;
  for (size_t j = 0; j + 1 < runs.size(); ++j)
    if ((runs[j] == 1 && runs[j + 1] == 5) || (runs[j] == 5 && runs[j + 1] == 1))
      ++changes_in_first_quadrant;
  EXPECT_GE(changes_in_first_quadrant, 2);
  k.free_knot_list(s);
  Pixels px = fill(cubic_cycle({{0, 0}, {0.2, 4}, {8, 4.4}, {8.4, 8.8}, {8.4, 8.8}, {0, 0}}));
  for (auto [at, w] : px) EXPECT_EQ(std::abs(w), 1);
}

// With snapping on and the grain 0 (one pixel), the points where a contour
// runs vertically (directions 90 and 270 degrees) move to whole pixel
// columns and those where it runs level (0 and 180) to whole rows; above 1
// the diagonal points move as well, and the axis points stay put.
TEST_F(RasterTest, SnappingPutsVerticalAndHorizontalPointsOnWholePixels) {
  for (Scaled snap : {unity, 2 * unity}) {
    in.symbols.internal[int_snapping] = snap;
    in.symbols.internal[int_grain_size] = 0;
    WordPtr s = spec_of(circle(0.3, 0.2, 5.4));
    KnotNodes k = knots();
    int vertical = 0, horizontal = 0;
    WordPtr p = s;
    do {
      if (k.out_kind(p) == 0) {
        const int from = number_of_octant[k.out_x(p)];
        const int to = number_of_octant[k.in_x(k.next(p))];
        const Point t = from_octant(k.x(p), k.y(p), k.out_x(p));
        if ((from == 2 && to == 3) || (from == 6 && to == 7)) {
          ++vertical;
          EXPECT_EQ(t.x % unity, 0) << t.x;
        }
        if ((from == 8 && to == 1) || (from == 4 && to == 5)) {
          ++horizontal;
          EXPECT_EQ(t.y % unity, 0) << t.y;
        }
      }
      p = k.next(p);
    } while (p != s);
    EXPECT_EQ(vertical, 2);
    EXPECT_EQ(horizontal, 2);
    k.free_knot_list(s);
  }
  in.symbols.internal[int_snapping] = 0;
}

// --- Filled contours ------------------------------------------------------------

struct Box {
  double x0, y0, x1, y1;
  int pixels;
};

TEST_F(RasterTest, RectanglesFillExactPixelCounts) {
  const Box boxes[] = {
      {0, 0, 3, 2, 6},        // integer corners: the 3 x 2 pixels inside
      {-2, -3, 1, 4, 21},     // across the origin
      {0.5, 0.5, 3.5, 2.5, 6},  // half-pixel corners: the pixel centres inside
      {0.2, 0.2, 0.8, 0.8, 1},  // one pixel centre inside
      {0.2, 0.2, 0.4, 0.4, 0},  // none
      {0, 0, 100, 1, 100},
  };
  for (const Box& b : boxes) {
    SCOPED_TRACE(testing::Message() << b.x0 << "," << b.y0 << " " << b.x1 << "," << b.y1);
    Pixels p = fill(polygon({{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}}));
    EXPECT_EQ(int(p.size()), b.pixels);
    EXPECT_EQ(weight(p), b.pixels);
  }
}

TEST_F(RasterTest, IntegerRectangleCoversExactlyItsPixels) {
  Pixels p = fill(polygon({{1, 2}, {4, 2}, {4, 5}, {1, 5}}));
  Pixels want;
  for (int x = 1; x < 4; ++x)
    for (int y = 2; y < 5; ++y) want[{x, y}] = 1;
  EXPECT_EQ(p, want);
}

TEST_F(RasterTest, ClockwiseContourGetsNegativeWeight) {
  // The digitizer adds the weight with the path's sense: clockwise is
  // negative (the picture command turns it round for contours).
  Pixels p = fill(polygon({{0, 0}, {0, 2}, {3, 2}, {3, 0}}), 2);
  EXPECT_EQ(p.size(), 6u);
  EXPECT_EQ(weight(p), -12);
}

TEST_F(RasterTest, TrianglesOfIntegerCorners) {
  // The right triangle (0,0) (6,0) (0,6): pixels whose centre lies inside,
  // centres on the diagonal taken by the lattice rule.
  Pixels p = fill(polygon({{0, 0}, {6, 0}, {0, 6}}));
  int inside = 0;
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 6; ++y)
      if (x + y + 1 < 6) ++inside;
  const int on_diagonal = 6;  // centres with x + y + 1 = 6
  EXPECT_GE(int(p.size()), inside);
  EXPECT_LE(int(p.size()), inside + on_diagonal);
  for (auto [at, w] : p) {
    EXPECT_EQ(w, 1);
    EXPECT_LE(at.first + at.second + 1, 6) << at.first << "," << at.second;
  }
}

// Two shapes that share a side cover their union once: no pixel twice,
// none left out. Sides of many slopes through lattice points.
TEST_F(RasterTest, SharedSidesNeitherOverlapNorLeaveGaps) {
  const std::vector<Pt> tops = {{3, 9}, {1, 9}, {9, 3}, {9, 1}, {5, 5}, {2, 7}, {7, 2}, {4.5, 9}};
  for (Pt t : tops) {
    SCOPED_TRACE(testing::Message() << "apex " << t.x << "," << t.y);
    Pixels whole = fill(polygon({{0, 0}, {9, 0}, {9, 9}, {0, 9}}));
    Pixels a = fill(polygon({{0, 0}, {t.x, t.y}, {0, 9}}));
    Pixels b = fill(polygon({{0, 0}, {9, 0}, {9, 9}, {t.x, t.y}}));
    Pixels c = fill(polygon({{t.x, t.y}, {9, 9}, {0, 9}}));
    Pixels sum = a;
    for (auto [at, w] : b) sum[at] += w;
    for (auto [at, w] : c) sum[at] += w;
    EXPECT_EQ(nonzero(sum), whole);
  }
}

// An outline and the same outline reversed give opposite weights at every
// pixel: each edge decides its lattice points alone, whichever way it is
// traversed. Random polygons with a fixed seed, their vertices anywhere or
// on half pixels (so that sides pass through pixel centres and start at
// them), their sides straight with controls at the knots or at the thirds.
TEST_F(RasterTest, ReversedPolygonsCancelPixelByPixel) {
  std::mt19937 rng(4099);
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rng() % 100000) / 100000.0; };
  for (int it = 0; it < 1500; ++it) {
    const int n = 3 + int(rng() % 6);
    const double cx = uniform(-10, 10), cy = uniform(-10, 10);
    std::vector<Pt> corners;
    for (int k = 0; k < n; ++k) {
      const double angle = 2 * M_PI * (k + uniform(0, 0.7)) / n, r = uniform(1, 9);
      Pt c{cx + r * std::cos(angle), cy + r * std::sin(angle)};
      if (it % 2 == 1) c = {std::round(2 * c.x) / 2, std::round(2 * c.y) / 2};
      corners.push_back(c);
    }
    std::vector<Pt> pts;
    for (int k = 0; k < n; ++k) {
      const Pt a = corners[k], b = corners[(k + 1) % n];
      pts.push_back(a);
      if (it % 4 < 2) {
        pts.push_back(a);
        pts.push_back(b);
      } else {
        pts.push_back({a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3});
        pts.push_back({b.x - (b.x - a.x) / 3, b.y - (b.y - a.y) / 3});
      }
    }
    Pixels sum = fill(cubic_cycle(pts));
    for (auto [at, w] : fill(cubic_cycle(reversed(pts)))) sum[at] += w;
    for (auto [at, w] : nonzero(sum)) {
      ADD_FAILURE() << "polygon " << it << ": pixel (" << at.first << "," << at.second
                    << ") has weight " << w;
      break;
    }
  }
}

TEST_F(RasterTest, FilledCirclesAtSeveralRadii) {
  for (double r : {1.0, 2.5, 5.0, 10.0, 30.0}) {
    SCOPED_TRACE(r);
    Pixels p = fill(circle(0, 0, r));
    // Symmetric under the eight reflections of the lattice about (0, 0)
    // for a centre on a lattice point: check the four-fold one.
    for (auto [at, w] : p) {
      EXPECT_EQ(w, 1);
      EXPECT_TRUE(p.count({-1 - at.first, at.second}));
      EXPECT_TRUE(p.count({at.first, -1 - at.second}));
    }
    const double area = M_PI * r * r;
    EXPECT_NEAR(double(p.size()), area, 4 * r + 2);
  }
}

TEST_F(RasterTest, FigureEightFillsBothLoopsWithOppositeWeights) {
  // A bow tie: the left loop counter-clockwise, the right one clockwise.
  const std::vector<Pt> tie = {{0, 0}, {8, 4}, {8, 0}, {0, 4}};
  Pixels p = fill(polygon(tie));
  WordPtr s = spec_of(polygon(tie));
  EXPECT_EQ(in.octants.turning_count, 0);
  knots().free_knot_list(s);
  int pos = 0, neg = 0;
  for (auto [at, w] : p) (w > 0 ? pos : neg) += 1;
  EXPECT_GT(pos, 0);
  EXPECT_EQ(pos, neg);
}

TEST_F(RasterTest, EvenedOutMovesKeepTheirTotal) {
  Digitizer& d = in.digitizer;
  const int32_t moves[] = {2, 3, 1, 3, 2};
  for (int j = 0; j < 5; ++j) d.move_table[j] = moves[j];
  d.even_out_moves(0, 4);
  const int32_t want[] = {2, 2, 3, 2, 2};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(d.move_table[j], want[j]) << j;
  // Fewer than four entries stay as they are.
  d.move_table[0] = 1, d.move_table[1] = 5, d.move_table[2] = 1;
  d.even_out_moves(0, 2);
  EXPECT_EQ(d.move_table[1], 5);
}

TEST_F(RasterTest, LineEntriesPerRow) {
  WordPtr h = edges().new_picture();
  edges().current_picture = h;
  in.digitizer.line_entries(32768, -32768, 32768, 163840, 1);
  int entries = 0;
  for (WordPtr r = nodes().lowest_row(h); r != h; r = nodes().row_up(r))
    for (WordPtr e = nodes().new_edges(r); is_entry(e); e = nodes().next_entry(e)) {
      ++entries;
      EXPECT_EQ(entry_key(nodes().code(e)) - nodes().col_offset(h), 1);
      EXPECT_EQ(entry_change(nodes().code(e)), -1);
    }
  EXPECT_EQ(entries, 3);
  EXPECT_EQ(nodes().row_min(h) - zero_offset, 0);
  EXPECT_EQ(nodes().row_max(h) - zero_offset, 2);
  // Both ends in one rounded row: nothing.
  in.digitizer.line_entries(0, 0, 5 * unity, 10000, 1);
  edges().free_picture(h);
}

TEST_F(RasterTest, RunsOfFiveThousandRowsStop) {
  WordPtr h = edges().new_picture();
  edges().current_picture = h;
  in.digitizer.check_run_rows(0, 4999);  // accepted
  EXPECT_THROW(in.digitizer.check_run_rows(0, 5000), EndOfRun);
  edges().free_picture(h);
}

}  // namespace
}  // namespace sv::test
