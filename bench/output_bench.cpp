// The font files at work: 256 glyphs of 600-dpi size (300 rows, about 200
// columns, a ring with a bar across it) delivered from pictures into a
// glyph file, finished with its postamble; and the compression of 10,000
// distinct widths into the 255 the metric file allows, with and without the
// sorting of the values into their list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <vector>

#include "interp/interpreter.h"
#include "pool_strings.h"
#include "tests/support/quiet_interpreter.h"

namespace {

using sv::WordPtr;

// A directory of its own for the glyph files, left again at the end.
struct Workplace {
  std::filesystem::path home, dir;
  Workplace() {
    home = std::filesystem::current_path();
    dir = std::filesystem::temp_directory_path() / "sv_output_bench";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  ~Workplace() {
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
  }
};

constexpr int glyph_rows = 300;
constexpr int glyph_count = 256;

// A ring of outer radius r and thickness t with a bar across its middle,
// centred at (r, r), stored row by row as the fillers store it.
WordPtr ring_picture(sv::Interpreter& in, int32_t r, int32_t t) {
  sv::Edges& e = in.edges;
  const WordPtr h = e.new_picture();
  e.current_picture = h;
  e.extend_bounds(0, 2 * r, 0, 2 * r);
  for (int32_t n = 0; n < 2 * r; ++n) {
    const int32_t y = n - r;
    int32_t outer = 0;
    while ((outer + 1) * (outer + 1) + y * y <= r * r) ++outer;
    int32_t inner = -1;
    while (y * y < (r - t) * (r - t) && (inner + 1) * (inner + 1) + y * y <= (r - t) * (r - t))
      ++inner;
    const WordPtr row = e.seek_row(n);
    const bool bar = y >= -t / 2 && y < t / 2;
    if (inner < 0 || bar) {
      e.add_edge(row, r - outer, 1);
      e.add_edge(row, r + outer, -1);
    } else {
      e.add_edge(row, r - outer, 1);
      e.add_edge(row, r - inner, -1);
      e.add_edge(row, r + inner, 1);
      e.add_edge(row, r + outer, -1);
    }
  }
  return h;
}

void BM_DeliverGlyphsOf600Dpi(benchmark::State& state) {
  Workplace place;
  sv::Interpreter in;
  sv::test::ready_quiet_interpreter(in);
  in.edges.init_edges();
  // Eight shapes, delivered 32 times each.
  std::vector<WordPtr> pictures;
  for (int k = 0; k < 8; ++k) pictures.push_back(ring_picture(in, glyph_rows / 2, 30 + 3 * k));
  int64_t bytes = 0;
  for (auto _ : state) {
    in.metrics.init_metrics();
    in.tfm.init_tfm_writer();
    in.gf.init_gf_writer();
    for (int c = 0; c < glyph_count; ++c) {
      in.metrics.store_char_metrics(c);
      in.gf.ship_char(c, pictures[c % pictures.size()]);
    }
    in.tfm.compress_widths();
    in.tfm.settle_design_size();
    in.tfm.settle_check_sum();
    in.gf.finish_gf();
    bytes += in.gf.gf_offset();
  }
  for (WordPtr h : pictures) in.edges.free_picture(h);
  state.SetItemsProcessed(state.iterations() * glyph_count);
  state.SetBytesProcessed(bytes);
  state.counters["rows"] = benchmark::Counter(double(state.iterations()) * glyph_count * glyph_rows,
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeliverGlyphsOf600Dpi)->Unit(benchmark::kMillisecond);

constexpr int width_count = 10000;

std::vector<sv::Scaled> distinct_widths() {
  std::mt19937 random(11);
  std::set<sv::Scaled> seen;
  std::vector<sv::Scaled> v;
  while (v.size() < width_count) {
    const sv::Scaled w = sv::Scaled(random() % (40 * 65536));  // up to 40pt
    if (seen.insert(w).second) v.push_back(w);
  }
  return v;
}

// The sorted list of the widths, and the nodes to free afterwards.
std::vector<WordPtr> sort_widths(sv::Interpreter& in, const std::vector<sv::Scaled>& widths) {
  in.tfm.clear_value_list();
  std::vector<WordPtr> nodes;
  nodes.reserve(widths.size());
  for (sv::Scaled w : widths) nodes.push_back(in.tfm.sort_values(w));
  return nodes;
}

void free_nodes(sv::Interpreter& in, const std::vector<WordPtr>& nodes) {
  for (WordPtr p : nodes) in.memory.give_block(p, sv::value_node_size);
}

void BM_SortAndCompress10000Widths(benchmark::State& state) {
  sv::Interpreter in;
  sv::test::ready_quiet_interpreter(in);
  const std::vector<sv::Scaled> widths = distinct_widths();
  for (auto _ : state) {
    const std::vector<WordPtr> nodes = sort_widths(in, widths);
    benchmark::DoNotOptimize(in.tfm.compress(sv::TfmWriter::max_widths));
    state.PauseTiming();
    free_nodes(in, nodes);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * width_count);
}
BENCHMARK(BM_SortAndCompress10000Widths)->Unit(benchmark::kMillisecond);

void BM_Compress10000SortedWidths(benchmark::State& state) {
  sv::Interpreter in;
  sv::test::ready_quiet_interpreter(in);
  std::vector<sv::Scaled> widths = distinct_widths();
  // Sorted in increasing order each insertion walks the whole list, so the
  // list is built from the largest down, where each is one step.
  std::sort(widths.rbegin(), widths.rend());
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<WordPtr> nodes = sort_widths(in, widths);
    state.ResumeTiming();
    benchmark::DoNotOptimize(in.tfm.compress(sv::TfmWriter::max_widths));
    state.PauseTiming();
    free_nodes(in, nodes);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * width_count);
}
BENCHMARK(BM_Compress10000SortedWidths)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
