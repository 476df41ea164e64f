// Independent references for the pixels of curves: beside the exact
// winding count of winding_count.h, FreeType's monochrome rasteriser (pixel
// centres, dropout control off), the Minkowski sum of an open path and a convex nib polygon as
// outlines for FreeType, and seeded random outlines of the families where curves go wrong (concave
// bends, S-bends, bands along a cubic, controls nearly on the knots, figure-eights) beside convex
// ones and bowls. Nothing here calls the interpreter.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/curves/winding_count.h"

namespace sv::test {

inline int symmetric_difference(const PixelSet& a, const PixelSet& b) {
  int d = 0;
  for (auto p : a) d += b.count(p) ? 0 : 1;
  for (auto p : b) d += a.count(p) ? 0 : 1;
  return d;
}

// FreeType's monochrome rasteriser: non-zero filling, a pixel black when
// its centre is inside, dropout control off. Coordinates go in as 26.6
// (exact for multiples of 1/64). Several calls may be united by the
// caller.
class FreeTypeFill {
 public:
  FreeTypeFill() { ok_ = FT_Init_FreeType(&library_) == 0; }
  ~FreeTypeFill() {
    if (ok_) FT_Done_FreeType(library_);
  }
  FreeTypeFill(const FreeTypeFill&) = delete;
  FreeTypeFill& operator=(const FreeTypeFill&) = delete;
  bool ok() const { return ok_; }

  PixelSet fill(const std::vector<Outline>& outlines) {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    double lx = 1e300, ly = 1e300, hx = -1e300, hy = -1e300;
    for (const Outline& o : outlines)
      for (const Cubic& c : o)
        for (Vec p : {c.p0, c.p1, c.p2, c.p3}) {
          lx = std::min(lx, p.x), ly = std::min(ly, p.y);
          hx = std::max(hx, p.x), hy = std::max(hy, p.y);
        }
    PixelSet out;
    if (outlines.empty()) return out;
    const int ox = int(std::floor(lx)) - 2, oy = int(std::floor(ly)) - 2;
    const int width = int(std::ceil(hx)) - ox + 3, rows = int(std::ceil(hy)) - oy + 3;
    auto v = [&](Vec p) {
      return FT_Vector{FT_Pos(std::lround((p.x - ox) * 64)), FT_Pos(std::lround((p.y - oy) * 64))};
    };
    for (const Outline& o : outlines) {
      for (const Cubic& c : o) {
        points.push_back(v(c.p0));
        tags.push_back(FT_CURVE_TAG_ON);
        points.push_back(v(c.p1));
        tags.push_back(FT_CURVE_TAG_CUBIC);
        points.push_back(v(c.p2));
        tags.push_back(FT_CURVE_TAG_CUBIC);
      }
      ends.push_back(short(points.size() - 1));
    }
    FT_Outline outline{};
    outline.n_contours = short(ends.size());
    outline.n_points = short(points.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
    outline.flags = FT_OUTLINE_IGNORE_DROPOUTS;
    const int pitch = (width + 7) / 8;
    std::vector<unsigned char> buffer(size_t(pitch) * rows, 0);
    FT_Bitmap bitmap{};
    bitmap.rows = unsigned(rows);
    bitmap.width = unsigned(width);
    bitmap.pitch = pitch;
    bitmap.buffer = buffer.data();
    bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    bitmap.num_grays = 2;
    FT_Outline_Get_Bitmap(library_, &outline, &bitmap);
    for (int r = 0; r < rows; ++r)
      for (int col = 0; col < width; ++col)
        if (buffer[size_t(r) * pitch + col / 8] & (0x80 >> (col % 8)))
          out.insert({col + ox, rows - 1 - r + oy});
    return out;
  }

 private:
  FT_Library library_{};
  bool ok_ = false;
};

// A straight side as a cubic, its controls at the thirds.
inline Cubic line(Vec a, Vec b) { return {a, lerp(a, b, 1.0 / 3), lerp(a, b, 2.0 / 3), b}; }

// The Minkowski sum of the open path (cubics end to end) and the convex
// polygon nib (vertices counter-clockwise), as outlines that FreeType's
// non-zero fill covers exactly when united one by one: the nib at every
// knot, and for every nib edge the band it sweeps along each piece of the
// path on which the path's direction stays on one side of the edge (so the
// band never folds over itself with the opposite sense).
inline std::vector<std::vector<Outline>> minkowski_parts(const std::vector<Cubic>& path,
                                                         const std::vector<Vec>& nib) {
  std::vector<std::vector<Outline>> parts;
  auto nib_at = [&](Vec c) {
    Outline o;
    for (size_t j = 0; j < nib.size(); ++j)
      o.push_back(line(c + nib[j], c + nib[(j + 1) % nib.size()]));
    return o;
  };
  parts.push_back({nib_at(path.front().p0)});
  for (const Cubic& c : path) {
    parts.push_back({nib_at(c.p3)});
    for (size_t j = 0; j < nib.size(); ++j) {
      const Vec u = nib[j], w = nib[(j + 1) % nib.size()], e = w - u;
      if (e.x == 0 && e.y == 0) continue;
      auto cross = [&](Vec d) { return d.x * e.y - d.y * e.x; };
      std::vector<double> ts = {0};
      for (double t : bernstein_roots(cross(c.d0()), cross(c.d1()), cross(c.d2()))) ts.push_back(t);
      ts.push_back(1);
      for (size_t k = 0; k + 1 < ts.size(); ++k) {
        const Cubic piece = c.between(ts[k], ts[k + 1]);
        const Cubic a{piece.p0 + u, piece.p1 + u, piece.p2 + u, piece.p3 + u};
        const Cubic b{piece.p3 + w, piece.p2 + w, piece.p1 + w, piece.p0 + w};
        parts.push_back({{a, line(a.p3, b.p0), b, line(b.p3, a.p0)}});
      }
    }
  }
  return parts;
}

// --- Random outlines ----------------------------------------------------------

enum class Family { Convex, Bowl, Concave, SBend, Band, NearDegenerate, FigureEight };
inline constexpr Family all_families[] = {Family::Convex,     Family::Bowl, Family::Concave,
                                          Family::SBend,      Family::Band, Family::NearDegenerate,
                                          Family::FigureEight};
inline const char* family_name(Family f) {
  switch (f) {
    case Family::Convex:
      return "convex";
    case Family::Bowl:
      return "bowl";
    case Family::Concave:
      return "concave";
    case Family::SBend:
      return "S-bend";
    case Family::Band:
      return "band";
    case Family::NearDegenerate:
      return "near-degenerate";
    case Family::FigureEight:
      return "figure-eight";
  }
  return "";
}

// Points on an eighth of a pixel, so that Scaled and 26.6 hold them exactly.
class ShapeMaker {
 public:
  explicit ShapeMaker(uint32_t seed) : rng_(seed) {}

