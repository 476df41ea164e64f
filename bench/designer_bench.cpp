// Where the designer waits, each beside its peer in one run (the peer's time
// and the ratio in the counters; see side_by_side.h): whole processes of sv,
// as a save in a watched font starts them, and the loading of the base.
//   proof_beside_print   the demo font in proof mode (2400 dpi, SV_SCREEN=none)
//                        beside print mode at 2400 dpi;
//   svpm_png_beside_none the proof run through a headless svpm writing its
//                        image (SVPM_PNG) beside the same without the image;
//   finish_beside_hello  `sv '\finish'` (the plain base found and loaded)
//                        beside a C++ hello world, both whole processes;
//   base_beside_package  finding and loading the installed base beside
//                        reading the package with -i, in this process, with
//                        SVBAS unset, naming the base's folder, and naming an
//                        empty one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ready_interpreter.h"
#include "bench/side_by_side.h"
#include "interp/interpreter.h"
#include "pool_strings.h"

extern char** environ;

namespace {

using sv::bench::ready_interpreter;
using sv::bench::set_first_line;

namespace fs = std::filesystem;

// A directory of its own, the demo font copied in.
struct Workplace {
  fs::path home, dir;
  Workplace() {
    home = fs::current_path();
    dir = fs::temp_directory_path() / ("sv_designer_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    fs::copy_file(fs::path(SV_SOURCE_DIR) / "examples" / "demo.sv", dir / "demo.sv",
                  fs::copy_options::overwrite_existing);
  }
  ~Workplace() {
    fs::current_path(home);
    fs::remove_all(dir);
  }
};

// A whole process: the program with its arguments, the environment of this
// one changed by `env` (an empty value unsets), output thrown away. Its
// exit status.
int run_process(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> env_words;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    if (!env.count(entry.substr(0, entry.find('=')))) env_words.push_back(entry);
  }
  for (const auto& [name, value] : env)
    if (!value.empty()) env_words.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& w : words) argv.push_back(w.data());
  for (auto& e : env_words) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
    waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

const std::string sv_program = std::string(SV_BIN_DIR) + "/sv";

// Two whole processes side by side; the benchmark fails when either does.
void processes_side_by_side(benchmark::State& state, const std::vector<std::string>& subject,
                            const std::map<std::string, std::string>& subject_env,
                            const std::string& peer_program, const std::vector<std::string>& peer,
                            const std::map<std::string, std::string>& peer_env) {
  bool failed = false;
  sv::bench::run_side_by_side(
      state, [&] { failed |= run_process(sv_program, subject, subject_env) != 0; },
      [&] { failed |= run_process(peer_program, peer, peer_env) != 0; });
  if (failed) state.SkipWithError("a run did not end cleanly");
}

void proof_beside_print(benchmark::State& state) {
  Workplace place;
  processes_side_by_side(state, {"\\proofmode; include demo"}, {{"SV_SCREEN", "none"}}, sv_program,
                         {"\\printmode 2400; include demo"}, {{"SV_SCREEN", "none"}});
}
BENCHMARK(proof_beside_print)->UseManualTime()->Unit(benchmark::kMillisecond);

void svpm_png_beside_none(benchmark::State& state) {
  Workplace place;
  const std::string png = (place.dir / "svpm.png").string();
  processes_side_by_side(state, {"\\proofmode; include demo"},
                         {{"SV_SCREEN", "svpm"}, {"SVPM_HEADLESS", "1"}, {"SVPM_PNG", png}},
                         sv_program, {"\\proofmode; include demo"},
                         {{"SV_SCREEN", "svpm"}, {"SVPM_HEADLESS", "1"}, {"SVPM_PNG", ""}});
}
BENCHMARK(svpm_png_beside_none)->UseManualTime()->Unit(benchmark::kMillisecond);

void finish_beside_hello(benchmark::State& state) {
  Workplace place;
  processes_side_by_side(state, {"\\finish"}, {{"SVBAS", ""}},
                         std::string(SV_BENCH_DIR) + "/hello_peer", {}, {});
}
BENCHMARK(finish_beside_hello)->UseManualTime()->Unit(benchmark::kMicrosecond);


// The iterations of base_beside_package, each with an interpreter of its own.
constexpr int package_reads = 30;

// SVBAS: 0 unset, 1 the installed base's folder, 2 an empty folder.
void base_beside_package(benchmark::State& state) {
  Workplace place;
  const fs::path empty = place.dir / "empty";
  fs::create_directories(empty);
  const std::string bases = std::string(SV_DATA_DIR) + "/quorx/svbases";
  if (state.range(0) == 0) unsetenv("SVBAS");
  if (state.range(0) == 1) setenv("SVBAS", bases.c_str(), 1);
  if (state.range(0) == 2) setenv("SVBAS", empty.c_str(), 1);
  auto loader = ready_interpreter();
  set_first_line(*loader, "\\finish");
  const uint16_t line_start = loader->input.current.level_pos;
  bool failed = false;
  // The package is read by a fresh interpreter each time, made beforehand
  // (the work both kinds of run share is not timed): one for each iteration.
  std::vector<std::unique_ptr<sv::Interpreter>> readers;
  for (int k = 0; k < package_reads; ++k) readers.push_back(ready_interpreter());
  size_t next = 0;
  sv::bench::run_side_by_side(
      state,
      [&] {
        loader->input.current.level_pos = line_start;
        failed |= !(loader->bases.open_base() && loader->bases.load_opened_base());
        loader->bases.close_base();
      },
      [&] {
        sv::Interpreter& reader = *readers[next++ % readers.size()];
        failed |= !reader.pool.load_pool_file();
        reader.memory.make_from_scratch();
        reader.symbols.make_primitives();
        set_first_line(reader, "\\include plain finish");
        reader.statements.main_loop();
        failed |= reader.errors.run_history != sv::history_clean;
      });
  for (auto& r : readers) r->memory.release_paging(false);
  loader->memory.release_paging(false);
  unsetenv("SVBAS");
  if (failed) state.SkipWithError("the base did not load, or the package was not read cleanly");
}
BENCHMARK(base_beside_package)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(package_reads)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
