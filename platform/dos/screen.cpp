// The screen drivers: detection, the mode choice and switch, the graphics
// library with its clipping, and the pixel writers (see screen.h).
#include "platform/dos/screen.h"

#include <algorithm>
#include <cstdio>

#include "platform/host/pc_display.h"

namespace sv::dos {

namespace {

constexpr uint16_t bios_data_segment = 0x0040;
constexpr uint16_t video_rom_segment = 0xC000;
constexpr uint16_t planes_segment = 0xA000;
constexpr uint16_t hercules_segment = 0xB000;
constexpr uint16_t colour_segment = 0xB800;
constexpr uint32_t bank_bytes = 0x2000;

// Ports of the monochrome card, the sequencer and the graphics controller.
constexpr uint16_t herc_index = 0x3B4, herc_data = 0x3B5, herc_mode = 0x3B8, herc_status = 0x3BA,
                   herc_config = 0x3BF;
constexpr uint16_t seq_index = 0x3C4, seq_data = 0x3C5, gc_index = 0x3CE, gc_data = 0x3CF;

// The 6845's twelve registers for 720 x 348 graphics, and for 80 x 25 text.
constexpr uint8_t herc_graphics_crtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                            0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
constexpr uint8_t herc_text_crtc[12] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06,
                                        0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};
// Mode control: graphics with the video off, and on; text, on.
constexpr uint8_t herc_graphics_off = 0x02, herc_graphics_on = 0x0A, herc_text_on = 0x28;
// Configuration: graphics allowed (first page only); text only.
constexpr uint8_t herc_allow_graphics = 0x01, herc_text_only = 0x00;
constexpr uint32_t herc_memory_bytes = 0x8000;

// The ink of paint_row.
constexpr int ink_colour = 7;

bool is_hercules(ScreenMode m) { return m == mode_hercules || m == mode_hercules_forced; }

bool is_planar(ScreenMode m) {
  return m == mode_ega_low || m == mode_ega_high || m == mode_ega_mono || m == mode_vga_colour ||
         m == mode_vga;
}

// The BIOS video mode of a mode set through the BIOS; 0 for the others.
uint8_t bios_mode_of(ScreenMode m) {
  switch (m) {
    case mode_cga:
      return 0x06;
    case mode_ega_low:
      return 0x0E;
    case mode_ega_high:
      return 0x10;
    case mode_ega_mono:
      return 0x0F;
    case mode_vga_colour:
    case mode_vga:
      return 0x12;
    case mode_double_scan:
      return 0x40;
    default:
      return 0;
  }
}

}  // namespace

ModeGeometry mode_geometry(ScreenMode mode) {
  switch (mode) {
    case mode_cga:
      return {640, 200, 2};
    case mode_ega_low:
      return {640, 200, 16};
    case mode_ega_high:
      return {640, 350, 16};
    case mode_ega_mono:
      return {640, 350, 2};
    case mode_vga_colour:
    case mode_vga:
      return {640, 480, 16};
    case mode_hercules:
    case mode_hercules_forced:
      return {720, 348, 2};
    case mode_double_scan:
      return {640, 400, 2};
    default:
      return {};
  }
}

ScreenMode choose_mode(uint16_t f) {
  if (f & adapter_vga_colour) return mode_vga_colour;
  if (f & adapter_vga) return mode_vga;
  if (f & adapter_ega_high) return mode_ega_high;
  if (f & adapter_ega_low) return mode_ega_low;
  if (f & adapter_ega_mono) return mode_ega_mono;
  if (f & adapter_hercules_forced) return mode_hercules_forced;
  if (f & adapter_hercules) return mode_hercules;
  if (f & (adapter_double_scan | adapter_double_scan_b5)) return mode_double_scan;
  if (f & adapter_cga) return mode_cga;
  return mode_none;
}

Screen::Screen() = default;
Screen::Screen(const host::AdapterConfig& machine)
    : config_(std::make_unique<host::AdapterConfig>(machine)) {}
Screen::~Screen() = default;

host::PcDisplay& Screen::machine() {
  if (!machine_)
    machine_ = std::make_unique<host::PcDisplay>(config_ ? *config_
                                                         : host::AdapterConfig::from_environment());
  return *machine_;
}

void Screen::attach_monitor(std::unique_ptr<host::Monitor> monitor) {
  machine().attach_monitor(std::move(monitor));
}

// --- Detection ---------------------------------------------------------------

