// The word-memory accessors: with every page resident (the fast path the
// whole interpreter runs on), and with the memory paged through a few frames
// to the temporary file.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "interp/interpreter.h"
#include "platform/dos/paging.h"

namespace {

using sv::WordPtr;

std::unique_ptr<sv::Interpreter> memory_with(uint32_t frames) {
  auto in = std::make_unique<sv::Interpreter>();
  in->memory.reset_paging();
  uint32_t bytes = frames ? sv::dos::heap_reserve_bytes + frames * sv::dos::page_bytes
                          : sv::dos::default_dos_bytes;
  in->memory.backend.configure({bytes, -1});
  in->memory.set_up_paging(true);  // no expanded memory: the file takes every slot
  for (uint32_t p = 0; p < sv::memory_words; ++p) in->memory.set_whole(WordPtr(p), int32_t(p));
  return in;
}

// Word numbers spread over the whole memory, or kept within a few pages.
std::vector<WordPtr> addresses(uint32_t span, size_t n = 4096) {
  std::mt19937 random(7);
  std::vector<WordPtr> v(n);
  for (WordPtr& p : v) p = WordPtr(random() % span);
  return v;
}

void read_whole(benchmark::State& state, uint32_t frames, uint32_t span) {
  auto in = memory_with(frames);
  sv::WordMemory& m = in->memory;
  std::vector<WordPtr> at = addresses(span);
  for (auto _ : state) {
    int32_t sum = 0;
    for (WordPtr p : at) sum += m.whole(p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(at.size()));
}

void write_chain(benchmark::State& state, uint32_t frames, uint32_t span) {
  auto in = memory_with(frames);
  sv::WordMemory& m = in->memory;
  std::vector<WordPtr> at = addresses(span);
  for (auto _ : state) {
    for (WordPtr p : at) m.set_chain(p, p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(at.size()));
}

void inc_payload(benchmark::State& state, uint32_t frames, uint32_t span) {
  auto in = memory_with(frames);
  sv::WordMemory& m = in->memory;
  std::vector<WordPtr> at = addresses(span);
  for (auto _ : state) {
    for (WordPtr p : at) m.inc_payload(p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(at.size()));
}

// A list walk: each read depends on the one before, as in the interpreter.
void chain_walk(benchmark::State& state, uint32_t frames) {
  auto in = memory_with(frames);
  sv::WordMemory& m = in->memory;
  std::vector<WordPtr> at = addresses(sv::memory_words);
  for (size_t i = 0; i < at.size(); ++i) m.set_chain(at[i], at[(i + 1) % at.size()]);
  for (auto _ : state) {
    WordPtr p = at[0];
    for (size_t i = 0; i < at.size(); ++i) p = m.chain(p);
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(at.size()));
}

constexpr uint32_t all = sv::memory_words;

BENCHMARK_CAPTURE(read_whole, resident, 0, all);
BENCHMARK_CAPTURE(write_chain, resident, 0, all);
BENCHMARK_CAPTURE(inc_payload, resident, 0, all);
BENCHMARK_CAPTURE(chain_walk, resident, 0);
// Eight frames: within eight pages nothing moves; over all pages nearly
// every access evicts a page to the file and reads another back.
BENCHMARK_CAPTURE(read_whole, file_8_frames_within_8_pages, 8, 8 * 256);
BENCHMARK_CAPTURE(read_whole, file_8_frames_all_pages, 8, all);
BENCHMARK_CAPTURE(write_chain, file_8_frames_all_pages, 8, all);
BENCHMARK_CAPTURE(chain_walk, file_8_frames, 8);

}  // namespace

BENCHMARK_MAIN();
