// Speed of the font converters on large fonts held in memory, each beside a
// peer in the same run: a plain copy of the same bytes (the input read
// through a memory source and written to a sink, and as many output bytes
// written again), so that the noise of a shared machine cancels in the
// ratio. Each iteration times the conversion and then the copy; the
// benchmark's time is the conversion's, the "ratio" counter the conversion
// over the copy. The PK converter refuses files of more than 40000 words,
// so it is timed on the largest fonts it takes; the text converters on 128
// characters of 300 by 300; the GF converter on the same font as GF.
#include <benchmark/benchmark.h>

#include <chrono>

#include "fontutil/chr_reader.h"
#include "fontutil/chr_writer.h"
#include "fontutil/gf_to_pxl.h"
#include "fontutil/pk_writer.h"
#include "tests/fontutil/font_samples.h"
#include "tests/fontutil/gf_samples.h"

namespace {

using sv::font::test::Glyph;
using Conversion = void (*)(sv::font::ByteSource&, sv::font::ByteSink&, sv::font::ByteSink&);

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

std::vector<Glyph> glyphs_of(int count, int width, int height) {
  std::vector<Glyph> glyphs;
  for (int c = 0; c < count; ++c) glyphs.push_back(ring_glyph(c, width, height));
  return glyphs;
}

std::string font_of(int count, int width, int height) {
  return sv::font::test::build_pxl(glyphs_of(count, width, height));
}

std::string converted(const std::string& input, Conversion conversion) {
  sv::font::MemorySource in(input);
  sv::font::MemorySink out, say;
  conversion(in, out, say);
  return out.text;
}

// The peer: the input read from a source and written to a sink in chunks,
// then `output` written to a second sink the same way.
void copy_bytes(const std::string& input, const std::string& output) {
  sv::font::MemorySource in(input), again(output);
  sv::font::MemorySink in_copy, out_copy;
  uint8_t chunk[65536];
  for (size_t got; (got = in.read(chunk, sizeof chunk)) > 0;) in_copy.write(chunk, got);
  for (size_t got; (got = again.read(chunk, sizeof chunk)) > 0;) out_copy.write(chunk, got);
  benchmark::DoNotOptimize(in_copy.text.data());
  benchmark::DoNotOptimize(out_copy.text.data());
}

void convert(benchmark::State& state, const std::string& input, Conversion conversion) {
  using Clock = std::chrono::steady_clock;
  const std::string output = converted(input, conversion);
  double convert_seconds = 0, copy_seconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    {
      sv::font::MemorySource in(input);
      sv::font::MemorySink out, say;
      conversion(in, out, say);
      benchmark::DoNotOptimize(out.text.data());
    }
    Clock::time_point middle = Clock::now();
    copy_bytes(input, output);
    Clock::time_point end = Clock::now();
    double took = std::chrono::duration<double>(middle - start).count();
    convert_seconds += took;
    copy_seconds += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(took);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["in_bytes"] = static_cast<double>(input.size());
  state.counters["out_bytes"] = static_cast<double>(output.size());
  state.counters["copy_ms"] = 1000 * copy_seconds / static_cast<double>(state.iterations());
  state.counters["ratio"] = copy_seconds > 0 ? convert_seconds / copy_seconds : 0;
}

void BM_bitpak_128_chars_64x150(benchmark::State& state) {
  static const std::string pxl = font_of(128, 64, 150);
  convert(state, pxl, sv::font::convert_pxl_to_pk);
}
BENCHMARK(BM_bitpak_128_chars_64x150)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_bitpak_13_chars_300x300(benchmark::State& state) {
  static const std::string pxl = font_of(13, 300, 300);
  convert(state, pxl, sv::font::convert_pxl_to_pk);
}
BENCHMARK(BM_bitpak_13_chars_300x300)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_rastxt_128_chars_300x300(benchmark::State& state) {
  static const std::string pxl = font_of(128, 300, 300);
  convert(state, pxl, sv::font::convert_pxl_to_chr);
}
BENCHMARK(BM_rastxt_128_chars_300x300)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_txtras_128_chars_300x300(benchmark::State& state) {
  static const std::string chr = converted(font_of(128, 300, 300), sv::font::convert_pxl_to_chr);
  convert(state, chr, sv::font::convert_chr_to_pxl);
}
BENCHMARK(BM_txtras_128_chars_300x300)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_gfrast_128_chars_300x300(benchmark::State& state) {
  static const std::string gf = sv::font::test::build_gf(glyphs_of(128, 300, 300));
  convert(state, gf, sv::font::convert_gf_to_pxl);
}
BENCHMARK(BM_gfrast_128_chars_300x300)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
