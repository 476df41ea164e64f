// The online display: up to 16 panes (windows) of the screen, opened by the
// openpane statement, into which the view statement draws image variables
// (both statements are parsed in control/statements.cpp).
// Drawing is incremental: an image drawn again into the pane it was last
// drawn in has only its changed rows repainted. The screen is reached
// through four operations: in test mode they become lines of the log;
// otherwise they go to the screen drivers (platform/dos/screen.h), or, when
// SV_SCREEN=svpm, to an svpm window through its sender.
//
// Owns the panes' areas, shifts and update counts, the screen's state
// (attempted, ready), the drivers and the svpm sender.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "interp/types.h"
#include "platform/dos/screen.h"

namespace sv {

namespace pm {
class PmScreen;
}

class Interpreter;
template <bool>
class RowReader;
using RowRuns = RowReader<false>;

inline constexpr int pane_count = 16;

class OnlineDisplay {
 public:
  explicit OnlineDisplay(Interpreter& in);
  ~OnlineDisplay();
  OnlineDisplay(const OnlineDisplay&) = delete;
  OnlineDisplay& operator=(const OnlineDisplay&) = delete;

  // Start-up's initial values: no pane open, the screen not tried yet.
  void init_display();
  // At start-up: the adapter from option g, and the screen's size from its
  // mode (kept in test mode and for svpm).
  void select_adapter();
  // At the end of the run: the screen released.
  void close_screen();

  // Pane k gets rows r0..r1 and columns c0..c1 of the screen (cut to it),
  // with the image's point (x, y) at its top left corner.
  void open_window(int32_t k, Scaled r0, Scaled c0, Scaled r1, Scaled c1, Scaled x, Scaled y);
  // Draws the current picture into pane k.
  void show_picture(int32_t k);

  // The state of the panes (screen units; rows count downwards).
  struct Pane {
    bool in_use = false;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    // screen column = image column + col_shift; screen row = row_shift - image row
    int32_t col_shift = 0, row_shift = 0;
    int32_t update_count = 0;
  };
  std::array<Pane, pane_count> panes{};
  bool screen_ready = false;
  bool screen_attempted = false;

  dos::Screen& drivers() { return screen_; }

 private:
  bool start_screen();
  void update_screen();
  void blank_area(int32_t left, int32_t right, int32_t top, int32_t bottom);
  void paint_row(int32_t r, int b, int n);
  void show_row(const Pane& pane, RowRuns& runs, WordPtr row, int32_t r, bool already);
  std::FILE* test_log();

  Interpreter& in_;
  dos::Screen screen_;
  std::unique_ptr<pm::PmScreen> svpm_;
  bool use_svpm_ = false;
  // The transitions of the row being painted.
  std::vector<dos::ScreenCoord> transitions_;
};

}  // namespace sv