uint16_t Screen::detect_adapter() {
  host::PcDisplay& pc = machine();
  host::VideoRegisters r;
  r.ax = 0x1A00;
  pc.video_bios(r);
  if (r.al() == 0x1A) return display_combination_flags(r.bl());
  // No display combination: an EGA BIOS changes CX in the font call.
  r = {};
  r.ax = 0x1130;
  r.cx = 0x1234;
  pc.video_bios(r);
  if (r.cx == 0x1234) {
    bool monochrome = (pc.equipment_word() >> 4 & 3) == 3;
    return monochrome ? hercules_flags() : double_scan_flags();
  }
  r = {};
  r.ax = 0x1200;
  r.bx = 0x0010;
  pc.video_bios(r);
  return r.bh() == 1 ? adapter_ega_mono | adapter_cga : ega_colour_flags();
}

uint16_t Screen::display_combination_flags(uint8_t code) {
  switch (code) {
    case 2:
      return double_scan_flags();
    case 4:
      return ega_colour_flags();
    case 5:
      return adapter_ega_mono | adapter_cga;
    case 7:
      return adapter_vga | extended_bios_flags();
    case 8:
      return adapter_vga | adapter_vga_colour | adapter_ega_high | adapter_ega_low | adapter_cga |
             extended_bios_flags();
    default:
      return hercules_flags();
  }
}

// 640 x 350 needs the enhanced colour display, which the switches name.
uint16_t Screen::ega_colour_flags() {
  uint16_t f = machine().peek(bios_data_segment, 0x88) == 0xF9
                   ? adapter_ega_high | adapter_ega_low | adapter_cga
                   : adapter_ega_low | adapter_cga;
  return f | extended_bios_flags();
}

uint16_t Screen::double_scan_flags() {
  host::PcDisplay& pc = machine();
  host::VideoRegisters r;
  r.ax = 0x6F00;
  pc.video_bios(r);
  if (r.bx != 0x4850) return adapter_cga;
  r = {};
  r.ax = 0x6F01;
  pc.video_bios(r);
  if (r.al() != 0x41 || (r.ah() & 0x10) != 0) return adapter_cga;
  return (r.ah() & 0x20) ? adapter_double_scan_b5 | adapter_cga : adapter_double_scan | adapter_cga;
}

uint16_t Screen::extended_bios_flags() {
  host::PcDisplay& pc = machine();
  static constexpr char mark[] = "EXTMODE";
  for (int i = 0; i < 7; ++i)
    if (pc.peek(video_rom_segment, uint16_t(0x70 + i)) != uint8_t(mark[i])) return 0;
  return pc.peek(video_rom_segment, 0x57) >= 4 ? adapter_extended_bios : 0;
}

// Only a Hercules card's status port shows the vertical retrace.
uint16_t Screen::hercules_flags() {
  host::PcDisplay& pc = machine();
  uint8_t first = pc.in(herc_status)&0x80;
  for (uint32_t i = 0; i < 65536; ++i)
    if ((pc.in(herc_status)&0x80) != first) return adapter_hercules;
  return 0;
}

void Screen::select_adapter(char letter) {
  if (!detected_) {
    detected_flags_ = detect_adapter();
    detected_ = true;
  }
  const uint16_t d = detected_flags_;
  switch (letter) {
    case 'c':
      flags_ = adapter_cga;
      break;
    case 'e':
      flags_ =
          (d & (adapter_ega_low | adapter_ega_high | adapter_ega_mono))
              ? uint16_t(d & (adapter_cga | adapter_ega_low | adapter_ega_high | adapter_ega_mono))
              : uint16_t(adapter_cga | adapter_ega_low | adapter_ega_high);
      break;
    case 'h':
      flags_ = adapter_hercules_forced | adapter_hercules;
      graphics_forced_ = true;
      break;
    case 'v':
      flags_ =
          (d & (adapter_vga_colour | adapter_vga))
              ? uint16_t(d & 0x3F)
              : uint16_t(adapter_vga_colour | adapter_ega_high | adapter_ega_low | adapter_cga);
      break;
    default:
      flags_ = d;
      break;
  }
  geometry_ = mode_geometry(chosen_mode());
}

// --- Switching modes -----------------------------------------------------------

bool Screen::start_screen() {
  ScreenMode m = choose_mode(flags_);
  // A Hercules card that is only detected is not used: programming it
  // directly could upset a monochrome display that is not one.
  if (is_hercules(m) && !graphics_forced_) return false;
  if (!is_hercules(m)) graphics_forced_ = false;
  // Asked for by name, Hercules graphics that detection did not find are
  // said to be missing: otherwise the run would show nothing without a word.
  if (is_hercules(m) && graphics_forced_ && (detected_flags_ & adapter_hercules) == 0)
    std::fputs(
        "sv: -g:h asks for Hercules graphics, but this display adapter has none;"
        " nothing is shown\n",
        stderr);
  if (m == mode_none || !switch_mode_on(m)) {
    graphics_forced_ = false;
    return false;
  }
  mode_ = m;
  geometry_ = mode_geometry(m);
  colour_mask_ = geometry_.colours - 1;
  set_clip(0, 0, geometry_.width - 1, geometry_.height - 1);
  return true;
}

