// Repainting a 600 x 600 image into a pane of the screen, through the online
// display and the screen drivers into the emulated VGA's display memory (the
// planes, written through the graphics controller), with no monitor
// decoding it meanwhile: a full repaint (the pane reopened, so blanked and
// every row drawn) and an incremental one (a tenth of the rows changed since the last
// view). The screen is 640 x 480, so the pane shows 480 of the rows; the
// items are the rows painted, and the figure is rows per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "interp/geometry/edges.h"
#include "interp/interpreter.h"
#include "tests/support/quiet_interpreter.h"

namespace {

using namespace sv;

constexpr int side = 600;

// A disc with vertical stripes cut out of it: a few runs in every row.
WordPtr make_picture(Interpreter& in) {
  Edges& edges = in.edges;
  const WordPtr h = edges.new_picture();
  edges.current_picture = h;
  edges.extend_bounds(0, side, 0, side);
  for (int n = 0; n < side; ++n) {
    const double dy = n + 0.5 - side / 2.0;
    const double half = std::sqrt(std::max(0.0, 280.0 * 280.0 - dy * dy));
    const int left = int(side / 2.0 - half), right = int(side / 2.0 + half);
    if (right <= left) continue;
    const WordPtr r = edges.seek_row(n);
    for (int m = left; m < right; m += 40) {
      edges.add_edge(r, m, 1);
      edges.add_edge(r, std::min(m + 30, right), -1);
    }
  }
  return h;
}

std::string image_path() {
  return (std::filesystem::temp_directory_path() / "sv_display_bench.png").string();
}

struct DisplayBench {
  Interpreter in;
  WordPtr picture;
  DisplayBench() {
    // The image file's monitor only looks at the end (it is written when the
    // bench ends): the drivers draw into display memory with nothing
    // decoded meanwhile. (With SV_SCREEN=none nothing would be drawn.)
    setenv("SV_SCREEN", "png", 1);
    setenv("SV_SCREEN_PNG", image_path().c_str(), 1);
    unsetenv("SV_ADAPTER");
    test::ready_quiet_interpreter(in);
    in.online.select_adapter();
    picture = make_picture(in);
    open();
  }
  ~DisplayBench() {
    in.online.close_screen();
    std::filesystem::remove(image_path());
  }
  void open() { in.online.open_window(1, 0, 0, side * unity, side * unity, 0, side * unity); }
  void show() {
    in.edges.current_picture = picture;
    in.online.show_picture(1);
  }
};

void BM_FullRepaint(benchmark::State& state) {
  DisplayBench b;
  if (!b.in.online.screen_ready) state.SkipWithError("the screen did not start");
  const int rows = b.in.online.panes[1].bottom - b.in.online.panes[1].top;
  for (auto _ : state) {
    b.open();
    b.show();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

void BM_IncrementalRepaint(benchmark::State& state) {
  DisplayBench b;
  b.show();
  EdgeNodes& e = b.in.edges.nodes;
  int64_t painted = 0, start = 0;
  for (auto _ : state) {
    // A tenth of the rows have changed since the last view (with their
    // entries as they were, so that every iteration does the same).
    int k = 0;
    for (WordPtr r = e.lowest_row(b.picture); r != b.picture; r = e.row_up(r), ++k)
      if ((k + start) % 10 == 0 && e.new_edges(r) == edges_unchanged) {
        e.set_new_edges(r, edges_changed);
        ++painted;
      }
    ++start;
    b.show();
  }
  // Rows outside the pane are marked but not painted: count those shown.
  state.SetItemsProcessed(painted * 480 / side);
}
BENCHMARK(BM_IncrementalRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
