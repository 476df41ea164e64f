// The path queries against cubics evaluated in double precision: points
// and control points at a time (de Casteljau), subpaths, direction times
// (the first root of the tangent's cross product with the direction, or a
// corner the direction lies in), and intersection times (the first pair of
// segments whose curves meet, found by subdividing bounding boxes).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/paths/paths_fixture.h"

namespace sv::test {
namespace {

using reference::Point;

// One cubic segment: its four control points.
using Cubic = std::array<Point, 4>;

Point at(const Cubic& c, double t) {
  const double s = 1 - t;
  return s * s * s * c[0] + 3 * s * s * t * c[1] + 3 * s * t * t * c[2] + t * t * t * c[3];
}

// The two halves of c at t.
std::pair<Cubic, Cubic> split_at(const Cubic& c, double t) {
  const Point a = c[0] + t * (c[1] - c[0]), b = c[1] + t * (c[2] - c[1]), d = c[2] + t * (c[3] - c[2]);
  const Point e = a + t * (b - a), f = b + t * (d - b);
  const Point g = e + t * (f - e);
  return {{c[0], a, e, g}, {g, f, d, c[3]}};
}

double cross(Point a, Point b) { return a.real() * b.imag() - a.imag() * b.real(); }
double dot(Point a, Point b) { return a.real() * b.real() + a.imag() * b.imag(); }

class QueryTest : public PathTest {
 protected:
  // The segments of the register's path.
  std::vector<Cubic> cubics() {
    std::vector<KnotWords> k = knots();
    std::vector<Cubic> out;
    const size_t n = k.front().in_kind == end_of_path ? k.size() - 1 : k.size();
    for (size_t j = 0; j < n; ++j) {
      const KnotWords& a = k[j];
      const KnotWords& b = k[(j + 1) % k.size()];
      out.push_back({Point(units(a.x), units(a.y)), Point(units(a.out_x), units(a.out_y)),
                     Point(units(b.in_x), units(b.in_y)), Point(units(b.x), units(b.y))});
    }
    return out;
  }
  // The register's known pair, in units.
  Point pair() {
    EXPECT_EQ(type(), PairTuple);
    if (type() != PairTuple) return {};
    return {units(value(part(0))), units(value(part(1)))};
  }
  double number() {
    EXPECT_EQ(type(), NumericKnown);
    return units(value());
  }
};

// Random smooth paths: open ones and cycles through 2 to 6 points.
std::vector<std::string> random_paths(int count, uint32_t seed) {
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  std::vector<std::string> out;
  for (int j = 0; j < count; ++j) {
    const int m = 2 + next(5);
    std::string s;
    for (int k = 0; k < m; ++k) {
      if (k > 0) s += "~~";
      s += "(" + std::to_string(next(200) - 100) + "," + std::to_string(next(200) - 100) + ")";
    }
    if (m > 2 && next(2) == 0) s += "~~closed";
    out.push_back(s);
  }
  return out;
}

TEST_F(QueryTest, PointsAndControlPointsAtATime) {
  for (const std::string& path : random_paths(25, 7)) {
    eval(path);
    const std::vector<Cubic> cs = cubics();
    const double n = static_cast<double>(cs.size());
    for (double t : {0.0, 0.25, 0.5, 0.73, 1.0, 1.4, 2.999, n - 0.1}) {
      if (t > n) continue;
      const double tr = as_read(t);
      const size_t k = std::min(static_cast<size_t>(tr), cs.size() - 1);
      const double f = tr - k;
      auto [left, right] = split_at(cs[k], f);
      eval("spot " + num(t) + " on (" + path + ")");
      const Point p = pair();
      EXPECT_NEAR(std::abs(p - at(cs[k], f)), 0, 2e-3) << path << " at " << t;
      if (f > 0 && f < 1) {
        eval("inhandle " + num(t) + " on (" + path + ")");
        EXPECT_NEAR(std::abs(pair() - left[2]), 0, 2e-3) << path << " at " << t;
        eval("outhandle " + num(t) + " on (" + path + ")");
        EXPECT_NEAR(std::abs(pair() - right[1]), 0, 2e-3) << path << " at " << t;
      }
    }
  }
}

// A subpath is the path cut at both times: its knots and control points
// are those of the halves.
TEST_F(QueryTest, SubpathsAreThePathCutAtBothTimes) {
  for (const std::string& path : random_paths(25, 11)) {
    eval(path);
    const std::vector<Cubic> cs = cubics();
    const double n = static_cast<double>(cs.size());
    for (auto [a, b] : {std::pair{0.3, 0.8}, std::pair{0.25, 1.75}, std::pair{1.0, n},
                        std::pair{0.5, n - 0.5}}) {
      if (b > n || a >= b) continue;
      // What the cut should give, segment by segment.
      std::vector<Cubic> want;
      const double ar = as_read(a), br = as_read(b);
      for (size_t k = static_cast<size_t>(ar); k < cs.size() && k < br; ++k) {
        const double lo = std::max(ar - k, 0.0), hi = std::min(br - k, 1.0);
        Cubic c = split_at(cs[k], hi).first;
        if (lo > 0) c = split_at(c, lo / hi).second;
        want.push_back(c);
      }
      // The second cut is made at a time measured on the shortened segment,
      // to 16 bits: its error grows with the segment's speed.
      auto tolerance = [&](size_t k) {
        const Cubic& c = want[k];
        return 1e-3 + 5e-5 * (std::abs(c[1] - c[0]) + std::abs(c[2] - c[1]) + std::abs(c[3] - c[2])) /
                          std::max(br - ar, 0.1);
      };
      eval("subcurve (" + num(a) + "," + num(b) + ") on (" + path + ")");
      std::vector<Cubic> got = cubics();
      ASSERT_EQ(got.size(), want.size()) << path << " from " << a << " to " << b;
      for (size_t k = 0; k < got.size(); ++k)
        for (int j = 0; j < 4; ++j)
          EXPECT_NEAR(std::abs(got[k][j] - want[k][j]), 0, tolerance(k)) << path << " from " << a << " to " << b;
      // Backwards it is the same path reversed.
      eval("subcurve (" + num(b) + "," + num(a) + ") on (" + path + ")");
      std::vector<Cubic> back = cubics();
      ASSERT_EQ(back.size(), want.size());
      for (size_t k = 0; k < back.size(); ++k)
        for (int j = 0; j < 4; ++j)
          EXPECT_NEAR(std::abs(back[back.size() - 1 - k][3 - j] - want[k][j]), 0, tolerance(k)) << path;
    }
  }
}

// The first time the path heads in direction d: at a corner the direction
// lies within, or at the first root of the tangent's cross product with d
// where the tangent points along d.
std::optional<double> direction_time(const std::vector<Cubic>& cs, bool cycle, Point d) {
  Point last_end;
  for (size_t k = 0; k <= cs.size(); ++k) {
    if (k == cs.size() && !cycle) return std::nullopt;
    const Cubic& c = cs[k % cs.size()];
    const Point a = c[1] - c[0], b = c[2] - c[1], e = c[3] - c[2];
    const Point start = std::abs(a) > 0 ? a : std::abs(b) > 0 ? b : e;
    if (k > 0) {
      // The turn from the last end direction to this start direction.
      const double turn = std::arg(start / last_end), towards = std::arg(d / last_end);
      if ((turn >= 0 && towards >= 0 && towards <= turn) || (turn <= 0 && towards <= 0 && towards >= turn))
        return static_cast<double>(k);
      if (k == cs.size()) return std::nullopt;
    }
    // cross(B'(t), d) in Bernstein form, as a polynomial in t.
    const double A = cross(a, d), B = cross(b, d), C = cross(e, d);
    const double qa = A - 2 * B + C, qb = 2 * (B - A), qc = A;
    std::vector<double> roots;
    if (std::abs(qa) < 1e-12) {
      if (std::abs(qb) > 1e-12) roots.push_back(-qc / qb);
    } else {
      const double disc = qb * qb - 4 * qa * qc;
      if (disc >= 0) {
        roots.push_back((-qb - std::sqrt(disc)) / (2 * qa));
        roots.push_back((-qb + std::sqrt(disc)) / (2 * qa));
      }
    }
    std::sort(roots.begin(), roots.end());
    for (double t : roots) {
      if (t < 0 || t > 1) continue;
      const double s = 1 - t;
      const Point tangent = s * s * a + 2 * s * t * b + t * t * e;
      if (dot(tangent, d) > 0) return k + t;
    }
    last_end = std::abs(e) > 0 ? e : std::abs(b) > 0 ? b : a;
  }
  return std::nullopt;
}

TEST_F(QueryTest, DirectionTimesAreTheFirstTimeTheTangentPointsThatWay) {
  const std::vector<Point> directions = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-3, 2}, {2, -7}};
  int found = 0;
  for (const std::string& path : random_paths(40, 23)) {
    eval(path);
    const std::vector<Cubic> cs = cubics();
    const bool cycle = knots().front().in_kind != end_of_path;
    for (Point d : directions) {
      eval("tangenttime (" + num(d.real()) + "," + num(d.imag()) + ") on (" + path + ")");
      const double got = number();
      const std::optional<double> want = direction_time(cs, cycle, d);
      if (!want) {
        EXPECT_EQ(got, -1) << path << " towards " << d;
        continue;
      }
      ++found;
      EXPECT_NEAR(got, *want, 2e-3) << path << " towards " << d;
    }
  }
  EXPECT_GT(found, 100);
}