bool Screen::switch_mode_on(ScreenMode m) {
  if (is_hercules(m)) return switch_hercules_graphics();
  return set_bios_mode(bios_mode_of(m));
}

// A mode the adapter does not have leaves the old one in force.
bool Screen::set_bios_mode(uint8_t bios_mode) {
  host::PcDisplay& pc = machine();
  host::VideoRegisters r;
  r.ax = bios_mode;
  pc.video_bios(r);
  r = {};
  r.ax = 0x0F00;
  pc.video_bios(r);
  return r.al() == bios_mode;
}

bool Screen::switch_hercules_graphics() {
  host::PcDisplay& pc = machine();
  pc.poke(bios_data_segment, 0x49, 6);
  pc.out(herc_config, herc_allow_graphics);
  pc.out(herc_mode, herc_graphics_off);
  for (int i = 0; i < 12; ++i) {
    pc.out(herc_index, uint8_t(i));
    pc.out(herc_data, herc_graphics_crtc[i]);
  }
  // Display memory that does not hold what was written is no card.
  pc.poke(hercules_segment, 0, 0x55);
  bool present = pc.peek(hercules_segment, 0) == 0x55;
  for (uint32_t a = 0; a < herc_memory_bytes; ++a) pc.poke(hercules_segment, uint16_t(a), 0);
  if (!present) {
    switch_hercules_text();
    return false;
  }
  pc.out(herc_mode, herc_graphics_on);
  return true;
}

void Screen::switch_hercules_text() {
  host::PcDisplay& pc = machine();
  pc.out(herc_mode, herc_text_on & ~0x08);
  for (int i = 0; i < 12; ++i) {
    pc.out(herc_index, uint8_t(i));
    pc.out(herc_data, herc_text_crtc[i]);
  }
  for (uint16_t a = 0; a < 4000; a += 2) {
    pc.poke(hercules_segment, a, 0x20);
    pc.poke(hercules_segment, uint16_t(a + 1), 0x07);
  }
  pc.out(herc_config, herc_text_only);
  pc.out(herc_mode, herc_text_on);
  pc.poke(bios_data_segment, 0x49, 7);
}

void Screen::close_screen() {
  if (!machine_) return;
  if (graphics_forced_ && is_hercules(mode_)) {
    switch_hercules_text();
    mode_ = mode_none;
  }
  graphics_forced_ = false;
  machine_->power_off();
}

// --- The online display's primitives -----------------------------------------------

void Screen::blank_area(ScreenCoord left, ScreenCoord right, ScreenCoord top, ScreenCoord bottom) {
  // The bounds are exclusive: an empty area is nothing to blank (the
  // rectangle below would order its corners and blank one row or column).
  if (mode_ == mode_none || unwatched_ || left >= right || top >= bottom) return;
  fill_rectangle(left, top, right - 1, bottom - 1, 0);
}

void Screen::paint_row(ScreenCoord row, int colour, const ScreenCoord* b, int n) {
  if (mode_ == mode_none || unwatched_) return;
  for (int k = 1; k <= std::max(n, 1); ++k) {
    if (b[k] > b[k - 1]) horizontal_line(row, b[k - 1], b[k] - 1, colour ? ink_colour : 0);
    colour = !colour;
  }
}

// On the machine the monitor shows display memory all the time; the
// emulated one looks when the picture is complete.
void Screen::update_screen() {
  if (mode_ != mode_none) machine().show();
}

// --- The graphics library --------------------------------------------------------

void Screen::set_clip(int left, int top, int right, int bottom) {
  clip_left_ = left;
  clip_top_ = top;
  clip_right_ = right;
  clip_bottom_ = bottom;
}

void Screen::fill_rectangle(int x1, int y1, int x2, int y2, int colour) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x2 < clip_left_ || x1 > clip_right_ || y2 < clip_top_ || y1 > clip_bottom_) return;
  x1 = std::max(x1, clip_left_);
  x2 = std::min(x2, clip_right_);
  y1 = std::max(y1, clip_top_);
  y2 = std::min(y2, clip_bottom_);
  if (x2 - x1 + 1 < 3 && y2 - y1 + 1 > 4) {
    for (int x = x1; x <= x2; ++x) write_column(x, y1, y2, colour & colour_mask_);
  } else {
    for (int y = y1; y <= y2; ++y) write_run(y, x1, x2, colour & colour_mask_);
  }
}

void Screen::horizontal_line(int y, int x1, int x2, int colour) {
  if (x1 > x2) std::swap(x1, x2);
  if (y < clip_top_ || y > clip_bottom_ || x2 < clip_left_ || x1 > clip_right_) return;
  write_run(y, std::max(x1, clip_left_), std::min(x2, clip_right_), colour & colour_mask_);
}

