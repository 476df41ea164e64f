// The edit-look loop's latency: from a saved font program to svwatch's
// redrawn picture (its report of the run comes after the window has the
// picture, or after the image is written), for the demo font. Each
// iteration saves examples/demo.sv again with one comment changed and
// waits for the report; the median and the slowest tenth are reported,
// and the median of sv's own part, as svwatch reports it.
// The window runs on an Xvfb server of the benchmark's own (skipped
// without one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/watch/watch_child.h"
// Xlib last.
#include "tests/support/x_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "watch-bench-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~Scratch() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  std::string path;
};

std::string demo_source() {
  std::ifstream in(std::string(SV_SOURCE_DIR) + "/examples/demo.sv");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first lines: the demo font as it runs by itself (a proof mode, with
// sv's own end-of-run proof sheet), and at a printer's resolution.
const char* first_lines[] = {"demo", "\\printmode 600; include demo"};

void save_latencies(benchmark::State& state, const std::map<std::string, std::string>& env,
                    std::vector<std::string> args) {
  state.SetLabel(first_lines[state.range(0)]);
  Scratch dir;
  const std::string source = demo_source();
  std::ofstream(dir.path + "/demo.sv") << source;
  sv::test::WatchChild watch;
  args.push_back(first_lines[state.range(0)]);
  if (!watch.start(std::string(SV_BIN_DIR) + "/svwatch", args, dir.path, env) ||
      !watch.line_with("glyphs in", std::chrono::seconds(30))) {
    state.SkipWithError("svwatch made no first picture");
    return;
  }
  std::vector<double> ms, run_ms;
  int n = 0;
  for (auto _ : state) {
    std::ofstream(dir.path + "/demo.sv", std::ios::trunc) << source << "% save " << ++n << "\n";
    auto saved = Clock::now();
    std::optional<std::string> report = watch.line_with("glyphs in", std::chrono::seconds(10));
    if (!report) {
      state.SkipWithError(("no picture after a save; svwatch said:\n" + watch.seen()).c_str());
      return;
    }
    double took = std::chrono::duration<double>(Clock::now() - saved).count();
    state.SetIterationTime(took);
    ms.push_back(took * 1000);
    // "... 36 glyphs in 24 ms": how long sv itself ran.
    size_t in = report->rfind(" glyphs in ");
    run_ms.push_back(in == std::string::npos ? 0 : std::atof(report->c_str() + in + 11));
  }
  std::sort(ms.begin(), ms.end());
  std::sort(run_ms.begin(), run_ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
  state.counters["sv_run_median_ms"] = run_ms[run_ms.size() / 2];
}

void BM_SaveToImage(benchmark::State& state) {
  save_latencies(state, {{"DISPLAY", ""}}, {"--png=watch.png"});
}
BENCHMARK(BM_SaveToImage)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SaveToWindow(benchmark::State& state) {
  std::string xvfb = sv::test::find_on_path("Xvfb");
  sv::test::XServer server;
  std::string why;
  if (xvfb.empty() || !server.start(xvfb, why, "1920x1200x24")) {
    state.SkipWithError("no Xvfb to show a window on");
    return;
  }
  save_latencies(state, {{"DISPLAY", server.display()}}, {});
}
BENCHMARK(BM_SaveToWindow)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
