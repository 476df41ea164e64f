// Speed of the three font converters on large fonts held in memory. The PK
// converter refuses files of more than 40000 words, so it is timed on the
// largest fonts it takes; the text converters on 128 characters of 300 by 300.
#include <benchmark/benchmark.h>

#include "fontutil/chr_reader.h"
#include "fontutil/chr_writer.h"
#include "fontutil/pk_writer.h"
#include "tests/fontutil/font_samples.h"

namespace {

using sv::font::test::Glyph;

// A letter-like shape: a ring with a stem, different for every code.
Glyph ring_glyph(int code, int width, int height) {
  Glyph g;
  g.code = code;
  g.x_offset = -2;
  g.y_offset = height - 1 - height / 5;
  g.tfm_width = sv::font::test::px(width + 4);
  int64_t cx = width / 2, cy = height / 2, r_out = std::min(width, height) * 9 / 20,
          r_in = r_out * (50 + code % 30) / 100;
  for (int y = 0; y < height; ++y) {
    std::string row(width, '.');
    for (int x = 0; x < width; ++x) {
      int64_t d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      bool ring = d <= r_out * r_out && d >= r_in * r_in;
      bool stem = x >= width - width / 8 - 1 && y >= (code % 3) * height / 4;
      if (ring || stem) row[x] = '*';
    }
    g.rows.push_back(row);
  }
  g.rows[0][0] = g.rows[height - 1][width - 1] = '*';  // a tight box
  return g;
}

std::string font_of(int count, int width, int height) {
  std::vector<Glyph> glyphs;
  for (int c = 0; c < count; ++c) glyphs.push_back(ring_glyph(c, width, height));
  return sv::font::test::build_pxl(glyphs);
}

void convert(benchmark::State& state, const std::string& input,
             void (*conversion)(sv::font::ByteSource&, sv::font::ByteSink&, sv::font::ByteSink&)) {
  size_t out_size = 0;
  for (auto _ : state) {
    sv::font::MemorySource in(input);
    sv::font::MemorySink out, say;
    conversion(in, out, say);
    out_size = out.text.size();
    benchmark::DoNotOptimize(out.text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["in_bytes"] = static_cast<double>(input.size());
  state.counters["out_bytes"] = static_cast<double>(out_size);
}

void BM_bitpak_128_chars_64x150(benchmark::State& state) {
  static const std::string pxl = font_of(128, 64, 150);
  convert(state, pxl, sv::font::convert_pxl_to_pk);
}
BENCHMARK(BM_bitpak_128_chars_64x150)->Unit(benchmark::kMillisecond);

void BM_bitpak_13_chars_300x300(benchmark::State& state) {
  static const std::string pxl = font_of(13, 300, 300);
  convert(state, pxl, sv::font::convert_pxl_to_pk);
}
BENCHMARK(BM_bitpak_13_chars_300x300)->Unit(benchmark::kMillisecond);

void BM_rastxt_128_chars_300x300(benchmark::State& state) {
  static const std::string pxl = font_of(128, 300, 300);
  convert(state, pxl, sv::font::convert_pxl_to_chr);
}
BENCHMARK(BM_rastxt_128_chars_300x300)->Unit(benchmark::kMillisecond);

void BM_txtras_128_chars_300x300(benchmark::State& state) {
  static const std::string chr = [] {
    std::string pxl = font_of(128, 300, 300);
    sv::font::MemorySource in(pxl);
    sv::font::MemorySink out, say;
    sv::font::convert_pxl_to_chr(in, out, say);
    return out.text;
  }();
  convert(state, chr, sv::font::convert_chr_to_pxl);
}
BENCHMARK(BM_txtras_128_chars_300x300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
