// The online display: the panes, the incremental repaint, and the four
// screen operations (see online_display.h).
#include "interp/output/online_display.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interp/interpreter.h"
#include "interp/numbers/fixed_point.h"
#include "pmclient/sender.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

OnlineDisplay::OnlineDisplay(Interpreter& in) : in_(in) {}
OnlineDisplay::~OnlineDisplay() = default;

void OnlineDisplay::init_display() {
  panes.fill(Pane{});
  screen_ready = false;
  screen_attempted = false;
}

void OnlineDisplay::select_adapter() {
  Options& options = in_.options;
  const char* how = std::getenv("SV_SCREEN");
  use_svpm_ = how != nullptr && std::strcmp(how, "svpm") == 0;
  screen_.select_adapter(options.screen_adapter);
  // The svpm window is not bound to a mode's size, and test mode has its
  // own screen.
  const dos::ModeGeometry& g = screen_.geometry();
  if (!options.test_mode && !use_svpm_ && g.width > 0) {
    options.screen_width = g.width;
    options.screen_depth = g.height;
  }
}

void OnlineDisplay::close_screen() {
  if (svpm_) {
    if (const char* wait = std::getenv("SV_SCREEN_WAIT"); wait && std::strcmp(wait, "1") == 0) {
      // The user closes the window; svpm then ends by itself.
      Printer& printer = in_.printer;
      printer.target = to_terminal;
      printer.emit_string(P::ScreenWaitForClose);
      printer.end_line();
      printer.flush_terminal();
      // A request to end the program (the break key, SIGTERM, SIGHUP) ends
      // the wait too: their handlers raise the interrupt flag.
      while (in_.errors.interrupt_pending == 0 && !svpm_->sender().wait_end(200)) {
      }
    } else {
      svpm_->end_screen();
    }
    svpm_.reset();
    return;
  }
  screen_.close_screen();
}

// --- Panes --------------------------------------------------------------------

namespace {

// One coordinate range cut to the screen: lo rounded (never below 0), hi
// rounded and cut at the screen's size; an empty range stays where it lies
// inside the screen.
void cut_range(Scaled lo_in, Scaled hi_in, int32_t size, int32_t& lo, int32_t& hi) {
  lo = lo_in < 0 ? 0 : round_to_int(lo_in);
  hi = std::min(round_to_int(hi_in), size);
  if (hi < lo) {
    if (lo > size)
      lo = hi;
    else
      hi = lo;
  }
}

}  // namespace

void OnlineDisplay::open_window(int32_t k, Scaled r0, Scaled c0, Scaled r1, Scaled c1, Scaled x,
                                Scaled y) {
  int32_t top, bottom, left, right;
  cut_range(r0, r1, in_.options.screen_depth, top, bottom);
  cut_range(c0, c1, in_.options.screen_width, left, right);
  Pane& pane = panes[k];
  pane.in_use = true;
  ++pane.update_count;
  pane.left = left;
  pane.right = right;
  pane.top = top;
  pane.bottom = bottom;
  pane.col_shift = left - round_to_int(x);
  pane.row_shift = top + round_to_int(y) - 1;
  if (!screen_attempted) {
    screen_ready = start_screen();
    screen_attempted = true;
  }
  if (screen_ready) {
    blank_area(left, right, top, bottom);
    update_screen();
  }
}

void OnlineDisplay::show_picture(int32_t k) {
  Pane& pane = panes[k];
  if (!screen_ready || pane.left >= pane.right || pane.top >= pane.bottom) return;
  EdgeNodes& e = in_.edges.nodes;
  const WordPtr h = in_.edges.current_picture;
  const bool already = e.shown_window(h) == k && e.shown_time(h) == pane.update_count;
  if (!already) blank_area(pane.left, pane.right, pane.top, pane.bottom);
  transitions_.resize(size_t(pane.right - pane.left) + 3);
  int32_t r = pane.row_shift - (e.row_min(h) - zero_offset);
  RowRuns runs(in_.edges, h);
  for (WordPtr p = e.lowest_row(h); p != h && r >= pane.top; p = e.row_up(p), --r)
    if (r < pane.bottom) show_row(pane, runs, p, r, already);
  update_screen();
  ++pane.update_count;
  e.set_shown_window(h, uint16_t(k));
  e.set_shown_time(h, pane.update_count);
}

