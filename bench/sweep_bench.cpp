// The rasteriser at work: a round nib of 12 pixels swept along a long path
// (a closed wave of 64 arcs around a circle 1800 pixels across), and the
// same path filled as a contour. Reports the rows crossed per second: one
// row for every entry the sweep or the fill adds to the picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "interp/geometry/digitizer.h"
#include "interp/geometry/edges.h"
#include "interp/geometry/envelopes.h"
#include "interp/geometry/knots.h"
#include "interp/geometry/octants.h"
#include "interp/geometry/pens.h"
#include "interp/interpreter.h"
#include "tests/support/quiet_interpreter.h"

namespace {

constexpr int arcs = 64;
constexpr double radius = 900, wave = 40;

sv::Scaled scaled(double v) { return sv::Scaled(std::lround(v * 65536.0)); }

// The wave: knots on a circle whose radius swings in and out, each arc a
// cubic with controls along the tangents of the smooth curve.
sv::WordPtr long_path(sv::Interpreter& in) {
  sv::KnotNodes k{in.memory};
  auto point = [](double a, double& x, double& y, double& dx, double& dy) {
    const double r = radius + wave * std::sin(8 * a);
    const double dr = 8 * wave * std::cos(8 * a);
    x = r * std::cos(a);
    y = r * std::sin(a);
    dx = dr * std::cos(a) - r * std::sin(a);
    dy = dr * std::sin(a) + r * std::cos(a);
  };
  const double step = 2 * M_PI / arcs;
  sv::WordPtr first = sv::no_word, last = sv::no_word;
  for (int j = 0; j < arcs; ++j) {
    double x, y, dx, dy;
    point(j * step, x, y, dx, dy);
    const sv::WordPtr q = k.new_knot(scaled(x), scaled(y));
    k.set_in_kind(q, sv::fixed_controls);
    k.set_out_kind(q, sv::fixed_controls);
    k.set_out_x(q, scaled(x + dx * step / 3));
    k.set_out_y(q, scaled(y + dy * step / 3));
    k.set_in_x(q, scaled(x - dx * step / 3));
    k.set_in_y(q, scaled(y - dy * step / 3));
    if (first == sv::no_word)
      first = q;
    else
      k.set_next(last, q);
    last = q;
  }
  k.set_next(last, first);
  return first;
}

int64_t entries(sv::Interpreter& in, sv::WordPtr h) {
  sv::EdgeNodes& e = in.edges.nodes;
  int64_t n = 0;
  for (sv::WordPtr r = e.lowest_row(h); r != h; r = e.row_up(r))
    for (sv::WordPtr p = e.new_edges(r); sv::is_entry(p); p = e.next_entry(p)) ++n;
  return n;
}

void run(benchmark::State& state, bool with_pen) {
  sv::Interpreter in;
  sv::test::ready_quiet_interpreter(in);
  sv::WordPtr pen = sv::empty_pen;
  if (with_pen) {
    const sv::WordPtr h = in.pens.ellipse_polygon(12 * sv::unity, 12 * sv::unity, 0);
    pen = in.pens.polygon_pen(h);
    sv::KnotNodes{in.memory}.free_knot_list(h);
  }
  int64_t rows = 0;
  for (auto _ : state) {
    const sv::WordPtr h = in.edges.new_picture();
    in.edges.current_picture = h;
    const sv::Fill fill{h, pen};
    const sv::Scaled extent = sv::PenNodes{in.memory}.extent(pen);
    const sv::WordPtr spec = in.octants.build_spec(long_path(in), extent, 0, fill);
    if (with_pen)
      in.envelopes.sweep_pen_outline(spec, fill);
    else
      in.digitizer.fill_contour(spec, fill);
    rows += entries(in, h);
    in.edges.free_picture(h);
  }
  state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
  in.pens.drop_pen_reference(pen);
  in.memory.release_paging(false);
}

void BM_SweepRoundNib(benchmark::State& state) { run(state, true); }
void BM_FillContour(benchmark::State& state) { run(state, false); }

}  // namespace

BENCHMARK(BM_SweepRoundNib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillContour)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
