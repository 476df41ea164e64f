// An exact winding count of outlines of cubics at pixel centres, in
// doubles: the cubics evaluated and split by de Casteljau, each cut where it
// turns in y and its crossing with a row's centre line found by bisection;
// the centres that lie on an outline, to within 2^-12 pixel, are ties.
// Shared by the curves tests and the fill fuzz target; nothing here calls
// the interpreter.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace sv::test {

struct Vec {
  double x;
  double y;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline Vec operator*(double s, Vec a) { return {s * a.x, s * a.y}; }
inline Vec lerp(Vec a, Vec b, double t) { return a + t * (b - a); }

// One cubic: its start, two controls and end.
struct Cubic {
  Vec p0, p1, p2, p3;
  Vec at(double t) const {
    const Vec a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
    const Vec d = lerp(a, b, t), e = lerp(b, c, t);
    return lerp(d, e, t);
  }
  // The derivative's Bernstein coefficients (a third of it).
  Vec d0() const { return p1 - p0; }
  Vec d1() const { return p2 - p1; }
  Vec d2() const { return p3 - p2; }
  Vec velocity(double t) const {
    return 3 * (((1 - t) * (1 - t)) * d0() + (2 * t * (1 - t)) * d1() + (t * t) * d2());
  }
  // The piece between times a and b, by de Casteljau.
  Cubic between(double a, double b) const {
    auto split_right = [](const Cubic& c, double t) {
      const Vec a1 = lerp(c.p0, c.p1, t), b1 = lerp(c.p1, c.p2, t), c1 = lerp(c.p2, c.p3, t);
      const Vec d = lerp(a1, b1, t), e = lerp(b1, c1, t);
      return Cubic{lerp(d, e, t), e, c1, c.p3};
    };
    auto split_left = [](const Cubic& c, double t) {
      const Vec a1 = lerp(c.p0, c.p1, t), b1 = lerp(c.p1, c.p2, t), c1 = lerp(c.p2, c.p3, t);
      const Vec d = lerp(a1, b1, t), e = lerp(b1, c1, t);
      return Cubic{c.p0, a1, d, lerp(d, e, t)};
    };
    const Cubic right = split_right(*this, a);
    return b >= 1 ? right : split_left(right, (b - a) / (1 - a));
  }
};

// A closed outline: cubics end to end, the last ending where the first
// starts.
using Outline = std::vector<Cubic>;

// The real roots in (0, 1) of a e0 (1-t)^2 + 2 e1 t(1-t) + e2 t^2.
inline std::vector<double> bernstein_roots(double e0, double e1, double e2) {
  const double a = e0 - 2 * e1 + e2, b = 2 * (e1 - e0), c = e0;
  std::vector<double> r;
  if (std::abs(a) < 1e-12 * (std::abs(b) + std::abs(c) + 1e-300)) {
    if (b != 0) r.push_back(-c / b);
  } else {
    const double disc = b * b - 4 * a * c;
    if (disc >= 0) {
      const double s = std::sqrt(disc);
      r.push_back((-b - s) / (2 * a));
      r.push_back((-b + s) / (2 * a));
    }
  }
  std::vector<double> in;
  for (double t : r)
    if (t > 0 && t < 1) in.push_back(t);
  std::sort(in.begin(), in.end());
  return in;
}

// Pixel sets and weights by (column, row): pixel (m, n) is the unit square
// above and right of the lattice point (m, n).
using PixelWeights = std::map<std::pair<int, int>, int>;
using PixelSet = std::set<std::pair<int, int>>;

// The winding number of the outlines about every pixel centre (m + 1/2,
// n + 1/2), counter-clockwise positive; zeros left out. Each cubic is cut
// where it turns in y, and each y-monotone piece crosses the row's centre
// line at most once, found by bisection; a piece counts at the line through
// its lower end but not its upper one.
inline PixelWeights winding_at_centres(const std::vector<Outline>& outlines) {
  struct Piece {
    Cubic c;
    double t0, t1;
  };
  std::vector<Piece> pieces;
  double lo = 1e300, hi = -1e300;
  for (const Outline& o : outlines)
    for (const Cubic& c : o) {
      std::vector<double> ts = {0};
      for (double t : bernstein_roots(c.d0().y, c.d1().y, c.d2().y)) ts.push_back(t);
      ts.push_back(1);
      for (size_t j = 0; j + 1 < ts.size(); ++j) pieces.push_back({c, ts[j], ts[j + 1]});
      for (Vec p : {c.p0, c.p1, c.p2, c.p3}) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
      }
    }
  PixelWeights out;
  if (pieces.empty()) return out;
  for (int n = int(std::floor(lo)) - 1; n <= int(std::ceil(hi)); ++n) {
    const double y = n + 0.5;
    std::vector<std::pair<double, int>> crossings;
    for (const Piece& p : pieces) {
      const double ya = p.c.at(p.t0).y, yb = p.c.at(p.t1).y;
      if (ya == yb) continue;
      const bool up = yb > ya;
      if (!(std::min(ya, yb) <= y && y < std::max(ya, yb))) continue;
      double a = p.t0, b = p.t1;
      for (int it = 0; it < 80; ++it) {
        const double mid = (a + b) / 2;
        const bool below = p.c.at(mid).y < y;
        if (below == up)
          a = mid;
        else
          b = mid;
      }
      crossings.push_back({p.c.at((a + b) / 2).x, up ? 1 : -1});
    }
    if (crossings.empty()) continue;
    std::sort(crossings.begin(), crossings.end());
    // A centre's winding is the sum of the crossings to its right (upwards
    // +1); passing a crossing from left to right takes it off.
    int w = 0;
    for (auto [x, d] : crossings) w += d;
    for (size_t j = 0; j < crossings.size(); ++j) {
      w -= crossings[j].second;
      if (w == 0 || j + 1 == crossings.size()) continue;
      const int from = int(std::ceil(crossings[j].first - 0.5));
      const int to = int(std::ceil(crossings[j + 1].first - 0.5));
      for (int m = from; m < to; ++m) out[{m, n}] = w;
    }
  }
  return out;
}

