// Filling a large glyph outline: a letter O at 600 dpi, its outer and inner
// contours each four cubic arcs, about 400 pixel rows tall. Our pipeline
// makes the knots, cuts them into a fill spec, digitizes it into an edge
// structure and sorts every row the way a reader of the image would; the
// peer, FreeType's monochrome rasteriser, fills the same Bezier outline into
// a one-bit bitmap. Both report rows per second (items); the ratio of the
// two times is the figure to watch (the target is ours within 2x).
//
// FreeType is linked into this benchmark only, when the build finds it.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "interp/geometry/edges.h"
#include "interp/geometry/knots.h"
#include "interp/interpreter.h"
#include "tests/support/quiet_interpreter.h"

#if defined(SV_BENCH_FREETYPE)
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#endif

namespace {

using namespace sv;

// One cubic arc: start, two control points, end, in pixels.
struct Arc {
  double x0, y0, x1, y1, x2, y2, x3, y3;
};

// The ellipse about (cx, cy) with radii rx, ry as four arcs, counter-
// clockwise from the rightmost point, or clockwise.
std::vector<Arc> ellipse(double cx, double cy, double rx, double ry, bool clockwise) {
  constexpr double k = 0.5522847498;
  const std::array<std::array<double, 2>, 4> points = {
      {{cx + rx, cy}, {cx, cy + ry}, {cx - rx, cy}, {cx, cy - ry}}};
  const std::array<std::array<double, 2>, 4> tangents = {{{0, ry}, {-rx, 0}, {0, -ry}, {rx, 0}}};
  std::vector<Arc> arcs;
  for (int i = 0; i < 4; ++i) {
    int a = clockwise ? (4 - i) % 4 : i;
    int b = clockwise ? (7 - i) % 4 : (i + 1) % 4;
    double s = clockwise ? -k : k;
    arcs.push_back({points[a][0], points[a][1], points[a][0] + s * tangents[a][0],
                    points[a][1] + s * tangents[a][1], points[b][0] - s * tangents[b][0],
                    points[b][1] - s * tangents[b][1], points[b][0], points[b][1]});
  }
  return arcs;
}

// The letter: a thick outer ellipse and a narrower counter, set off to the
// right as in a slanted hand.
const std::vector<std::vector<Arc>>& glyph() {
  static const std::vector<std::vector<Arc>> contours = {
      ellipse(170.3, 200.6, 150.2, 195.4, false),
      ellipse(178.9, 202.1, 84.7, 148.3, true),
  };
  return contours;
}
constexpr int64_t glyph_rows = 391;

Scaled to_scaled(double v) { return static_cast<Scaled>(v * 65536.0 + 0.5); }

// A cyclic path of fixed knots through the contour's arcs.
WordPtr contour_path(Interpreter& in, const std::vector<Arc>& arcs) {
  KnotNodes k{in.memory};
  WordPtr first = no_word, last = no_word;
  for (const Arc& a : arcs) {
    WordPtr p = k.new_knot(to_scaled(a.x0), to_scaled(a.y0));
    k.set_out_kind(p, fixed_controls);
    k.set_out_x(p, to_scaled(a.x1));
    k.set_out_y(p, to_scaled(a.y1));
    if (last == no_word) {
      first = p;
    } else {
      k.set_next(last, p);
    }
    last = p;
  }
  k.set_next(last, first);
  // Each knot's incoming control point is the previous arc's second one.
  WordPtr p = first;
  for (size_t i = 0; i < arcs.size(); ++i) {
    const Arc& a = arcs[(i + arcs.size() - 1) % arcs.size()];
    k.set_in_kind(p, fixed_controls);
    k.set_in_x(p, to_scaled(a.x2));
    k.set_in_y(p, to_scaled(a.y2));
    p = k.next(p);
  }
  return first;
}

std::unique_ptr<Interpreter> fresh_interpreter() {
  auto in = std::make_unique<Interpreter>();
  sv::test::ready_quiet_interpreter(*in);
  return in;
}

// Fills the glyph into a new picture, sorts its rows as a reader would,
// and frees it; returns its total weight when asked.
int32_t fill_glyph(Interpreter& in, bool weigh) {
  Edges& edges = in.edges;
  const WordPtr h = edges.new_picture();
  edges.current_picture = h;
  const Fill fill{h};
  for (const auto& arcs : glyph())
    in.digitizer.fill_contour(in.octants.build_spec(contour_path(in, arcs), 0, 0, fill), fill);
  EdgeNodes& n = edges.nodes;
  for (WordPtr r = n.lowest_row(h); r != h; r = n.row_up(r))
    if (n.new_edges(r) > edges_unchanged) edges.sort_row(r);
  const int32_t weight = weigh ? edges.picture_weight(h) : 0;
  edges.free_picture(h);
  return weight;
}

void BM_FillGlyph(benchmark::State& state) {
  auto in = fresh_interpreter();
  for (auto _ : state) benchmark::DoNotOptimize(fill_glyph(*in, false));
  state.SetItemsProcessed(state.iterations() * glyph_rows);
  state.counters["pixels"] = fill_glyph(*in, true);
}
BENCHMARK(BM_FillGlyph);

#if defined(SV_BENCH_FREETYPE)

// The same contours as a FreeType outline in 26.6 units, cubic control
// points tagged as such, filled non-zero.
struct FreeTypeGlyph {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  FT_Outline outline{};

  FreeTypeGlyph() {
    auto v = [](double x, double y) {
      return FT_Vector{static_cast<FT_Pos>(x * 64 + 0.5), static_cast<FT_Pos>(y * 64 + 0.5)};
    };
    for (const auto& arcs : glyph()) {
      for (const Arc& a : arcs) {
        points.push_back(v(a.x0, a.y0));
        tags.push_back(FT_CURVE_TAG_ON);
        points.push_back(v(a.x1, a.y1));
        tags.push_back(FT_CURVE_TAG_CUBIC);
        points.push_back(v(a.x2, a.y2));
        tags.push_back(FT_CURVE_TAG_CUBIC);
      }
      ends.push_back(static_cast<short>(points.size() - 1));
    }
    outline.n_contours = static_cast<short>(ends.size());
    outline.n_points = static_cast<short>(points.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
    outline.flags = FT_OUTLINE_NONE;
  }
};

void BM_FillGlyphFreeType(benchmark::State& state) {
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) {
    state.SkipWithError("FreeType does not start");
    return;
  }
  FreeTypeGlyph g;
  constexpr int width = 336, rows = 400;
  constexpr int pitch = (width + 7) / 8;
  std::vector<unsigned char> buffer(static_cast<size_t>(pitch) * rows);
  FT_Bitmap bitmap{};
  bitmap.rows = rows;
  bitmap.width = width;
  bitmap.pitch = pitch;
  bitmap.buffer = buffer.data();
  bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
  bitmap.num_grays = 2;
  int64_t black = 0;
  for (auto _ : state) {
    std::fill(buffer.begin(), buffer.end(), 0);
    FT_Outline_Get_Bitmap(library, &g.outline, &bitmap);
    benchmark::DoNotOptimize(buffer.data());
  }
  for (unsigned char b : buffer) black += __builtin_popcount(b);
  state.SetItemsProcessed(state.iterations() * glyph_rows);
  state.counters["pixels"] = static_cast<double>(black);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FillGlyphFreeType);

#endif

}  // namespace

BENCHMARK_MAIN();