void Screen::vertical_line(int x, int y1, int y2, int colour) {
  if (y1 > y2) std::swap(y1, y2);
  if (x < clip_left_ || x > clip_right_ || y2 < clip_top_ || y1 > clip_bottom_) return;
  write_column(x, std::max(y1, clip_top_), std::min(y2, clip_bottom_), colour & colour_mask_);
}

// --- Pixel writers ------------------------------------------------------------------
// The planar modes write through the graphics controller: set/reset gives
// every enabled plane the colour's bit, the bit mask picks the pixels of a
// byte, and reading the byte first loads the latches that keep the others.
// The two-colour modes set or clear bits in their banks.

// A run's whole bytes go as one string store: in the planar modes with
// every bit of the bit mask, which needs no latches.
void Screen::write_run(int y, int x1, int x2, int colour) {
  const bool planar = is_planar(mode_);
  if (planar) planar_begin(colour);
  for (int x = x1; x <= x2;) {
    const int first = x % 8, last = (x / 8 == x2 / 8) ? x2 % 8 : 7;
    if (first == 0 && last == 7) {
      const int bytes = x2 % 8 == 7 ? x2 / 8 - x / 8 + 1 : x2 / 8 - x / 8;
      if (planar)
        planar_bytes(uint16_t(y * 80 + x / 8), bytes);
      else
        banked_bytes(banked_segment(), banked_offset(x, y), bytes, colour != 0);
      x += 8 * bytes;
      continue;
    }
    const uint8_t mask = uint8_t((0xFF >> first) & (0xFF << (7 - last)));
    if (planar)
      planar_byte(uint16_t(y * 80 + x / 8), mask);
    else
      banked_bits(banked_segment(), banked_offset(x, y), mask, colour != 0);
    x += last - first + 1;
  }
  if (planar) planar_end();
}

void Screen::write_column(int x, int y1, int y2, int colour) {
  const uint8_t mask = uint8_t(0x80 >> (x % 8));
  if (is_planar(mode_)) {
    planar_begin(colour);
    for (int y = y1; y <= y2; ++y) planar_byte(uint16_t(y * 80 + x / 8), mask);
    planar_end();
    return;
  }
  for (int y = y1; y <= y2; ++y)
    banked_bits(banked_segment(), banked_offset(x, y), mask, colour != 0);
}

uint16_t Screen::banked_segment() const {
  return is_hercules(mode_) ? hercules_segment : colour_segment;
}

uint32_t Screen::banked_offset(int x, int y) const {
  const bool hercules = is_hercules(mode_);
  const int banks = mode_ == mode_cga ? 2 : 4;
  const int bytes_per_row = hercules ? 90 : 80;
  return uint32_t(y % banks) * bank_bytes + uint32_t(y / banks) * uint32_t(bytes_per_row) +
         uint32_t(x / 8);
}

void Screen::banked_bits(uint16_t segment, uint32_t offset, uint8_t mask, bool set) {
  host::PcDisplay& pc = machine();
  uint16_t off = uint16_t(offset);
  if (mask == 0xFF) {
    pc.poke(segment, off, set ? 0xFF : 0x00);
    return;
  }
  uint8_t v = pc.peek(segment, off);
  pc.poke(segment, off, set ? uint8_t(v | mask) : uint8_t(v & ~mask));
}

void Screen::banked_bytes(uint16_t segment, uint32_t offset, int count, bool set) {
  machine().store_string(segment, uint16_t(offset), uint32_t(count), set ? 0xFF : 0x00);
}

// The registers for writing colour: set/reset to it in every plane, all
// planes enabled; the bit mask's index left selected.
void Screen::planar_begin(int colour) {
  host::PcDisplay& pc = machine();
  pc.out(gc_index, 0);
  pc.out(gc_data, uint8_t(colour));
  pc.out(gc_index, 1);
  pc.out(gc_data, 0x0F);
  pc.out(seq_index, 2);
  pc.out(seq_data, 0x0F);
  pc.out(gc_index, 8);
}

// The pixels of mask in the byte at off: the read loads the latches, which
// keep the other pixels.
void Screen::planar_byte(uint16_t off, uint8_t mask) {
  host::PcDisplay& pc = machine();
  pc.out(gc_data, mask);
  pc.peek(planes_segment, off);
  pc.poke(planes_segment, off, 0xFF);
}

// Whole bytes from off on: every bit of the mask.
void Screen::planar_bytes(uint16_t off, int count) {
  host::PcDisplay& pc = machine();
  pc.out(gc_data, 0xFF);
  pc.store_string(planes_segment, off, uint32_t(count), 0xFF);
}

// The registers back to their defaults: every bit, no set/reset.
void Screen::planar_end() {
  host::PcDisplay& pc = machine();
  pc.out(gc_data, 0xFF);
  pc.out(gc_index, 1);
  pc.out(gc_data, 0x00);
}

}  // namespace sv::dos