// Whether two cubics come within eps of each other, by subdividing both
// while their boxes overlap.
bool near(const Cubic& a, const Cubic& b, double eps, int depth = 0) {
  auto box = [](const Cubic& c) {
    double x0 = c[0].real(), x1 = x0, y0 = c[0].imag(), y1 = y0;
    for (const Point& p : c) {
      x0 = std::min(x0, p.real());
      x1 = std::max(x1, p.real());
      y0 = std::min(y0, p.imag());
      y1 = std::max(y1, p.imag());
    }
    return std::array<double, 4>{x0, x1, y0, y1};
  };
  const auto p = box(a), q = box(b);
  if (p[0] > q[1] + eps || q[0] > p[1] + eps || p[2] > q[3] + eps || q[2] > p[3] + eps) return false;
  if (depth == 30 || std::max({p[1] - p[0], p[3] - p[2], q[1] - q[0], q[3] - q[2]}) < eps) return true;
  auto [a0, a1] = split_at(a, 0.5);
  auto [b0, b1] = split_at(b, 0.5);
  return near(a0, b0, eps, depth + 1) || near(a0, b1, eps, depth + 1) || near(a1, b0, eps, depth + 1) ||
         near(a1, b1, eps, depth + 1);
}

TEST_F(QueryTest, IntersectionTimesFindTheFirstPairOfSegmentsThatMeet) {
  const std::vector<std::string> paths = random_paths(24, 31);
  int met = 0;
  for (size_t i = 0; i + 1 < paths.size(); i += 2) {
    eval(paths[i]);
    const std::vector<Cubic> first = cubics();
    eval(paths[i + 1]);
    const std::vector<Cubic> second = cubics();
    // The first pair (in the order of the first path, then the second) that
    // surely meets, and whether any pair is too close to call.
    std::optional<std::pair<size_t, size_t>> want;
    bool unclear = false;
    for (size_t j = 0; j < first.size() && !want; ++j)
      for (size_t k = 0; k < second.size() && !want; ++k) {
        if (near(first[j], second[k], 1e-6))
          want = {j, k};
        else if (near(first[j], second[k], 0.05))
          unclear = true;
      }
    eval("(" + paths[i] + ") meettimes (" + paths[i + 1] + ")");
    const Point t = pair();
    if (!want) {
      if (!unclear) {
        EXPECT_EQ(t, Point(-1, -1)) << paths[i] << " with " << paths[i + 1];
      }
      continue;
    }
    if (unclear) continue;
    ++met;
    // The times name points that coincide, on the expected segments.
    ASSERT_GE(t.real(), want->first) << paths[i] << " with " << paths[i + 1];
    ASSERT_LE(t.real(), want->first + 1.0) << paths[i] << " with " << paths[i + 1];
    EXPECT_GE(t.imag(), want->second) << paths[i] << " with " << paths[i + 1];
    EXPECT_LE(t.imag(), want->second + 1.0) << paths[i] << " with " << paths[i + 1];
    const size_t j = std::min(static_cast<size_t>(t.real()), first.size() - 1);
    const size_t k = std::min(static_cast<size_t>(t.imag()), second.size() - 1);
    EXPECT_NEAR(std::abs(at(first[j], t.real() - j) - at(second[k], t.imag() - k)), 0, 5e-3)
        << paths[i] << " with " << paths[i + 1];
  }
  EXPECT_GT(met, 3);
}

// A point (a one-knot path) meets a path through it at that point's time.
TEST_F(QueryTest, APointMeetsAPathThroughIt) {
  eval("(0,0)~~(40,30)~~(80,0)");
  const std::vector<Cubic> cs = cubics();
  eval("spot 1.3 on ((0,0)~~(40,30)~~(80,0))");
  const Point p = pair();
  eval("(" + num(p.real()) + "," + num(p.imag()) + ") meettimes ((0,0)~~(40,30)~~(80,0))");
  const Point t = pair();
  EXPECT_EQ(t.real(), 0);
  EXPECT_NEAR(t.imag(), 1.3, 1e-3);
}

}  // namespace
}  // namespace sv::test
