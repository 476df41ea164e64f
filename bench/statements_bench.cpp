// The statement loop at work: a whole run of sv, in this process, on a
// program whose loops make a hundred thousand rounds, each calling a macro
// and solving two equations between fresh unknowns. Reports statements and
// macro expansions per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "interp/interpreter.h"

namespace {

constexpr int outer_rounds = 100;
constexpr int inner_rounds = 1000;  // numbers of the language stay below 4096
constexpr int statements_per_round = 3;

const char* const program =
    "silentmode;\n"
    "bracketpair ( );\n"
    "macro step(value a) = a + 1 endmacro;\n"
    "loop j = 1 by 1 through 100:\n"
    "  loop i = 1 by 1 through 1000:\n"
    "    number a, b; a + b = step(i); a - b = 1;\n"
    "  endloop\n"
    "endloop\n"
    "finish\n";

// The program in a directory of its own, left again at the end.
struct Workplace {
  std::filesystem::path home, dir;
  Workplace() {
    home = std::filesystem::current_path();
    dir = std::filesystem::temp_directory_path() / "sv_statements_bench";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::FILE* f = std::fopen("loops.sv", "w");
    std::fputs(program, f);
    std::fclose(f);
  }
  ~Workplace() {
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
  }
};

void BM_LoopOfMacroCallsAndEquations(benchmark::State& state) {
  Workplace place;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  int history = 0;
  for (auto _ : state) {
    sv::Interpreter in;
    in.printer.set_terminal(quiet);  // the banner and the first line
    char arg0[] = "sv", arg1[] = "-i", arg2[] = "loops";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    history = in.run(3, argv);
  }
  std::fclose(quiet);
  if (history != sv::history_clean) state.SkipWithError("the program did not run cleanly");
  const double rounds = double(outer_rounds) * inner_rounds * double(state.iterations());
  state.counters["statements"] =
      benchmark::Counter(rounds * statements_per_round, benchmark::Counter::kIsRate);
  state.counters["macro_calls"] = benchmark::Counter(rounds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopOfMacroCallsAndEquations)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
