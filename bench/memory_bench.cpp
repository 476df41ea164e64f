// The word-memory accessors: with every page resident (the fast path the
// whole interpreter runs on), and with the memory paged through a few frames
// to the temporary file. The resident random reads and the chain walk run
// beside a flat array of the same words read at the same places.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <random>
#include <vector>

#include "bench/side_by_side.h"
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

// The same words in a plain array.
std::vector<uint32_t> flat_copy(sv::WordMemory& m) {
  std::vector<uint32_t> flat(sv::memory_words);
  for (uint32_t p = 0; p < sv::memory_words; ++p) flat[p] = uint32_t(m.whole(WordPtr(p)));
  return flat;
}

void read_whole_beside_array(benchmark::State& state) {
  auto in = memory_with(0);
  sv::WordMemory& m = in->memory;
  std::vector<uint32_t> flat = flat_copy(m);
  std::vector<WordPtr> at = addresses(sv::memory_words);
  sv::bench::run_side_by_side(
      state,
      [&] {
        int32_t sum = 0;
        for (WordPtr p : at) sum += m.whole(p);
        benchmark::DoNotOptimize(sum);
      },
      [&] {
        int32_t sum = 0;
        for (WordPtr p : at) sum += int32_t(flat[p]);
        benchmark::DoNotOptimize(sum);
      },
      double(at.size()));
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

void chain_walk_beside_array(benchmark::State& state) {
  auto in = memory_with(0);
  sv::WordMemory& m = in->memory;
  std::vector<WordPtr> at = addresses(sv::memory_words);
  for (size_t i = 0; i < at.size(); ++i) m.set_chain(at[i], at[(i + 1) % at.size()]);
  std::vector<uint32_t> flat = flat_copy(m);
  sv::bench::run_side_by_side(
      state,
      [&] {
        WordPtr p = at[0];
        for (size_t i = 0; i < at.size(); ++i) p = m.chain(p);
        benchmark::DoNotOptimize(p);
      },
      [&] {
        WordPtr p = at[0];
        for (size_t i = 0; i < at.size(); ++i) p = WordPtr(flat[p]);
        benchmark::DoNotOptimize(p);
      },
      double(at.size()));
  state.SetItemsProcessed(state.iterations() * int64_t(at.size()));
}

// The allocators as the interpreter uses them: value nodes, knots and
// dependency terms of a few words taken and given back in a shuffled order
// (so that the ring holds blocks to merge and to split), and one-word token
// nodes taken and given back as lists are.
void take_and_give_blocks(benchmark::State& state) {
  auto in = memory_with(0);
  sv::WordMemory& m = in->memory;
  m.make_from_scratch();
  std::mt19937 random(11);
  std::vector<std::pair<WordPtr, uint16_t>> live;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      uint16_t n = uint16_t(2 + random() % 6);
      live.push_back({m.take_block(n), n});
    }
    std::shuffle(live.begin(), live.end(), random);
    for (auto [p, n] : live) m.give_block(p, n);
    live.clear();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

void take_and_give_words(benchmark::State& state) {
  auto in = memory_with(0);
  sv::WordMemory& m = in->memory;
  m.make_from_scratch();
  std::vector<WordPtr> list(1000);
  for (auto _ : state) {
    for (WordPtr& p : list) p = m.take_word();
    for (WordPtr p : list) m.give_word(p);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(list.size()));
}

constexpr uint32_t all = sv::memory_words;

BENCHMARK(take_and_give_blocks);
BENCHMARK(take_and_give_words);

BENCHMARK(read_whole_beside_array)->UseManualTime();
BENCHMARK(chain_walk_beside_array)->UseManualTime();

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
