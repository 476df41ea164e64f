// Filling and sweeping in a fresh interpreter: paths are made knot by knot
// (straight sides or cubic arcs given by their control points, in pixels),
// turned into fill specs, filled or swept into a picture and read back as
// pixel weights. Every test leaves the word memory where it found it (the
// picture fixture checks that).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "interp/geometry/digitizer.h"
#include "interp/geometry/envelopes.h"
#include "interp/geometry/knots.h"
#include "interp/geometry/octants.h"
#include "interp/geometry/pens.h"
#include "tests/pictures/edges_fixture.h"

namespace sv::test {

// A point in pixels, converted to Scaled exactly when it is a multiple of
// 1/65536.
struct Pt {
  double x;
  double y;
};

inline Scaled scaled(double v) { return Scaled(std::lround(v * 65536.0)); }

class RasterTest : public EdgesTest {
 protected:
  KnotNodes knots() { return KnotNodes{in.memory}; }

  // A cycle of cubics: knot k at pts[3k], its outgoing control at pts[3k+1],
  // the next knot's incoming control at pts[3k+2].
  WordPtr cubic_cycle(const std::vector<Pt>& pts) {
    KnotNodes k = knots();
    const size_t n = pts.size() / 3;
    std::vector<WordPtr> ks;
    for (size_t j = 0; j < n; ++j) ks.push_back(k.new_knot(scaled(pts[3 * j].x), scaled(pts[3 * j].y)));
    for (size_t j = 0; j < n; ++j) {
      const WordPtr p = ks[j], q = ks[(j + 1) % n];
      k.set_next(p, q);
      k.set_out_kind(p, fixed_controls);
      k.set_in_kind(q, fixed_controls);
      k.set_out_x(p, scaled(pts[3 * j + 1].x));
      k.set_out_y(p, scaled(pts[3 * j + 1].y));
      k.set_in_x(q, scaled(pts[3 * j + 2].x));
      k.set_in_y(q, scaled(pts[3 * j + 2].y));
    }
    return ks[0];
  }

  // A polygon with straight sides (controls a third of the way along).
  WordPtr polygon(const std::vector<Pt>& corners) {
    std::vector<Pt> pts;
    for (size_t j = 0; j < corners.size(); ++j) {
      const Pt a = corners[j], b = corners[(j + 1) % corners.size()];
      pts.push_back(a);
      pts.push_back({a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3});
      pts.push_back({a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3});
    }
    return cubic_cycle(pts);
  }

  // A circle of radius r about (cx, cy) in four arcs, counter-clockwise
  // (clockwise when cw).
  WordPtr circle(double cx, double cy, double r, bool cw = false) {
    const double c = 0.5522847498 * r;
    std::vector<Pt> pts = {{cx + r, cy},     {cx + r, cy + c}, {cx + c, cy + r},
                           {cx, cy + r},     {cx - c, cy + r}, {cx - r, cy + c},
                           {cx - r, cy},     {cx - r, cy - c}, {cx - c, cy - r},
                           {cx, cy - r},     {cx + c, cy - r}, {cx + r, cy - c}};
    return cubic_cycle(cw ? reversed(pts) : pts);
  }

  // The same cycle of cubics (as for cubic_cycle) traversed the other way:
  // segment j runs from knot j to knot j + 1; reversed, from knot j + 1 to
  // knot j with its two controls exchanged.
  static std::vector<Pt> reversed(const std::vector<Pt>& pts) {
    const size_t n = pts.size() / 3;
    std::vector<Pt> rev;
    for (size_t j = n; j-- > 0;) {
      rev.push_back(pts[(3 * j + 3) % pts.size()]);
      rev.push_back(pts[3 * j + 2]);
      rev.push_back(pts[3 * j + 1]);
    }
    return rev;
  }

  // A spec for `path` as the picture command makes it.
  WordPtr spec_of(WordPtr path, WordPtr pen = empty_pen, bool double_outline = false) {
    return in.octants.build_spec(path, PenNodes{in.memory}.extent(pen), 0,
                                 Fill{no_word, pen, 1, double_outline, false});
  }

  // Fills the contour `path` (consumed) with weight w; returns the pixels
  // and frees the picture.
  Pixels fill(WordPtr path, int32_t w = 1) {
    WordPtr h = edges().new_picture();
    in.digitizer.fill_contour(spec_of(path), Fill{h, empty_pen, w});
    expect_well_formed(h);
    Pixels p = nonzero(pixels_of(h));
    edges().free_picture(h);
    return p;
  }

  // Sweeps `pen` along the cycle `path` (consumed).
  Pixels sweep(WordPtr path, WordPtr pen, int32_t w = 1) {
    WordPtr h = edges().new_picture();
    in.envelopes.sweep_pen_outline(spec_of(path, pen), Fill{h, pen, w});
    expect_well_formed(h);
    Pixels p = nonzero(pixels_of(h));
    edges().free_picture(h);
    return p;
  }

  // The runs of a spec: the octant code of each, in order from its start.
  std::vector<int> run_codes(WordPtr spec) {
    KnotNodes k = knots();
    std::vector<int> codes;
    WordPtr p = spec;
    do {
      codes.push_back(k.in_x(p));
      while (k.out_kind(p) != 0) p = k.next(p);
      p = k.next(p);
    } while (p != spec && codes.size() < 100);
    return codes;
  }

  // A pen from the polygon with these vertices.
  WordPtr pen_from(const std::vector<Pt>& vertices) {
    KnotNodes k = knots();
    std::vector<WordPtr> ks;
    for (Pt v : vertices) ks.push_back(k.new_knot(scaled(v.x), scaled(v.y)));
    for (size_t j = 0; j < ks.size(); ++j) k.set_next(ks[j], ks[(j + 1) % ks.size()]);
    const WordPtr pen = in.pens.polygon_pen(ks[0]);
    k.free_knot_list(ks[0]);
    return pen;
  }

  int32_t weight(const Pixels& p) {
    int32_t total = 0;
    for (auto [at, w] : p) total += w;
    return total;
  }
};

}  // namespace sv::test
