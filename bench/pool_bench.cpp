// The string pool's hot paths: appending characters and finishing strings
// (the scanner and symbol lookup do this for every name), comparing strings
// (the string operators and sorting of names), and reading the program's own
// pool file as a run that makes a base from nothing does, beside one plain
// read of the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "interp/interpreter.h"

namespace {

void fresh_pool(sv::Interpreter& in) {
  in.printer.set_terminal(nullptr);
  in.printer.init();
  in.pool.reserve(65500);
  in.pool.make_printable_strings();
}

// Appends an 8-character name and finishes it, then drops it again, as the
// scanner does for a name it already knows.
void BM_AppendFinishDrop(benchmark::State& state) {
  sv::Interpreter in;
  fresh_pool(in);
  const char name[] = "penwidth";
  for (auto _ : state) {
    in.pool.ensure_pool_room(8);
    for (int j = 0; j < 8; ++j) in.pool.append_pool_char(static_cast<sv::ASCIICode>(name[j]));
    sv::StrNumber s = in.pool.finish_string();
    benchmark::DoNotOptimize(s);
    in.pool.drop_string(s);
  }
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_AppendFinishDrop);

// Compares two strings of the given length that differ only in the last
// character.
void BM_CompareStrings(benchmark::State& state) {
  sv::Interpreter in;
  fresh_pool(in);
  auto make = [&](const std::string& text) {
    in.pool.ensure_pool_room(static_cast<int32_t>(text.size()));
    for (unsigned char c : text) in.pool.append_pool_char(c);
    return in.pool.finish_string();
  };
  std::string text(static_cast<size_t>(state.range(0)), 'a');
  sv::StrNumber s = make(text + "a");
  sv::StrNumber t = make(text + "b");
  for (auto _ : state) benchmark::DoNotOptimize(in.pool.compare_strings(s, t));
  state.SetBytesProcessed(state.iterations() * (state.range(0) + 1));
}
BENCHMARK(BM_CompareStrings)->Arg(8)->Arg(64)->Arg(1000);

// The whole start-up step: the strings of the character codes, the file
// found in the current directory, read and checked. The peer opens the same
// file, reads it whole and closes it.
void BM_LoadPoolFile(benchmark::State& state) {
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(SV_DATA_DIR "/quorx/svbases");
  sv::Interpreter in;
  fresh_pool(in);
  std::vector<char> bytes(1 << 16);
  size_t size = 0;
  bool loaded = true;
  sv::bench::run_side_by_side(
      state, [&] { loaded = loaded && in.pool.load_pool_file(); },
      [&] {
        std::FILE* f = std::fopen("sv.poo", "rb");
        size = f != nullptr ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
        if (f != nullptr) std::fclose(f);
        benchmark::DoNotOptimize(bytes.data());
      });
  std::filesystem::current_path(home);
  if (!loaded) state.SkipWithError("the pool file did not load");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_LoadPoolFile)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
