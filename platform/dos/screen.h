// The screen drivers: which display adapter the machine has (asked of the
// video BIOS, its data area and ROM, and the monochrome card's status port),
// the class option g forces, the one graphics mode the interpreter uses, and
// the two drawing primitives of the online display, blanking a rectangle and
// painting a row, through a small graphics library: a clipping window,
// rectangles and lines, and per-mode pixel writers that work directly in
// display memory (the four planes at A000h, CGA's two banks at B800h, the
// 640 x 400 adapter's four banks at B800h, Hercules' four banks at B000h).
//
// Owns the adapter flags, the screen state (mode, size, colours, clipping
// window, graphics_forced) and the machine it drives: on this host an
// emulated one (platform/host/pc_display.h), made at the first need from
// SV_ADAPTER, whose monitor shows the screen in a window or an image file.
#pragma once

#include <cstdint>
#include <memory>

namespace sv::host {
class PcDisplay;
struct AdapterConfig;
class Monitor;
}  // namespace sv::host

namespace sv::dos {

// Adapter flags.
enum AdapterFlag : uint16_t {
  adapter_cga = 0x001,
  adapter_ega_low = 0x002,
  adapter_ega_high = 0x004,
  adapter_ega_mono = 0x008,
  adapter_vga_colour = 0x010,
  adapter_vga = 0x020,
  adapter_hercules = 0x040,
  adapter_extended_bios = 0x080,
  adapter_double_scan = 0x100,
  adapter_double_scan_b5 = 0x200,
  adapter_hercules_forced = 0x400,
};

enum ScreenMode : int {
  mode_none = 0,
  mode_cga = 13,         // 640 x 200, 2 colours, BIOS mode 6
  mode_ega_low = 16,     // 640 x 200, 16 colours, BIOS mode 0Eh
  mode_ega_high = 17,    // 640 x 350, 16 colours, BIOS mode 10h
  mode_ega_mono = 18,    // 640 x 350, 2 colours, BIOS mode 0Fh
  mode_vga_colour = 24,  // 640 x 480, 16 colours, BIOS mode 12h
  mode_vga = 25,         // the same on any VGA display
  mode_hercules = 32,    // 720 x 348, 2 colours, programmed directly
  mode_hercules_forced = 37,
  mode_double_scan = 48,  // 640 x 400, 2 colours, the adapter's mode 40h
};

struct ModeGeometry {
  int width = 0, height = 0, colours = 0;
};
ModeGeometry mode_geometry(ScreenMode mode);

// The mode the interpreter's choice gives for adapter flags f.
ScreenMode choose_mode(uint16_t f);

// Window (pane) and screen coordinates are 16-bit.
using ScreenCoord = int16_t;

class Screen {
 public:
  // The machine is made at the first need: the one SV_ADAPTER names, or,
  // for tests, the given one.
  Screen();
  explicit Screen(const host::AdapterConfig& machine);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // At start-up, with option g's letter (blank when not given): the
  // adapter flags, and the mode chosen for them.
  void select_adapter(char letter);
  uint16_t adapter_flags() const { return flags_; }
  ScreenMode chosen_mode() const { return choose_mode(flags_); }

  // The four operations of the online display, and the end of the run.
  bool start_screen();
  void blank_area(ScreenCoord left, ScreenCoord right, ScreenCoord top, ScreenCoord bottom);
  // Row `row`: columns b[k-1] .. b[k] - 1 for k = 1 .. max(n, 1), the first
  // in ink when colour is nonzero, then alternating.
  void paint_row(ScreenCoord row, int colour, const ScreenCoord* b, int n);
  void update_screen();
  void close_screen();

  // The graphics library under them; columns and rows inclusive. Colour is
  // ANDed with the colour mask.
  void set_clip(int left, int top, int right, int bottom);
  void fill_rectangle(int x1, int y1, int x2, int y2, int colour);
  void horizontal_line(int y, int x1, int x2, int colour);
  void vertical_line(int x, int y1, int y2, int colour);

  // The screen state.
  ScreenMode mode() const { return mode_; }
  const ModeGeometry& geometry() const { return geometry_; }
  bool graphics_forced() const { return graphics_forced_; }

  // The emulated machine, made now if it was not yet; the monitor that
  // shows it.
  host::PcDisplay& machine();
  void attach_monitor(std::unique_ptr<host::Monitor> monitor);
  // Nothing will ever look at the screen (it is shown nowhere): the mode
  // is still switched on and off, but blanking and painting return at once.
  void leave_unwatched() { unwatched_ = true; }

 private:
  uint16_t detect_adapter();
  uint16_t display_combination_flags(uint8_t code);
  uint16_t ega_colour_flags();
  uint16_t double_scan_flags();
  uint16_t extended_bios_flags();
  uint16_t hercules_flags();
  bool switch_mode_on(ScreenMode m);
  bool set_bios_mode(uint8_t bios_mode);
  bool switch_hercules_graphics();
  void switch_hercules_text();
  void write_run(int y, int x1, int x2, int colour);
  void write_column(int x, int y1, int y2, int colour);
  void planar_begin(int colour);
  void planar_byte(uint16_t off, uint8_t mask);
  void planar_bytes(uint16_t off, int count);
  void planar_end();
  uint16_t banked_segment() const;
  void banked_bits(uint16_t segment, uint32_t offset, uint8_t mask, bool set);
  void banked_bytes(uint16_t segment, uint32_t offset, int count, bool set);
  uint32_t banked_offset(int x, int y) const;

  std::unique_ptr<host::AdapterConfig> config_;
  std::unique_ptr<host::PcDisplay> machine_;
  bool detected_ = false;
  uint16_t detected_flags_ = 0;
  uint16_t flags_ = 0;
  ScreenMode mode_ = mode_none;
  ModeGeometry geometry_;
  int colour_mask_ = 0;
  int clip_left_ = 0, clip_top_ = 0, clip_right_ = -1, clip_bottom_ = -1;
  bool graphics_forced_ = false;
  bool unwatched_ = false;
};

// Gives the screen's machine the monitor this run shows it on: a window
// when a display is at hand, else (or as well, when asked) an image file
// written at the end; png_name is the image file's default name. Defined
// in the monitor library (platform/host/monitor/), which only the
// interpreter links.
void attach_screen_monitor(Screen& screen, const char* png_name);

}  // namespace sv::dos