  double uniform(double lo, double hi) {
    return lo + (hi - lo) * double(rng_() % 1000001) / 1000000.0;
  }
  Vec grid(Vec p) { return {std::round(p.x * 8) / 8, std::round(p.y * 8) / 8}; }
  Vec point(double r) { return grid({uniform(-r, r), uniform(-r, r)}); }

  // One cubic from a to b whose controls make it bend as the family wants.
  Cubic cubic(Family f, Vec a, Vec b, double size) {
    const Vec d = b - a, n = {-d.y, d.x};
    switch (f) {
      case Family::SBend: {
        const double s = uniform(0.4, 1.6);
        return {a, grid(a + uniform(0.1, 0.6) * d + s * n), grid(b - uniform(0.1, 0.6) * d - s * n),
                b};
      }
      case Family::NearDegenerate: {
        auto near = [&](Vec p) { return grid(p + Vec{uniform(-0.3, 0.3), uniform(-0.3, 0.3)}); };
        const int how = int(rng_() % 3);
        if (how == 0) return {a, near(a), near(b), b};
        if (how == 1) return {a, near(a), point(size), b};
        return {a, point(size), near(b), b};
      }
      default:
        return {a, point(size), point(size), b};
    }
  }

  Outline make(Family f) {
    const double size = uniform(6, 60);
    Outline o;
    switch (f) {
      case Family::Convex:
      case Family::Bowl: {
        // An ellipse-like cycle: knots around a centre, controls along the
        // tangents (bowls longer and tilted, with a flattened side).
        const int n = f == Family::Convex ? 3 + int(rng_() % 4) : 4;
        const double rx = size * uniform(0.5, 1), ry = size * uniform(0.3, 1),
                     tilt = uniform(0, M_PI);
        std::vector<Vec> k;
        std::vector<Vec> tan;
        for (int j = 0; j < n; ++j) {
          const double a = 2 * M_PI * (j + uniform(-0.15, 0.15)) / n;
          Vec p{rx * std::cos(a), ry * std::sin(a)};
          Vec t{-rx * std::sin(a), ry * std::cos(a)};
          if (f == Family::Bowl && j == 0) p.x *= 0.7;
          auto rot = [&](Vec v) {
            return Vec{v.x * std::cos(tilt) - v.y * std::sin(tilt),
                       v.x * std::sin(tilt) + v.y * std::cos(tilt)};
          };
          k.push_back(grid(rot(p)));
          tan.push_back(rot(t));
        }
        const double c = 4.0 / 3 * std::tan(M_PI / (2 * n));
        for (int j = 0; j < n; ++j) {
          const Vec a = k[j], b = k[(j + 1) % n];
          o.push_back({a, grid(a + c * tan[j]), grid(b - c * tan[(j + 1) % n]), b});
        }
        return o;
      }
      case Family::Band: {
        // A band of width w along a cubic: the cubic, across, its copy
        // shifted back, across.
        const Vec a = point(size), b = point(size);
        const Cubic c = cubic(Family::SBend, a, b, size);
        const Vec s = grid({uniform(-6, 6), uniform(-6, 6)});
        const Cubic back{c.p3 + s, c.p2 + s, c.p1 + s, c.p0 + s};
        return {c, line(c.p3, back.p0), back, line(back.p3, c.p0)};
      }
      case Family::FigureEight: {
        // Two cubics crossing: from a to b bulging one way, back bulging
        // the same way seen along the travel.
        const Vec a = point(size), b = point(size);
        const Vec d = b - a, n{-d.y, d.x};
        const double s = uniform(0.3, 1.2);
        return {{a, grid(a + 0.3 * d + s * n), grid(b - 0.3 * d - s * n), b},
                {b, grid(b - 0.3 * d + s * n), grid(a + 0.3 * d - s * n), a}};
      }
      default: {
        // Concave, S-bends and near-degenerate controls: a polygon of 2 to 4
        // knots whose sides are cubics of the family.
        const int n = 2 + int(rng_() % 3);
        std::vector<Vec> k;
        for (int j = 0; j < n; ++j) k.push_back(point(size));
        for (int j = 0; j < n; ++j) o.push_back(cubic(f, k[j], k[(j + 1) % n], size));
        return o;
      }
    }
  }

  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
};

}  // namespace sv::test
