// Pens: the convexity check and its errors, the offsets per octant, the
// pen's outline, elliptical pens at several angles, and sweeping a pen
// along a path compared with filling the region it covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "tests/raster/raster_fixture.h"

namespace sv::test {
namespace {

class PenTest : public RasterTest {
 protected:
  void SetUp() override {
    RasterTest::SetUp();
    set_line(";");  // the error path reads on after a bad nib
  }
  void TearDown() override {
    while (!in.input.current.is_text()) in.input.pop_token_list();
    RasterTest::TearDown();
  }

  // The vertices of pen p by its outline, as points in pixels.
  std::vector<Pt> outline(WordPtr p) {
    KnotNodes k = knots();
    const WordPtr h = in.pens.pen_outline(p);
    std::vector<Pt> out;
    WordPtr q = h;
    do {
      out.push_back({k.x(q) / 65536.0, k.y(q) / 65536.0});
      EXPECT_EQ(k.in_kind(q), fixed_controls);
      EXPECT_EQ(k.out_x(q), k.x(q));
      q = k.next(q);
    } while (q != h);
    k.free_knot_list(h);
    return out;
  }
  bool errors_seen() const { return in.errors.run_history == history_errors; }
};

TEST_F(PenTest, SquareCounterClockwiseIsAPen) {
  const WordPtr p = pen_from({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  ASSERT_NE(p, empty_pen);
  EXPECT_FALSE(errors_seen());
  PenNodes n{in.memory};
  EXPECT_TRUE(n.multi(p));
  EXPECT_EQ(n.extent(p), unity);
  const std::vector<Pt> v = outline(p);
  EXPECT_EQ(v.size(), 4u);
  std::set<std::pair<double, double>> got;
  for (Pt q : v) got.insert({q.x, q.y});
  EXPECT_EQ(got, (std::set<std::pair<double, double>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  in.pens.drop_pen_reference(p);
}

TEST_F(PenTest, NotConvexPolygonsAreRefused) {
  const std::vector<std::vector<Pt>> bad = {
      {{0, 0}, {0, 1}, {1, 1}, {1, 0}},             // clockwise
      {{0, 0}, {1, 0}, {1, 0}, {1, 1}},             // a vertex repeated
      {{0, 0}, {2, 0}, {1, 0.5}, {2, 2}, {0, 2}},   // a right turn
      {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}, {0, 1}},  // twice round
  };
  for (const auto& poly : bad) {
    in.errors.run_history = history_clean;
    EXPECT_EQ(pen_from(poly), empty_pen);
    EXPECT_TRUE(errors_seen());
  }
}

TEST_F(PenTest, TooLargeIsRefused) {
  EXPECT_EQ(pen_from({{0, 0}, {4096, 0}, {0, 1}}), empty_pen);
  EXPECT_TRUE(errors_seen());
}

TEST_F(PenTest, OneVertexPen) {
  const WordPtr p = pen_from({{2, 3}});
  ASSERT_NE(p, empty_pen);
  PenNodes n{in.memory};
  EXPECT_FALSE(n.multi(p));
  for (int o = 1; o <= 8; ++o) EXPECT_EQ(n.offset_count(p, o), 0) << o;
  const Point q = in.pens.pen_offset(unity, unity, p);
  EXPECT_EQ(q.x, 2 * unity);
  EXPECT_EQ(q.y, 3 * unity);
  const std::vector<Pt> v = outline(p);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].x, 2);
  in.pens.drop_pen_reference(p);
}

TEST_F(PenTest, OffsetsAreExtremeVertices) {
  // A hexagon; the offset for each direction maximises the dot product
  // with the direction turned right by 90 degrees... that is, the vertex
  // furthest out in the direction itself rotated clockwise a quarter.
  const std::vector<Pt> hex = {{2, 0}, {1, 1.5}, {-1, 1.5}, {-2, 0}, {-1, -1.5}, {1, -1.5}};
  std::vector<Pt> ccw = {hex[4], hex[5], hex[0], hex[1], hex[2], hex[3]};
  const WordPtr p = pen_from(ccw);
  ASSERT_NE(p, empty_pen);
  EXPECT_EQ(in.pens.pen_offset(0, 0, p).x, 0);
  for (int deg = 0; deg < 360; deg += 7) {
    const double a = deg * M_PI / 180;
    const Scaled dx = scaled(std::cos(a)), dy = scaled(std::sin(a));
    const Point q = in.pens.pen_offset(dx, dy, p);
    // The vertex extreme in the direction (dy, -dx).
    double best = -1e9;
    for (Pt v : hex) best = std::max(best, v.x * dy - v.y * dx);
    const double got = q.x / 65536.0 * dy - q.y / 65536.0 * dx;
    EXPECT_NEAR(got, best, 1e-3 * 65536) << deg;
  }
  in.pens.drop_pen_reference(p);
}

TEST_F(PenTest, ReferencesFreeThePenAtTheLast) {
  const WordPtr p = pen_from({{0, 0}, {1, 0}, {0, 1}});
  in.pens.add_pen_reference(p);
  in.pens.drop_pen_reference(p);
  EXPECT_EQ(PenNodes{in.memory}.refs(p), 0);
  in.pens.drop_pen_reference(p);  // freed; the fixture checks the memory
  in.pens.drop_pen_reference(empty_pen);
}

// --- Ellipses --------------------------------------------------------------------

struct Ellipse {
  double major, minor, degrees;
};

TEST_F(PenTest, EllipsesAtSeveralAnglesAreConvexAndFitTheirAxes) {
  const Ellipse cases[] = {{5, 5, 0},  {6, 2, 0},   {6, 2, 90}, {6, 2, 30}, {6, 2, 45},
                           {9, 3, -60}, {1, 1, 0},  {2, 0.5, 10}, {12, 12, 33}, {7, 3, 180}};
  for (const Ellipse& e : cases) {
    SCOPED_TRACE(testing::Message() << e.major << " " << e.minor << " " << e.degrees);
    const WordPtr h = in.pens.ellipse_polygon(scaled(e.major), scaled(e.minor),
                                              Angle(std::lround(e.degrees * one_degree)));
    KnotNodes k = knots();
    // Vertices on half pixels, within half a pixel of the ellipse's box.
    const double a = e.degrees * M_PI / 180, R = e.major / 2, r = e.minor / 2;
    const double xr = std::sqrt(R * R * std::cos(a) * std::cos(a) + r * r * std::sin(a) * std::sin(a));
    const double yr = std::sqrt(R * R * std::sin(a) * std::sin(a) + r * r * std::cos(a) * std::cos(a));
    WordPtr q = h;
    int count = 0;
    do {
      EXPECT_EQ(k.x(q) % 32768, 0);
      EXPECT_EQ(k.y(q) % 32768, 0);
      EXPECT_LE(std::abs(k.x(q) / 65536.0), xr + 0.51);
      EXPECT_LE(std::abs(k.y(q) / 65536.0), yr + 0.51);
      q = k.next(q);
      ASSERT_LT(++count, 500);
    } while (q != h);
    in.errors.run_history = history_clean;
    const WordPtr p = in.pens.polygon_pen(h);
    k.free_knot_list(h);
    EXPECT_NE(p, empty_pen);
    EXPECT_FALSE(errors_seen());
    in.pens.drop_pen_reference(p);
  }
}

TEST_F(PenTest, RoundEllipseIsSymmetricInBothAxes) {
  for (double d : {1.0, 2.0, 3.0, 5.0, 8.0, 13.0}) {
    const WordPtr h = in.pens.ellipse_polygon(scaled(d), scaled(d), 0);
    KnotNodes k = knots();
    std::set<std::pair<Scaled, Scaled>> pts;
    WordPtr q = h;
    do {
      pts.insert({k.x(q), k.y(q)});
      q = k.next(q);
    } while (q != h);
    for (auto [x, y] : pts) {
      EXPECT_TRUE(pts.count({-x, y})) << d << ": " << x << "," << y;
      EXPECT_TRUE(pts.count({x, -y})) << d << ": " << x << "," << y;
    }
    k.free_knot_list(h);
  }
}

// --- Sweeping --------------------------------------------------------------------

// A convex pen swept around a convex polygon covers the polygon grown by
// the pen: filling that grown polygon must give the same pixels.
TEST_F(PenTest, SweptSquareMatchesTheGrownOutline) {
  const WordPtr pen = pen_from({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
  Pixels swept = sweep(polygon({{0, 0}, {10, 0}, {10, 6}, {0, 6}}), pen);
  Pixels filled = fill(polygon({{-1, -1}, {11, -1}, {11, 7}, {-1, 7}}));
  EXPECT_EQ(swept, filled);
  in.pens.drop_pen_reference(pen);
}

// The convex hull of the pairwise sums of two convex polygons'
// vertices: their sum, counter-clockwise.
std::vector<Pt> minkowski_sum(const std::vector<Pt>& a, const std::vector<Pt>& b) {
  std::vector<Pt> pts;
  for (Pt p : a)
    for (Pt q : b) pts.push_back({p.x + q.x, p.y + q.y});
  std::sort(pts.begin(), pts.end(), [](Pt u, Pt v) { return u.x < v.x || (u.x == v.x && u.y < v.y); });
  auto cross = [](Pt o, Pt u, Pt v) { return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x); };
  std::vector<Pt> hull;
  for (int pass = 0; pass < 2; ++pass) {
    const size_t start = hull.size();
    for (Pt p : pts) {
      while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0)
        hull.pop_back();
      hull.push_back(p);
    }
    hull.pop_back();
    std::reverse(pts.begin(), pts.end());
  }
  return hull;
}

TEST_F(PenTest, SweptPolygonsAlongSlopesMatchTheirSums) {
  const std::vector<std::vector<Pt>> pens = {
      {{0, -1.5}, {1.5, 0}, {0, 1.5}, {-1.5, 0}},
      {{-1, -0.5}, {1, -0.5}, {1.5, 0.5}, {-0.5, 1}},
      {{0, 0}, {2, 1}, {1, 2}}};
  const std::vector<std::vector<Pt>> paths = {
      {{0, 0}, {12, 3}, {4, 10}}, {{0, 0}, {9, 0}, {9, 9}, {0, 9}}, {{1, 1}, {7, 2}, {9, 8}, {2, 6}}};
  for (const auto& nib : pens)
    for (const auto& path : paths) {
      SCOPED_TRACE(testing::Message() << "nib " << nib.size() << " path " << path.size());
      const WordPtr pen = pen_from(nib);
      ASSERT_NE(pen, empty_pen);
      Pixels swept = sweep(polygon(path), pen);
      Pixels filled = fill(polygon(minkowski_sum(path, nib)));
      EXPECT_EQ(swept, filled);
      in.pens.drop_pen_reference(pen);
    }
}

TEST_F(PenTest, RoundPenAlongACircleMakesARing) {
  const WordPtr h = in.pens.ellipse_polygon(scaled(3), scaled(3), 0);
  const WordPtr pen = in.pens.polygon_pen(h);
  knots().free_knot_list(h);
  for (double r : {4.0, 8.0, 15.0}) {
    SCOPED_TRACE(r);
    // The two sides of the stroke: the outer envelope minus the inner one.
    Pixels outer = sweep(circle(0, 0, r), pen);
    Pixels disk = fill(circle(0, 0, r + 1.5));
    int differ = 0;
    for (auto [at, w] : disk) differ += outer.count(at) ? 0 : 1;
    for (auto [at, w] : outer) differ += disk.count(at) ? 0 : 1;
    EXPECT_LE(differ, int(8 * r)) << "the envelope is not near the grown disk";
    for (auto [at, w] : outer) EXPECT_EQ(w, 1);
  }
  in.pens.drop_pen_reference(pen);
}

}  // namespace
}  // namespace sv::test
