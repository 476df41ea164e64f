// The expression fixture (a line of text scanned into the register, the
// memory checked for leaks at the end of every test) with what the path
// tests need besides: the register's path read back as knots and control
// points, in units, and the reference's description of the same path
// written out as program text.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "interp/geometry/knots.h"
#include "tests/expressions/expression_fixture.h"
#include "tests/paths/path_reference.h"

namespace sv::test {

inline double units(int32_t v) { return v / 65536.0; }

// One knot as the memory holds it.
struct KnotWords {
  uint8_t in_kind, out_kind;
  int32_t x, y, in_x, in_y, out_x, out_y;
};

class PathTest : public ExpressionTest {
 protected:
  KnotNodes kn{in.memory};

  // The knots of the register's path, first first.
  std::vector<KnotWords> knots() {
    std::vector<KnotWords> out;
    if (type() != PathKnown) return out;
    const WordPtr h = in.values.current_node();
    WordPtr p = h;
    do {
      out.push_back({kn.in_kind(p), kn.out_kind(p), kn.x(p), kn.y(p), kn.in_x(p), kn.in_y(p),
                     kn.out_x(p), kn.out_y(p)});
      p = kn.next(p);
    } while (p != h && out.size() < 2000);
    return out;
  }

  // The register's path as the reference describes one: its knots, with
  // every tension 1, curls of 1 at open ends.
  reference::Path as_reference() {
    reference::Path r;
    for (const KnotWords& k : knots()) {
      r.knots.push_back({units(k.x), units(k.y)});
      r.tension_out.push_back(1);
      r.tension_in.push_back(1);
    }
    return r;
  }

  // The control points of each segment of the register's path, in units.
  reference::Controls controls() {
    std::vector<KnotWords> ks = knots();
    reference::Controls out;
    const size_t n = ks.empty() ? 0 : (ks.front().in_kind == end_of_path ? ks.size() - 1 : ks.size());
    for (size_t k = 0; k < n; ++k) {
      const KnotWords& a = ks[k];
      const KnotWords& b = ks[(k + 1) % ks.size()];
      out.push_back({{units(a.out_x), units(a.out_y)}, {units(b.in_x), units(b.in_y)}});
    }
    return out;
  }

  // Every side of the register's path is fixed or an end.
  void expect_all_fixed() {
    for (const KnotWords& k : knots()) {
      EXPECT_LE(k.in_kind, fixed_controls);
      EXPECT_LE(k.out_kind, fixed_controls);
    }
  }

  void expect_controls_near(const reference::Controls& want, double tolerance,
                            const std::string& what) {
    reference::Controls got = controls();
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_NEAR(got[k].first.real(), want[k].first.real(), tolerance) << what << " segment " << k;
      EXPECT_NEAR(got[k].first.imag(), want[k].first.imag(), tolerance) << what << " segment " << k;
      EXPECT_NEAR(got[k].second.real(), want[k].second.real(), tolerance) << what << " segment " << k;
      EXPECT_NEAR(got[k].second.imag(), want[k].second.imag(), tolerance) << what << " segment " << k;
    }
  }
};

// A number as program text, exactly as given (at most five decimals).
inline std::string num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.5f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

inline std::string point_text(reference::Point z) {
  return "(" + num(z.real()) + "," + num(z.imag()) + ")";
}

// The text of a tension; negative ones are lower bounds.
inline std::string tension_text(double t) {
  return t < 0 ? "noless " + num(-t) : num(t);
}

// An end of an open path as a specifier.
inline std::string end_text(const reference::End& e) {
  if (e.kind == reference::End::curl) return e.value == 1 ? "" : "{bend " + num(e.value) + "}";
  return "{" + num(e.dx) + "," + num(e.dy) + "}";
}

// A number as the interpreter reads it: to the nearest 1/65536.
inline double as_read(double v) { return std::round(v * 65536) / 65536; }

// The path the interpreter sees when it reads path_text(r): every number
// rounded as it is read, directions taken from the rounded vectors.
inline reference::Path as_read(reference::Path r) {
  for (reference::Point& z : r.knots) z = {as_read(z.real()), as_read(z.imag())};
  for (double& t : r.tension_out) t = as_read(t);
  for (double& t : r.tension_in) t = as_read(t);
  for (reference::End* e : {&r.start, &r.end}) {
    if (e->kind == reference::End::curl)
      e->value = as_read(e->value);
    else
      *e = reference::direction_end(as_read(e->dx), as_read(e->dy));
  }
  return r;
}

// The program text of a path the reference describes.
inline std::string path_text(const reference::Path& r) {
  const size_t m = r.knots.size();
  std::string s = point_text(r.knots[0]);
  if (!r.cycle) s += end_text(r.start);
  const size_t segments = r.cycle ? m : m - 1;
  for (size_t k = 0; k < segments; ++k) {
    const double a = r.tension_out[k], b = r.tension_in[(k + 1) % m];
    s += "~~";
    if (a != 1 || b != 1) {
      s += "taut " + tension_text(a);
      if (b != a) s += " andalso " + tension_text(b);
      s += "~~";
    }
    if (k + 1 == m) {
      s += "closed";
    } else {
      if (!r.cycle && k + 1 == segments) s += end_text(r.end);
      s += point_text(r.knots[k + 1]);
    }
  }
  return s;
}

}  // namespace sv::test