// Whether the point p lies within eps of one of the outlines: the nearest
// point of each cubic, from 64 samples refined by ternary search.
inline bool near_outline(Vec p, const std::vector<Outline>& outlines, double eps) {
  for (const Outline& o : outlines)
    for (const Cubic& c : o) {
      auto dist = [&](double t) {
        const Vec d = c.at(t) - p;
        return std::hypot(d.x, d.y);
      };
      int best = 0;
      for (int j = 1; j <= 64; ++j)
        if (dist(j / 64.0) < dist(best / 64.0)) best = j;
      double a = std::max(0.0, (best - 1) / 64.0), b = std::min(1.0, (best + 1) / 64.0);
      for (int it = 0; it < 80; ++it) {
        const double m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
        (dist(m1) < dist(m2) ? b : a) = dist(m1) < dist(m2) ? m2 : m1;
      }
      if (dist((a + b) / 2) < eps) return true;
    }
  return false;
}

// The centres that lie within 2^-12 pixel of an outline are ties: there
// the rounding of a fill may decide either way.
inline constexpr double tie_distance = 1.0 / 4096;
inline bool tie_at(std::pair<int, int> px, const std::vector<Outline>& outlines) {
  return near_outline({px.first + 0.5, px.second + 0.5}, outlines, tie_distance);
}

// The pixels of a set that have a neighbour (of four) outside it, and of
// the outside that touch it: the boundary a tolerance is measured by.
inline int boundary_pixels(const PixelSet& s) {
  PixelSet b;
  for (auto [m, n] : s)
    for (auto [dm, dn] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
      if (!s.count({m + dm, n + dn})) {
        b.insert({m, n});
        b.insert({m + dm, n + dn});
      }
  return int(b.size());
}

inline PixelSet inked(const PixelWeights& w) {
  PixelSet s;
  for (auto [at, v] : w)
    if (v != 0) s.insert(at);
  return s;
}

// Pixels whose weights differ, leaving out the ties.
inline int weight_mismatches(const PixelWeights& a, const PixelWeights& b,
                             const std::vector<Outline>& outlines) {
  int d = 0;
  auto weight = [](const PixelWeights& w, std::pair<int, int> at) {
    auto it = w.find(at);
    return it == w.end() ? 0 : it->second;
  };
  for (auto [at, w] : a) d += weight(b, at) != w && !tie_at(at, outlines) ? 1 : 0;
  for (auto [at, w] : b) d += !a.count(at) && !tie_at(at, outlines) ? 1 : 0;
  return d;
}

// Pixels in one set and not the other, leaving out the ties.
inline int set_mismatches(const PixelSet& a, const PixelSet& b,
                          const std::vector<Outline>& outlines) {
  int d = 0;
  for (auto at : a) d += b.count(at) || tie_at(at, outlines) ? 0 : 1;
  for (auto at : b) d += a.count(at) || tie_at(at, outlines) ? 0 : 1;
  return d;
}

}  // namespace sv::test
