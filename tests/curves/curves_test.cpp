// Curves against independent references: the octant pieces of a spec are
// the path's own cubics between two of their times; filled outlines agree
// with an exact winding count at pixel centres and with FreeType; strokes
// agree with FreeType's fill of the Minkowski sum of the path and the nib's
// polygon; the point nib's stroke of an open path is empty; rectangles and
// fans cut by curves tile; the turning count follows the tangent. The
// shapes are seeded random outlines of the families in curve_reference.h.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/curves/curve_reference.h"
#include "tests/raster/raster_fixture.h"

namespace sv::test {
namespace {

class CurvesTest : public RasterTest {
 protected:
  WordPtr knots_of(const Outline& o) {
    std::vector<Pt> pts;
    for (const Cubic& c : o) {
      pts.push_back({c.p0.x, c.p0.y});
      pts.push_back({c.p1.x, c.p1.y});
      pts.push_back({c.p2.x, c.p2.y});
    }
    return cubic_cycle(pts);
  }
  PixelWeights fill_outline(const Outline& o) {
    PixelWeights w;
    for (auto [at, v] : fill(knots_of(o))) w[at] = v;
    return w;
  }
  // The stroke of the open path with the pen, as the picture command makes
  // it: the path and its way back as one cycle, both sides swept.
  PixelSet stroke(const std::vector<Cubic>& path, WordPtr pen) {
    Outline there_and_back = path;
    for (size_t j = path.size(); j-- > 0;)
      there_and_back.push_back({path[j].p3, path[j].p2, path[j].p1, path[j].p0});
    WordPtr h = edges().new_picture();
    const Fill fill{h, pen, 1, true, false};
    const WordPtr spec = spec_of(knots_of(there_and_back), pen, true);
    if (pen == empty_pen)
      in.digitizer.fill_contour(spec, fill);
    else
      in.envelopes.sweep_pen_outline(spec, fill);
    expect_well_formed(h);
    PixelSet s;
    for (auto [at, v] : nonzero(pixels_of(h))) s.insert(at);
    edges().free_picture(h);
    return s;
  }
  // An elliptical pen with these diameters, the major axis turned by theta.
  WordPtr ellipse_pen(Scaled major, Scaled minor, Angle theta) {
    const WordPtr h = in.pens.ellipse_polygon(major, minor == 0 ? major : minor, theta);
    const WordPtr pen = in.pens.polygon_pen(h);
    knots().free_knot_list(h);
    return pen;
  }
  std::vector<Vec> nib_polygon(WordPtr pen) {
    KnotNodes k = knots();
    const WordPtr h = in.pens.pen_outline(pen);
    std::vector<Vec> v;
    WordPtr q = h;
    do {
      v.push_back({k.x(q) / 65536.0, k.y(q) / 65536.0});
      q = k.next(q);
    } while (q != h);
    k.free_knot_list(h);
    return v;
  }
};

// The eight symmetries of the square.
Vec orient(Vec p, int o) {
  if (o & 1) p.x = -p.x;
  if (o & 2) p.y = -p.y;
  if (o & 4) std::swap(p.x, p.y);
  return p;
}
Outline orient(const Outline& o, int k) {
  Outline r;
  for (const Cubic& c : o)
    r.push_back({orient(c.p0, k), orient(c.p1, k), orient(c.p2, k), orient(c.p3, k)});
  return r;
}

// The distance from p to the curve c between times lo and hi, and the
// time where it is least.
std::pair<double, double> distance_to(const Cubic& c, Vec p, double lo = 0, double hi = 1) {
  auto dist = [&](double t) {
    const Vec d = c.at(t) - p;
    return std::hypot(d.x, d.y);
  };
  double best = lo, bd = dist(lo);
  const int steps = 64;
  for (int j = 1; j <= steps; ++j) {
    const double t = lo + (hi - lo) * j / steps;
    if (dist(t) < bd) bd = dist(t), best = t;
  }
  double a = std::max(lo, best - (hi - lo) / steps), b = std::min(hi, best + (hi - lo) / steps);
  for (int it = 0; it < 100; ++it) {
    const double m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
    if (dist(m1) < dist(m2))
      b = m2;
    else
      a = m1;
  }
  return {dist((a + b) / 2), (a + b) / 2};
}

// Every piece of the spec of o, taken back to true coordinates, against
// the cubic of the path it came from: the largest distance, in pixels,
// from a point of a piece (11 on each) to that cubic near the piece's
// times. Distances rather than times: where a control sits on its knot the
// curve barely moves there, and times are loose while points are not.
double largest_bend(KnotNodes k, WordPtr spec, const Outline& o) {
  double worst = 0;
  WordPtr p = spec;
  do {
    const int code = k.in_x(p);
    while (k.out_kind(p) != 0) {
      const WordPtr q = k.next(p);
      auto back = [&](Scaled x, Scaled y) {
        const Point t = from_octant(x, y, code);
        return Vec{t.x / 65536.0, t.y / 65536.0};
      };
      const Cubic piece{back(k.x(p), k.y(p)), back(k.out_x(p), k.out_y(p)),
                        back(k.in_x(q), k.in_y(q)), back(k.x(q), k.y(q))};
      const Cubic& c = o[(k.in_kind(q) + int(o.size()) - 1) % int(o.size())];
      const double t0 = distance_to(c, piece.p0).second, t1 = distance_to(c, piece.p3).second;
      const double lo = std::max(0.0, std::min(t0, t1) - 0.05),
                   hi = std::min(1.0, std::max(t0, t1) + 0.05);
      for (int j = 0; j <= 10; ++j)
        worst = std::max(worst, distance_to(c, piece.at(j / 10.0), lo, hi).first);
      p = q;
    }
    p = k.next(p);
  } while (p != spec);
  return worst;
}

TEST_F(CurvesTest, OctantPiecesLieOnTheirCurves) {
  ShapeMaker make(2301);
  for (Family f : all_families) {
    double worst = 0;
    int shapes = 0;
    for (int it = 0; it < 25; ++it) {
      const Outline base = make.make(f);
      for (int o = 0; o < 8; ++o) {
        const Outline shape = orient(base, o);
        const WordPtr spec = spec_of(knots_of(shape));
        const double bend = largest_bend(knots(), spec, shape);
        knots().free_knot_list(spec);
        ++shapes;
        worst = std::max(worst, bend);
        // A few units of 2^-16 pixel: the rounding of the splits.
        EXPECT_LT(bend, 24 / 65536.0) << family_name(f) << " shape " << it << " orientation " << o;
      }
    }
    std::printf(
        "[ figures  ] %-16s %4d outlines: largest distance of a piece from its curve %.2f/65536 "
        "px\n",
        family_name(f), shapes, worst * 65536);
  }
}

// The pieces that a clamp used to bend: an S-bend in one cubic (from the
// reports) and a cubic that crosses the diagonal twice.
TEST_F(CurvesTest, PiecesOfKnownBentCurvesStayOnThem) {
  const Outline shapes[] = {
      {{{0.125, 0.125}, {106.125, -165.875}, {-79.875, -66.875}, {-202.875, -154.875}},
       line({-202.875, -154.875}, {0.125, 0.125})},
      {{{0, 0}, {0.2, 4}, {8, 4.4}, {8.4, 8.8}}, line({8.4, 8.8}, {0, 0})},
      {{{0, 0}, {8.7, 0}, {8.7, 0}, {8.7, 0}},
       {{8.7, 0}, {2.6, 10.9}, {7.7, 8.9}, {2.7, 13}},
       line({2.7, 13}, {0, 13}),
       line({0, 13}, {0, 0})},
  };
  for (const Outline& s : shapes)
    for (int o = 0; o < 8; ++o) {
      const Outline shape = orient(s, o);
      const WordPtr spec = spec_of(knots_of(shape));
      EXPECT_LT(largest_bend(knots(), spec, shape), 24 / 65536.0) << o;
      knots().free_knot_list(spec);
    }
}

// Mismatched pixels allowed against a reference: one, or 1% of the
// boundary.
int fill_tolerance(const PixelSet& reference) {
  return std::max(1, boundary_pixels(reference) / 100);
}

// FreeType flattens its curves to within a small part of a pixel, so its
// own pixels differ from the exact count at centres very near the curve:
// against it, 3% of the boundary, and FreeType's own departures from the
// exact count are not held against us. Ties are left out throughout.
int freetype_tolerance(const PixelSet& reference, int freetype_off) {
  return std::max(1, 3 * boundary_pixels(reference) / 100) + freetype_off;
}

TEST_F(CurvesTest, FilledOutlinesAgreeWithExactWindingAndFreeType) {
  FreeTypeFill ft;
  if (!ft.ok()) GTEST_SKIP() << "FreeType does not start";
  ShapeMaker make(23);
  int total = 0, exact_agree = 0, ft_agree = 0, ft_exact = 0;
  for (Family f : all_families) {
    int shapes = 0, agree = 0, agree_ft = 0, largest = 0;
    for (int it = 0; it < 50; ++it) {
      const Outline shape = orient(make.make(f), it % 8);
      const PixelWeights got = fill_outline(shape);
      const PixelWeights want = winding_at_centres({shape});
      const PixelSet want_set = inked(want), ft_set = ft.fill({shape});
      const int off = weight_mismatches(got, want, {shape});
      const int off_ft = set_mismatches(inked(got), ft_set, {shape});
      const int ft_self = set_mismatches(ft_set, want_set, {shape});
      ++shapes;
      agree += off <= fill_tolerance(want_set);
      agree_ft += off_ft <= freetype_tolerance(want_set, 0);
      ft_exact += ft_self <= fill_tolerance(want_set);
      largest = std::max(largest, off);
      EXPECT_LE(off, fill_tolerance(want_set))
          << family_name(f) << " shape " << it << ": " << want_set.size() << " pixels inside";
      EXPECT_LE(off_ft, freetype_tolerance(want_set, ft_self))
          << family_name(f) << " shape " << it << " against FreeType";
    }
    std::printf(
        "[ figures  ] fills %-16s %3d outlines, %3d agree with the exact count, %3d with "
        "FreeType within 3%% of the boundary (most pixels off the exact count: %d)\n",
        family_name(f), shapes, agree, agree_ft, largest);
    total += shapes, exact_agree += agree, ft_agree += agree_ft;
  }
  std::printf(
      "[ figures  ] fills: %d outlines, %d agree with the exact count, %d with FreeType; FreeType "
      "itself agrees with the exact count on %d\n",
      total, exact_agree, ft_agree, ft_exact);
}

// A random open path of one or two cubics of the bending families.
std::vector<Cubic> random_path(ShapeMaker& make, int it) {
  const Family fams[] = {Family::SBend, Family::Concave, Family::NearDegenerate, Family::Convex};
  const Family f = fams[it % 4];
  const double size = make.uniform(10, 50);
  std::vector<Cubic> path;
  Vec a = make.point(size);
  const int n = 1 + it % 2;
  for (int j = 0; j < n; ++j) {
    const Vec b = make.point(size);
    path.push_back(f == Family::Convex ? Cubic{a, make.point(size), make.point(size), b}
                                       : make.cubic(f, a, b, size));
    a = b;
  }
  return path;
}

TEST_F(CurvesTest, StrokesAgreeWithTheMinkowskiSumOfPathAndNib) {
  FreeTypeFill ft;
  if (!ft.ok()) GTEST_SKIP() << "FreeType does not start";
  ShapeMaker make(1723);
  struct Nib {
    const char* name;
    std::function<WordPtr()> make;
  };
  const Nib nibs[] = {
      {"round", [&] { return ellipse_pen(scaled(make.uniform(1, 8)), 0, 0); }},
      {"elliptical",
       [&] {
         const double major = make.uniform(2, 9);
         return ellipse_pen(scaled(major), scaled(major * make.uniform(0.2, 0.8)),
                            Angle(make.uniform(0, 180) * 1048576));
       }},
      {"square",
       [&] {
         const double s = std::round(make.uniform(1, 6) * 2) / 4;
         return pen_from({{-s, -s}, {s, -s}, {s, s}, {-s, s}});
       }},
      {"triangle",
       [&] {
         return pen_from({{-2, -1}, {2.5, -1.5}, {0.5, 3}});
       }},
  };
  int total = 0, agreeing = 0, agreeing_exact = 0;
  for (const Nib& nib : nibs) {
    int strokes = 0, agree = 0, agree_exact = 0, largest_share = 0;
    for (int it = 0; it < 40; ++it) {
      const std::vector<Cubic> path = random_path(make, it);
      const WordPtr pen = nib.make();
      ASSERT_NE(pen, empty_pen);
      const PixelSet got = stroke(path, pen);
      PixelSet want, exact;
      std::vector<Outline> parts;
      for (const auto& part : minkowski_parts(path, nib_polygon(pen))) {
        for (auto at : ft.fill(part)) want.insert(at);
        for (auto at : inked(winding_at_centres(part))) exact.insert(at);
        parts.insert(parts.end(), part.begin(), part.end());
      }
      in.pens.drop_pen_reference(pen);
      const int off = set_mismatches(got, want, parts),
                off_exact = set_mismatches(got, exact, parts);
      const int allowed = freetype_tolerance(want, 0);
      ++strokes;
      agree += off <= allowed;
      agree_exact += off_exact <= fill_tolerance(exact);
      largest_share = std::max(largest_share, 1000 * off / std::max(1, boundary_pixels(want)));
      EXPECT_LE(off, freetype_tolerance(want, set_mismatches(want, exact, parts)))
          << nib.name << " stroke " << it << ": " << want.size() << " pixels";
      EXPECT_LE(off_exact, fill_tolerance(exact))
          << nib.name << " stroke " << it << " against the exact sum";
    }
    std::printf(
        "[ figures  ] strokes %-10s %3d, %3d agree with FreeType within 3%% of the boundary "
        "(most off: %.1f%%), %3d with the exact count\n",
        nib.name, strokes, agree, largest_share / 10.0, agree_exact);
    total += strokes, agreeing += agree, agreeing_exact += agree_exact;
  }
  std::printf("[ figures  ] strokes: %d, %d agree with FreeType, %d with the exact count\n", total,
              agreeing, agreeing_exact);
}

TEST_F(CurvesTest, PointNibStrokeOfAnOpenPathIsEmpty) {
  ShapeMaker make(4);
  for (int it = 0; it < 200; ++it) {
    const std::vector<Cubic> path = random_path(make, it);
    EXPECT_TRUE(stroke(path, empty_pen).empty()) << "path " << it;
  }
  // From the reports: the path doubled had 1,495 pixels.
  EXPECT_TRUE(stroke({{{-160, -140}, {-160, 0}, {0, -60}, {0, 0}}}, empty_pen).empty());
}

// Outlines filled one by one that together cover a rectangle: every pixel
// of it once, none outside.
void expect_tiles(CurvesTest& t, const std::vector<Outline>& parts, int w, int h,
                  const std::string& what, std::function<PixelWeights(const Outline&)> fill) {
  PixelWeights sum;
  for (const Outline& o : parts)
    for (auto [at, v] : fill(o)) sum[at] += v;
  int wrong = 0;
  for (int m = 0; m < w; ++m)
    for (int n = 0; n < h; ++n) wrong += sum.count({m, n}) && sum[{m, n}] == 1 ? 0 : 1;
  for (auto [at, v] : sum)
    if (v != 0 && (at.first < 0 || at.first >= w || at.second < 0 || at.second >= h)) ++wrong;
  EXPECT_EQ(wrong, 0) << what;
  (void)t;
}

TEST_F(CurvesTest, RectanglesAndFansCutByCurvesTile) {
  auto fill = [&](const Outline& o) { return fill_outline(o); };
  // From the reports: a 10 x 13 rectangle cut by one cubic.
  const Cubic cut{{8.7, 0}, {2.6, 10.9}, {7.7, 8.9}, {2.7, 13}};
  const Cubic back{cut.p3, cut.p2, cut.p1, cut.p0};
  expect_tiles(
      *this,
      {{line({0, 0}, {8.7, 0}), cut, line({2.7, 13}, {0, 13}), line({0, 13}, {0, 0})},
       {line({8.7, 0}, {10, 0}), line({10, 0}, {10, 13}), line({10, 13}, {2.7, 13}), back}},
      10, 13, "the reported rectangle", fill);
  ShapeMaker make(77);
  for (int it = 0; it < 150; ++it) {
    const int w = 4 + int(make.rng()() % 20), h = 4 + int(make.rng()() % 20);
    // Rectangles cut from the bottom side to the top by a cubic whose
    // controls lie anywhere inside.
    auto inside = [&] { return make.grid({make.uniform(0, w), make.uniform(0, h)}); };
    const Vec a = make.grid({make.uniform(0, w), 0}),
              b = make.grid({make.uniform(0, w), double(h)});
    const Cubic c{a, inside(), inside(), b};
    const Cubic r{b, c.p2, c.p1, a};
    expect_tiles(*this,
                 {{line({0, 0}, a), c, line(b, {0, double(h)}), line({0, double(h)}, {0, 0})},
                  {line(a, {double(w), 0}), line({double(w), 0}, {double(w), double(h)}),
                   line({double(w), double(h)}, b), r}},
                 w, h, "rectangle " + std::to_string(it), fill);
    // Fans: curved spokes from a point inside to the four corners.
    const Vec m = make.grid({make.uniform(1, w - 1), make.uniform(1, h - 1)});
    const Vec corners[] = {{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}};
    std::vector<Cubic> spokes;
    for (Vec k : corners) spokes.push_back({m, inside(), inside(), k});
    std::vector<Outline> fan;
    for (int j = 0; j < 4; ++j) {
      const Cubic& s = spokes[j];
      const Cubic& u = spokes[(j + 1) % 4];
      fan.push_back({s, line(s.p3, u.p3), {u.p3, u.p2, u.p1, u.p0}});
    }
    // The spokes may cross each other: the fan still adds up to the
    // rectangle, with weights that cancel outside it.
    expect_tiles(*this, fan, w, h, "fan " + std::to_string(it), fill);
  }
}

// The turning number of an outline from its tangent: the tangent's angle
// followed along each cubic, and the turn at each knot; -99 when a knot
// turns back by nearly 180 degrees, where either sense is right.
int tangent_turns(const Outline& o) {
  double total = 0;
  auto angle = [](Vec d) { return std::atan2(d.y, d.x); };
  auto wrap = [](double a) {
    while (a > M_PI) a -= 2 * M_PI;
    while (a < -M_PI) a += 2 * M_PI;
    return a;
  };
  auto dir_at = [](const Cubic& c, double t) {
    Vec d = c.velocity(t);
    if (std::hypot(d.x, d.y) < 1e-9)
      d = t < 0.5 ? c.at(std::min(1.0, t + 1e-4)) - c.at(t) : c.at(t) - c.at(t - 1e-4);
    return d;
  };
  for (size_t j = 0; j < o.size(); ++j) {
    const Cubic& c = o[j];
    double prev = angle(dir_at(c, 0));
    for (int s = 1; s <= 4000; ++s) {
      const double a = angle(dir_at(c, s / 4000.0));
      total += wrap(a - prev);
      prev = a;
    }
    const double corner = wrap(angle(dir_at(o[(j + 1) % o.size()], 0)) - prev);
    if (std::abs(corner) > M_PI - 0.05) return -99;
    total += corner;
  }
  return int(std::lround(total / (2 * M_PI)));
}

TEST_F(CurvesTest, TurningCountFollowsTheTangent) {
  ShapeMaker make(991);
  for (Family f : all_families)
    for (int it = 0; it < 30; ++it) {
      const Outline shape = orient(make.make(f), it % 8);
      const WordPtr spec = spec_of(knots_of(shape));
      const int turns = in.octants.turning_count;
      knots().free_knot_list(spec);
      const int want = tangent_turns(shape);
      if (want == -99) continue;
      EXPECT_EQ(turns, want) << family_name(f) << " shape " << it;
    }
}

// The digitizer's bisection, given a cubic that climbs between its ends but
// whose controls are out of order (as octant pieces may be), takes the
// steps right and up in the order the curve crosses the lattice lines:
// random cubics whose derivative stays positive while its middle
// coefficient is negative, in x, in y or both, against the crossings
// worked out in doubles. Where the curve passes within a few units of a
// lattice point, either order is right.
TEST_F(CurvesTest, BisectionFollowsClimbingCubicsWithControlsOutOfOrder) {
  std::mt19937 rng(6007);
  auto uniform = [&](double lo, double hi) {
    return lo + (hi - lo) * double(rng() % 1000001) / 1000000.0;
  };
  // Bernstein coefficients of a derivative that stays positive: e1 may be
  // negative as long as e1^2 < e0 e2.
  auto climbing = [&](double span, bool out_of_order) {
    const double e0 = uniform(0.05, 1), e2 = uniform(0.05, 1);
    const double e1 = out_of_order ? -uniform(0, 0.98) * std::sqrt(e0 * e2) : uniform(0, 1);
    const double scale = span / (e0 + e1 + e2);
    const double x0 = uniform(-3, 3) * 65536;
    return std::array<int32_t, 4>{int32_t(std::lround(x0)), int32_t(std::lround(x0 + e0 * scale)),
                                  int32_t(std::lround(x0 + (e0 + e1) * scale)),
                                  int32_t(std::lround(x0 + (e0 + e1 + e2) * scale))};
  };
  Digitizer& d = in.digitizer;
  int cubics = 0, exact = 0, with_ties = 0;
  for (int it = 0; it < 4000; ++it) {
    const auto x = climbing(uniform(0.5, 30) * 65536, it % 3 != 1);
    const auto y = climbing(uniform(0.5, 30) * 65536, it % 3 != 0);
    const int32_t xc = int32_t(rng() % 2), yc = int32_t(rng() % 2);
    const Cubic c{{double(x[0]), double(y[0])},
                  {double(x[1]), double(y[1])},
                  {double(x[2]), double(y[2])},
                  {double(x[3]), double(y[3])}};
    // The crossings of the lattice lines x = xc + 65536 i and y = yc +
    // 65536 j, in the order of their times; each coordinate climbs, so
    // each line is crossed once.
    struct Event {
      double t;
      bool up;
      double miss;  // how far from the lattice point the curve passes
    };
    std::vector<Event> events;
    auto crossings = [&](int axis) {
      const double a = axis == 0 ? c.p0.x : c.p0.y, b = axis == 0 ? c.p3.x : c.p3.y;
      const int32_t bias = axis == 0 ? xc : yc;
      for (int64_t k = int64_t(std::floor((a - bias) / 65536)) + 1; bias + 65536.0 * k <= b; ++k) {
        const double line = bias + 65536.0 * k;
        double lo = 0, hi = 1;
        for (int j = 0; j < 70; ++j) {
          const double mid = (lo + hi) / 2;
          ((axis == 0 ? c.at(mid).x : c.at(mid).y) < line ? lo : hi) = mid;
        }
        const Vec at = c.at(hi);
        const double other = axis == 0 ? at.y - yc : at.x - xc;
        const double miss = std::abs(other - 65536 * std::round(other / 65536));
        events.push_back({hi, axis == 1, miss});
      }
    };
    crossings(0);
    crossings(1);
    std::sort(events.begin(), events.end(),
              [](const Event& a, const Event& b) { return a.t < b.t; });
    d.move_table[0] = 0;
    d.move_count = 0;
    d.build_move_table(x[0], x[1], x[2], x[3], y[0], y[1], y[2], y[3], xc, yc);
    std::vector<bool> got;  // true for a step up
    for (int32_t k = 0; k <= d.move_count; ++k) {
      if (k > 0) got.push_back(true);
      for (int32_t j = k > 0 ? 1 : 0; j < d.move_table[k]; ++j) got.push_back(false);
      ASSERT_GE(d.move_table[k], k > 0 ? 1 : 0) << "cubic " << it << ": a move backwards";
    }
    ++cubics;
    ASSERT_EQ(got.size(), events.size()) << "cubic " << it;
    bool same = true, tied = false;
    for (size_t j = 0; j < events.size(); ++j) {
      if (got[j] == events[j].up) continue;
      same = false;
      // A swapped pair of steps at a lattice point the curve all but meets.
      const bool swap = j + 1 < events.size() && got[j + 1] == events[j].up &&
                        events[j + 1].up != events[j].up &&
                        std::min(events[j].miss, events[j + 1].miss) < 8;
      EXPECT_TRUE(swap) << "cubic " << it << ": step " << j << " of " << events.size();
      if (!swap) break;
      tied = true;
      ++j;
    }
    exact += same;
    with_ties += tied;
  }
  std::printf(
      "[ figures  ] bisection: %d climbing cubics, %d with every step in order, %d more with "
      "steps swapped only at lattice points within 8 units of the curve\n",
      cubics, exact, with_ties);
}

}  // namespace
}  // namespace sv::test
