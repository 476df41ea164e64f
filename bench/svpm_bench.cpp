// Requests per second through svpm's segment: blank-rectangle and paint-row
// round trips (the request in, svpm draws and acknowledges), headless.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "pmclient/sender.h"

namespace {

using sv::pm::DisplaySender;
using sv::pm::SendResult;

// On false the run is already marked as skipped, so callers return before their timing loop.
bool start(DisplaySender& sender, benchmark::State& state) {
  sv::pm::SenderOptions options;
  options.program = std::string(SV_BIN_DIR) + "/svpm";
  options.environment = {{"SVPM_HEADLESS", "1"}, {"SVPM_PNG", ""}};
  std::string error;
  // Opening is tried only after a successful start; its 800 by 600 size bounds the rectangles and
  // rows sent below.
  if (!sender.start(options, &error) || sender.open(800, 600) != SendResult::Acknowledged) {
    state.SkipWithError(("svpm did not start: " + error).c_str());
    return false;
  }
  return true;
}

void BM_BlankRectRoundTrip(benchmark::State& state) {
  DisplaySender sender;
  if (!start(sender, state)) return;
  std::int16_t side = static_cast<std::int16_t>(state.range(0));
  for (auto _ : state) {
    if (sender.blank_rect(0, static_cast<std::int16_t>(side - 1), 1, side) !=
        SendResult::Acknowledged) {
      state.SkipWithError("not acknowledged");
      // SkipWithError does not leave a range-for loop by itself; the break does, and still reaches
      // the close below.
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  sender.close();
  sender.wait_end(10000);
}
// The drawing happens in svpm's own process, so rates use wall time; this process's CPU time would
// miss it.
BENCHMARK(BM_BlankRectRoundTrip)->Arg(8)->Arg(100)->Arg(600)->UseRealTime();

void BM_PaintRowRoundTrip(benchmark::State& state) {
  DisplaySender sender;
  if (!start(sender, state)) return;
  // A row of 800 columns cut into the given number of runs.
  int runs = static_cast<int>(state.range(0));
  std::vector<std::int16_t> boundaries;
  // Multiplying before dividing makes the last cut exactly 800: 16 runs give 17 boundaries, 0, 50,
  // 100 and on to 800.
  for (int k = 0; k <= runs; ++k) boundaries.push_back(static_cast<std::int16_t>(k * 800 / runs));
  std::int16_t row = 1;
  for (auto _ : state) {
    if (sender.paint_row(row, 1, boundaries) != SendResult::Acknowledged) {
      state.SkipWithError("not acknowledged");
      break;
    }
    // Rows cycle from 1 to 600: 599 gives 600, and 600 gives 1.
    row = static_cast<std::int16_t>(row % 600 + 1);
  }
  state.SetItemsProcessed(state.iterations());
  sender.close();
  sender.wait_end(10000);
}
BENCHMARK(BM_PaintRowRoundTrip)->Arg(1)->Arg(16)->Arg(200)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
