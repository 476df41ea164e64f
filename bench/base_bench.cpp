// What a run does before its program begins, with a base and without: the
// installed default base found, opened and read into a ready interpreter
// (and read alone, the file already open), against what a run without a
// base must do to reach the same state (read the pool file, make the memory
// from scratch, enter the primitives, read the package). The work both
// kinds of run share (the interpreter itself, the paging, the tables'
// initial values) is made outside the timed part. Whole runs of sv in this
// process, ending at once, are timed too, and the demo font at 600 dots per
// inch.
//
// The base and the package are the installed ones beside the programs of
// this build; the demo font is the one in examples/ of the source tree.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ready_interpreter.h"
#include "interp/interpreter.h"
#include "pool_strings.h"

namespace {

using sv::bench::ready_interpreter;
using sv::bench::set_first_line;

// A directory of its own for the files the runs write.
struct Workplace {
  std::filesystem::path home, dir;
  Workplace() {
    home = std::filesystem::current_path();
    dir = std::filesystem::temp_directory_path() / "sv_base_bench";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  ~Workplace() {
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
  }
};


void BM_LoadTheBase(benchmark::State& state) {
  Workplace place;
  // Loading replaces everything a load reads, so one interpreter serves.
  auto in = ready_interpreter();
  set_first_line(*in, "\\finish");
  const uint16_t line_start = in->input.current.level_pos;
  for (auto _ : state) {
    in->input.current.level_pos = line_start;
    bool loaded = in->bases.open_base() && in->bases.load_opened_base();
    in->bases.close_base();
    if (!loaded) state.SkipWithError("the installed base did not load");
  }
  in->memory.release_paging(false);
}
BENCHMARK(BM_LoadTheBase)->Unit(benchmark::kMicrosecond);

// The same without finding and opening the file, which goes through the
// DOS name layer: the file stays open and is read again from its start.
void BM_LoadTheOpenBase(benchmark::State& state) {
  Workplace place;
  auto in = ready_interpreter();
  set_first_line(*in, "\\finish");
  if (!in->bases.open_base()) {
    state.SkipWithError("no installed base");
    return;
  }
  for (auto _ : state)
    if (!in->bases.load_opened_base()) state.SkipWithError("the installed base did not load");
  in->bases.close_base();
  in->memory.release_paging(false);
}
BENCHMARK(BM_LoadTheOpenBase)->Unit(benchmark::kMicrosecond);

void BM_ReadThePackage(benchmark::State& state) {
  Workplace place;
  for (auto _ : state) {
    state.PauseTiming();
    auto in = ready_interpreter();
    state.ResumeTiming();
    bool read = in->pool.load_pool_file();
    const sv::StrNumber pool_file_strings = in->pool.string_count;
    if (read) {
      in->memory.make_from_scratch();
      in->symbols.make_primitives();
      set_first_line(*in, "\\include plain finish");
      in->statements.main_loop();
    }
    state.PauseTiming();
    // The package names a hundred things and more.
    read = read && in->errors.run_history == sv::history_clean &&
           in->pool.string_count > pool_file_strings + 50;
    in->memory.release_paging(false);
    in.reset();
    if (!read) {
      state.SkipWithError("the package was not read cleanly");
      break;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReadThePackage)->Unit(benchmark::kMicrosecond);

// Whole runs of sv, the terminal thrown away.
int run_sv(std::vector<std::string> args, std::FILE* quiet) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto in = std::make_unique<sv::Interpreter>();
  in->printer.set_terminal(quiet);
  return in->run(static_cast<int>(args.size()), argv.data());
}

void run_repeatedly(benchmark::State& state, const std::vector<std::string>& args) {
  std::FILE* quiet = std::fopen("/dev/null", "w");
  int history = 0;
  for (auto _ : state) history = run_sv(args, quiet);
  std::fclose(quiet);
  if (history != sv::history_clean) state.SkipWithError("the run did not end cleanly");
}

void BM_RunFromTheBase(benchmark::State& state) {
  Workplace place;
  run_repeatedly(state, {"sv", "\\finish"});
}
BENCHMARK(BM_RunFromTheBase)->Unit(benchmark::kMicrosecond);

void BM_RunFromThePackage(benchmark::State& state) {
  Workplace place;
  run_repeatedly(state, {"sv", "-i", "\\include plain finish"});
}
BENCHMARK(BM_RunFromThePackage)->Unit(benchmark::kMicrosecond);

// The demo font at 600 dots per inch, glyph file and metric file included.
void BM_DemoFontAt600(benchmark::State& state) {
  const std::filesystem::path demo =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "examples" / "demo.sv";
  if (!std::filesystem::exists(demo)) {
    state.SkipWithError("examples/demo.sv is not there");
    return;
  }
  Workplace place;
  std::filesystem::copy_file(demo, "demo.sv", std::filesystem::copy_options::overwrite_existing);
  run_repeatedly(state, {"sv", "\\printmode 600; include demo"});
}
BENCHMARK(BM_DemoFontAt600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