// Row p of the current picture in screen row r: its black runs as the
// transitions of one paint_row, or nothing when the row is unchanged since
// it was shown here, or is white in a freshly blanked pane. Colour changes
// at or left of the pane's left edge, or at or beyond its right edge, are
// no transitions: the row is painted from edge to edge of the pane.
void OnlineDisplay::show_row(const Pane& pane, RowRuns& runs, WordPtr p, int32_t r, bool already) {
  Edges& edges = in_.edges;
  if (already && edges.row_unchanged_since_shown(p)) return;
  runs.read_row(p);
  edges.mark_row_shown(p);

  std::vector<dos::ScreenCoord>& a = transitions_;
  int n = 0, b = 0;
  a[0] = dos::ScreenCoord(pane.left);
  bool black_at_right = false;
  RowRuns::Run run;
  while (runs.next_black(run)) {
    const int64_t start = int64_t(run.start) + pane.col_shift;
    const int64_t stop =
        run.stop == RowRuns::no_stop ? INT64_MAX : int64_t(run.stop) + pane.col_shift;
    if (start >= pane.right) break;
    if (stop <= pane.left) continue;
    if (start > pane.left) {
      // Black starts here. A freshly blanked pane need not be painted white
      // to its left.
      if (n > 0) {
        ++n;
      } else if (already) {
        b = 0;
        n = 1;
      } else {
        b = 1;
      }
      a[n] = dos::ScreenCoord(start);
    }
    if (stop < pane.right) {
      if (n == 0) b = 1;
      a[++n] = dos::ScreenCoord(stop);
    } else {
      black_at_right = true;
    }
  }
  if (already || black_at_right) {
    if (n == 0) b = black_at_right ? 1 : 0;
    a[++n] = dos::ScreenCoord(pane.right);
  } else if (n == 0) {
    return;
  }
  paint_row(r, b, n);
}

// --- The screen operations --------------------------------------------------------
// In test mode each is a line of the log, written as it stands (never cut
// at the line length); the log is then at the start of a line.

std::FILE* OnlineDisplay::test_log() {
  if (!in_.options.test_mode) return nullptr;
  in_.printer.log_column = 0;
  return in_.printer.log_file();
}

bool OnlineDisplay::start_screen() {
  if (in_.options.test_mode) return true;
  if (use_svpm_) {
    svpm_ = std::make_unique<pm::PmScreen>(pm::SenderOptions{}, uint16_t(in_.options.screen_width),
                                           uint16_t(in_.options.screen_depth));
    return svpm_->start_screen();
  }
  std::string job = in_.files.run_name != 0 ? in_.external_text(in_.files.run_name) : "screen";
  dos::attach_screen_monitor(screen_, (job + ".png").c_str());
  return screen_.start_screen();
}

void OnlineDisplay::update_screen() {
  if (in_.options.test_mode) {
    if (std::FILE* log = test_log()) std::fputs("Calling UPDATESCREEN\n", log);
  } else if (svpm_) {
    svpm_->update_screen();
  } else {
    screen_.update_screen();
  }
}

void OnlineDisplay::blank_area(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  if (in_.options.test_mode) {
    if (std::FILE* log = test_log())
      std::fprintf(log, "\nCalling BLANKRECTANGLE(%d,%d,%d,%d)\n", left, right, top, bottom);
  } else if (svpm_) {
    svpm_->blank_area(int16_t(left), int16_t(right), int16_t(top), int16_t(bottom));
  } else {
    screen_.blank_area(int16_t(left), int16_t(right), int16_t(top), int16_t(bottom));
  }
}

void OnlineDisplay::paint_row(int32_t r, int b, int n) {
  const dos::ScreenCoord* a = transitions_.data();
  if (in_.options.test_mode) {
    if (std::FILE* log = test_log()) {
      std::fprintf(log, "Calling PAINTROW(%d,%d;", r, b);
      for (int k = 0; k <= n; ++k) std::fprintf(log, k < n ? "%d," : "%d", a[k]);
      std::fputs(")\n", log);
    }
  } else if (svpm_) {
    svpm_->paint_row(int16_t(r), b, a, n);
  } else {
    screen_.paint_row(int16_t(r), b, a, n);
  }
}

}  // namespace sv
