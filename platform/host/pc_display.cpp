// The emulated display adapter: the video BIOS, the ports, the memory map and
// the monitor's view of display memory (see pc_display.h).
#include "platform/host/pc_display.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace sv::host {

namespace {

// Display memory, as physical addresses.
constexpr uint32_t planes_base = 0xA0000;
constexpr uint32_t memory_b_base = 0xB0000;
constexpr uint32_t colour_base = 0xB8000;
constexpr uint32_t memory_b_size = 0x10000;
constexpr size_t plane_bytes = 0x10000;
constexpr uint32_t bios_data_base = 0x400;
constexpr uint32_t video_rom_base = 0xC0000;

// BIOS data area offsets.
constexpr int data_mode = 0x49;
constexpr int data_columns = 0x4A;
constexpr int data_crtc_port = 0x63;
constexpr int data_ega_switches = 0x88;

// Monochrome card mode control: graphics, video on, second page.
constexpr uint8_t herc_graphics = 0x02, herc_video_on = 0x08, herc_page_1 = 0x80;
// The status port's retrace bit changes every this many reads.
constexpr uint32_t reads_per_retrace = 64;

// Sequencer: map mask; graphics controller: set/reset, enable set/reset,
// function and rotation, read map, mode, bit mask.
constexpr int seq_map_mask = 2;
constexpr int gc_set_reset = 0, gc_enable = 1, gc_function = 3, gc_read_map = 4, gc_mode = 5,
              gc_bit_mask = 8;

struct NamedAdapter {
  const char* name;
  AdapterConfig config;
};

// The code is what BIOS function 1Ah answers. Code 7 also makes mode 7 available and, through
// equipment_video, the mode the machine starts in.
AdapterConfig vga(int code) {
  AdapterConfig c;
  c.display_code = code;
  c.ega_bios = true;
  c.planar = c.modes_350 = c.mode_480 = true;
  if (code == 7) c.equipment_video = 3;
  return c;
}
AdapterConfig vga_extended() {
  AdapterConfig c = vga(8);
  c.extended_bios = true;
  c.extended_level = 5;
  return c;
}
// BIOS function 12h answers the low four bits of the switches: F9h gives 9 for the enhanced
// display, F8h gives 8.
AdapterConfig ega(bool enhanced, bool mono) {
  AdapterConfig c;
  c.ega_bios = true;
  c.planar = true;
  c.modes_350 = enhanced || mono;
  c.ega_monochrome = mono;
  c.ega_switches = enhanced ? 0xF9 : 0xF8;
  c.colour_card = !mono;
  if (mono) c.equipment_video = 3;
  return c;
}
// A nonzero double_scan adds mode 40h and the answers of BIOS function 6Fh; 1 and 2 differ in the
// status that function returns.
AdapterConfig colour_card(int double_scan) {
  AdapterConfig c;
  c.double_scan = double_scan;
  return c;
}
AdapterConfig mono_card(bool hercules) {
  AdapterConfig c;
  c.colour_card = false;
  c.monochrome_card = true;
  c.hercules = hercules;
  c.equipment_video = 3;
  return c;
}

const NamedAdapter named_adapters[] = {
    {"vga", vga(8)},
    {"vga-mono", vga(7)},
    {"vga-extended", vga_extended()},
    {"ega", ega(true, false)},
    {"ega-normal", ega(false, false)},
    {"ega-mono", ega(false, true)},
    {"cga", colour_card(0)},
    {"double-scan", colour_card(1)},
    {"double-scan-b5", colour_card(2)},
    {"hercules", mono_card(true)},
    {"mono-text", mono_card(false)},
};

// Decides whether A0000h-AFFFFh responds at all and which memory set_mode clears. The range is
// wider than the modes mode_available accepts.
bool is_planar_mode(uint8_t m) { return m >= 0x0D && m <= 0x12; }

}  // namespace

// Names match exactly, case included. An unknown name leaves config untouched, which is how
// from_environment keeps its VGA default.
bool AdapterConfig::named(const std::string& name, AdapterConfig& config) {
  for (const NamedAdapter& a : named_adapters)
    if (name == a.name) {
      config = a.config;
      return true;
    }
  return false;
}

AdapterConfig AdapterConfig::from_environment() {
  AdapterConfig config = vga(8);
  if (const char* text = std::getenv("SV_ADAPTER")) named(text, config);
  return config;
}

void PcDisplay::FreeMemory::operator()(uint8_t* p) const { std::free(p); }

PcDisplay::PcDisplay(const AdapterConfig& config)
    : config_(config), memory_(static_cast<uint8_t*>(std::calloc(5, plane_bytes))) {
  if (!memory_) throw std::bad_alloc();
  for (int p = 0; p < 4; ++p) planes_[p] = memory_.get() + size_t(p) * plane_bytes;
  memory_b_ = memory_.get() + 4 * plane_bytes;
  if (config_.ega_bios) {
    video_rom_[0] = 0x55;
    video_rom_[1] = 0xAA;
    video_rom_[2] = 0x40;  // 32 KB of ROM
    if (config_.extended_bios) {
      std::memcpy(&video_rom_[0x70], "EXTMODE", 7);
      video_rom_[0x57] = config_.extended_level;
    }
  }
  bios_data_[data_ega_switches] = config_.ega_bios ? config_.ega_switches : 0;
  bool mono = config_.equipment_video == 3;
  set_mode(mono ? 7 : 3, true);
}

// The video field sits in bits 4-5: equipment_video 3 gives 0031h.
uint16_t PcDisplay::equipment_word() const {
  // One diskette drive, the initial video mode, the 80x87 absent.
  return uint16_t(0x0001 | (config_.equipment_video & 3) << 4);
}

// Guards BIOS function 00h: a mode refused here leaves the current mode and memory as they were.
// The constructor calls set_mode directly, without this test.
bool PcDisplay::mode_available(uint8_t m) const {
  const AdapterConfig& c = config_;
  bool colour_display = c.planar && !c.ega_monochrome;
  switch (m) {
    case 3:
    case 6:
      return c.colour_card || colour_display;
    case 7:
      return c.monochrome_card || c.ega_monochrome || c.display_code == 7;
    case 0x0E:
      return colour_display;
    case 0x10:
      return colour_display && c.modes_350;
    case 0x0F:
      return c.planar && c.modes_350;
    case 0x12:
      return c.planar && c.mode_480;
    case 0x40:
      return c.double_scan != 0;
    default:
      return false;
  }
}

void PcDisplay::set_mode(uint8_t m, bool clear) {
  show_pending_picture();
  bios_mode_ = m;
  bios_data_[data_mode] = m;
  bios_data_[data_columns] = 80;
  bios_data_[data_columns + 1] = 0;
  uint16_t crtc = m == 7 ? 0x3B4 : 0x3D4;
  bios_data_[data_crtc_port] = uint8_t(crtc);
  bios_data_[data_crtc_port + 1] = uint8_t(crtc >> 8);
  reset_plane_registers();
  if (m == 7 && config_.monochrome_card) mode_control_ = 0x28;
  if (!clear) return;
  if (is_planar_mode(m)) {
    std::memset(planes_[0], 0, 4 * plane_bytes);
  } else if (m == 3 || m == 7) {
    // Blanks in the normal attribute.
    uint32_t base = m == 7 ? 0 : colour_base - memory_b_base;
    for (uint32_t i = 0; i < 4000; i += 2) {
      memory_b_[base + i] = 0x20;
      memory_b_[base + i + 1] = 0x07;
    }
  } else {
    std::memset(memory_b_ + (colour_base - memory_b_base), 0,
                memory_b_size - (colour_base - memory_b_base));
  }
}

// After this a plain write reaches all four planes unchanged: each plane is enabled, the bit mask
// passes each bit, and write mode, function and rotation are 0.
void PcDisplay::reset_plane_registers() {
  seq_.fill(0);
  gc_.fill(0);
  seq_[seq_map_mask] = 0x0F;
  gc_[gc_bit_mask] = 0xFF;
}

// Functions the configured adapter lacks leave the registers as they came, and a probing program
// takes that as the sign that the feature is absent.
void PcDisplay::video_bios(VideoRegisters& r) {
  const AdapterConfig& c = config_;
  switch (r.ah()) {
    case 0x00:
      // Bit 7 of AL asks to keep display memory: 86h sets mode 6 without clearing, 06h clears it.
      if (mode_available(r.al() & 0x7F)) set_mode(r.al() & 0x7F, (r.al() & 0x80) == 0);
      break;
    case 0x0F:
      // Read from the BIOS data area, so a program's own pokes there show up in the answer. Mode 3
      // at 80 columns gives AX = 5003h; BH is set to page 0.
      r.ax = uint16_t(bios_data_[data_columns] << 8 | bios_data_[data_mode]);
      r.bx &= 0x00FF;
      break;
    case 0x11:
      // Character generator: 1130h answers the points of the font in CX.
      if (r.al() == 0x30 && c.ega_bios) r.cx = c.mode_480 ? 16 : 14;
      break;
    case 0x12:
      // Alternate select 10h: the EGA information.
      if (r.bl() == 0x10 && c.ega_bios) {
        r.bx = uint16_t((c.ega_monochrome ? 1 : 0) << 8 | 3);  // 256 KB
        r.cx = uint16_t(c.ega_switches & 0x0F);
      }
      break;
    case 0x1A:
      if (r.al() == 0x00 && c.display_code >= 0) {
        // AL = 1Ah tells the caller that the function exists; BL then holds the display code and
        // BH is 0.
        r.ax = 0x001A;
        r.bx = uint16_t(c.display_code);
      }
      break;
    case 0x6F:
      // The 640 x 400 adapter's probe: its mark, then its status.
      if (c.double_scan != 0) {
        if (r.al() == 0x00) r.bx = 0x4850;
        if (r.al() == 0x01) r.ax = uint16_t((c.double_scan == 2 ? 0x20 : 0x00) << 8 | 0x41);
      }
      break;
    default:
      break;
  }
}

uint8_t PcDisplay::peek(uint16_t segment, uint16_t offset) {
  uint32_t a = uint32_t(segment) * 16 + offset;
  if (a >= bios_data_base && a < bios_data_base + 256) return bios_data_[a - bios_data_base];
  if (a >= planes_base && a < memory_b_base)
    return config_.planar && is_planar_mode(bios_mode_) ? read_plane_memory(uint16_t(a)) : 0xFF;
  if (a >= memory_b_base && a < memory_b_base + memory_b_size)
    return memory_b_present(a) ? memory_b_[a - memory_b_base] : 0xFF;
  if (a >= video_rom_base && a < video_rom_base + 256) return video_rom_[a - video_rom_base];
  return 0xFF;
}

// B000h-B7FFh is the monochrome card's; B800h-BFFFh the colour memory, which
// a monochrome card has too once its configuration allows the second page.
bool PcDisplay::memory_b_present(uint32_t a) const {
  if (a < colour_base) return config_.monochrome_card;
  return config_.colour_card || config_.planar || config_.double_scan != 0 ||
         (config_.monochrome_card && (configuration_ & 2) != 0);
}

void PcDisplay::poke(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t a = uint32_t(segment) * 16 + offset;
  if (a >= bios_data_base && a < bios_data_base + 256) {
    bios_data_[a - bios_data_base] = value;
  } else if (a >= planes_base && a < memory_b_base) {
    if (config_.planar && is_planar_mode(bios_mode_)) write_plane_memory(uint16_t(a), value);
  } else if (a >= memory_b_base && a < memory_b_base + memory_b_size) {
    if (memory_b_present(a)) memory_b_[a - memory_b_base] = value;  // else nothing holds it
  }
}

uint8_t PcDisplay::read_plane_memory(uint16_t offset) {
  // All four latches load although one plane is returned: write_plane_memory takes from them the
  // bits it must preserve, so a program reads a byte before a masked write to it.
  for (int p = 0; p < 4; ++p) latch_[p] = planes_[p][offset];
  return planes_[gc_[gc_read_map] & 3][offset];
}

// Write modes 0 (set/reset or the rotated byte), 1 (the latches) and 2 (the
// byte's low bits as colour), combined with the latches by the function,
// masked by the bit mask, into the planes the map mask enables. What a plane
// gets depends only on the byte written, the registers and the latches, so
// a run of writes with no read between gives every byte of it the same.
template <typename Store>
void PcDisplay::plane_write(uint8_t value, Store&& store) {
  int mode = gc_[gc_mode] & 3;
  int function = gc_[gc_function] >> 3 & 3;
  int rotate = gc_[gc_function] & 7;
  uint8_t rotated = uint8_t(value >> rotate | value << (8 - rotate));
  uint8_t mask = gc_[gc_bit_mask];
  for (int p = 0; p < 4; ++p) {
    if ((seq_[seq_map_mask] >> p & 1) == 0) continue;
    uint8_t v;
    if (mode == 1) {
      store(p, latch_[p]);
      continue;
    } else if (mode == 2) {
      v = (value >> p & 1) ? 0xFF : 0x00;
    } else if (gc_[gc_enable] >> p & 1) {
      v = (gc_[gc_set_reset] >> p & 1) ? 0xFF : 0x00;
    } else {
      v = rotated;
    }
    if (function == 1) v &= latch_[p];
    if (function == 2) v |= latch_[p];
    if (function == 3) v ^= latch_[p];
    store(p, uint8_t((v & mask) | (latch_[p] & ~mask)));
  }
}

void PcDisplay::write_plane_memory(uint16_t offset, uint8_t value) {
  plane_write(value, [&](int p, uint8_t b) { planes_[p][offset] = b; });
}

void PcDisplay::store_string(uint16_t segment, uint16_t offset, uint32_t count, uint8_t value) {
  const uint32_t a = uint32_t(segment) * 16 + offset;
  const bool in_segment = uint32_t(offset) + count <= 0x10000;
  if (in_segment && a >= planes_base && a + count <= memory_b_base) {
    if (!(config_.planar && is_planar_mode(bios_mode_))) return;  // nothing answers
    const uint16_t first = uint16_t(a);
    plane_write(value, [&](int p, uint8_t b) { std::memset(planes_[p] + first, b, count); });
    return;
  }
  // Memory that is there takes the run whole; elsewhere byte by byte.
  if (in_segment && a >= memory_b_base && a + count <= memory_b_base + memory_b_size &&
      (a + count <= colour_base || a >= colour_base)) {
    if (memory_b_present(a)) std::memset(memory_b_ + (a - memory_b_base), value, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) poke(segment, uint16_t(offset + i), value);
}

// A port that the adapter lacks, or a register index out of range, reads FFh.
uint8_t PcDisplay::in(uint16_t port) {
  const AdapterConfig& c = config_;
  bool mono = c.monochrome_card, colour = c.colour_card || c.planar;
  switch (port) {
    case 0x3B5:
      return mono && mono_crtc_index_ < 18 ? mono_crtc_[mono_crtc_index_] : 0xFF;
    case 0x3BA:
      if (!mono) return 0xFF;
      // The read count stands in for time. On a Hercules card bit 7 is set for reads 1-63, clear
      // for 64-127, then set again, so a polling loop sees it change; on a plain monochrome card
      // it stays set.
      ++status_reads_;
      // Bit 0 follows the horizontal drive; only a Hercules card shows the
      // vertical retrace in bit 7.
      return uint8_t((status_reads_ & 1) |
                     (c.hercules && (status_reads_ / reads_per_retrace) % 2 ? 0x00 : 0x80));
    case 0x3D5:
      return colour && colour_crtc_index_ < 18 ? colour_crtc_[colour_crtc_index_] : 0xFF;
    case 0x3C5:
      return c.planar ? seq_[seq_index_ & 7] : 0xFF;
    case 0x3CF:
      return c.planar && gc_index_ < gc_.size() ? gc_[gc_index_] : 0xFF;
    default:
      return 0xFF;
  }
}

// Registers are just stored here; they take effect when memory is next accessed or the screen is
// scanned out. Index and data are separate writes, so the index must be set first.
void PcDisplay::out(uint16_t port, uint8_t value) {
  const AdapterConfig& c = config_;
  bool mono = c.monochrome_card, colour = c.colour_card || c.planar;
  switch (port) {
    case 0x3B4:
      if (mono) mono_crtc_index_ = value;
      break;
    case 0x3B5:
      if (mono && mono_crtc_index_ < 18) mono_crtc_[mono_crtc_index_] = value;
      break;
    case 0x3B8:
      if (!mono) break;
      // Leaving graphics or blanking the video would make the pending picture undecodable, so it
      // goes out before mode_control_ changes. Switching pages, 0Ah to 8Ah, keeps both bits and
      // sends nothing.
      if ((value & (herc_graphics | herc_video_on)) != (herc_graphics | herc_video_on))
        show_pending_picture();
      mode_control_ = value;
      break;
    case 0x3BF:
      if (mono) configuration_ = value;
      break;
    case 0x3D4:
      if (colour) colour_crtc_index_ = value;
      break;
    case 0x3D5:
      if (colour && colour_crtc_index_ < 18) colour_crtc_[colour_crtc_index_] = value;
      break;
    case 0x3C4:
      if (c.planar) seq_index_ = value;
      break;
    case 0x3C5:
      if (c.planar) seq_[seq_index_ & 7] = value;
      break;
    case 0x3CE:
      if (c.planar) gc_index_ = value;
      break;
    case 0x3CF:
      if (c.planar && gc_index_ < gc_.size()) gc_[gc_index_] = value;
      break;
    default:
      break;
  }
}

bool PcDisplay::hercules_graphics() const {
  return config_.monochrome_card && config_.hercules &&
         (mode_control_ & (herc_graphics | herc_video_on)) == (herc_graphics | herc_video_on);
}

// Hercules graphics is tested first because it is entered through the ports, while bios_mode_
// still says 7. A frame without width means that there is no picture to show.
Frame PcDisplay::scan_out() const {
  Frame f;
  if (hercules_graphics()) {
    // The picture's size comes from the 6845: each character clock is 16
    // pixels, each character row as many scan lines as there are banks.
    int clocks = mono_crtc_[1], rows = mono_crtc_[6], banks = mono_crtc_[9] + 1;
    // With 45 clocks, 87 rows and register 9 at 3, this gives 720 x 348 pixels in 4 banks, 90
    // bytes a row. The page bit moves the start to B8000h.
    uint32_t base = memory_b_base + ((mode_control_ & herc_page_1) ? 0x8000 : 0);
    if (clocks > 0 && rows > 0 && banks <= 4)
      scan_banked(f, base, clocks * 16, rows * banks, banks, clocks * 2);
    return f;
  }
  switch (bios_mode_) {
    case 0x06:
      scan_banked(f, colour_base, 640, 200, 2, 80);
      break;
    case 0x40:
      scan_banked(f, colour_base, 640, 400, 4, 80);
      break;
    case 0x0E:
      scan_planar(f, 640, 200, false);
      break;
    case 0x10:
      scan_planar(f, 640, 350, false);
      break;
    case 0x0F:
      scan_planar(f, 640, 350, true);
      break;
    case 0x12:
      scan_planar(f, 640, 480, false);
      break;
    default:
      break;  // a text mode: no picture
  }
  return f;
}

void PcDisplay::scan_planar(Frame& f, int width, int height, bool monochrome) const {
  f.width = width;
  f.height = height;
  f.pixels.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Each row takes 80 bytes in each plane; the last byte of 640 x 480 is at offset 38399, well
      // within a plane.
      uint32_t off = uint32_t(y) * 80 + uint32_t(x) / 8;
      // The leftmost pixel is the top bit: x = 10 lies in byte 1, bit 5. Plane p supplies bit p of
      // the colour number.
      int bit = 7 - x % 8, colour = 0;
      for (int p = 0; p < 4; ++p) colour |= (planes_[p][off] >> bit & 1) << p;
      // The two-colour mode shows its video (plane 0) and intensity (plane
      // 2) bits as white.
      uint32_t rgb = monochrome ? ((colour & 5) ? mono_on : mono_off) : default_palette[colour];
      f.pixels[size_t(y) * size_t(width) + size_t(x)] = rgb;
    }
}

void PcDisplay::scan_banked(Frame& f, uint32_t base, int width, int height, int banks,
                            int bytes_per_row) const {
  f.width = width;
  f.height = height;
  f.pixels.assign(size_t(width) * size_t(height), mono_off);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t a =
          base + uint32_t(y % banks) * 0x2000 + uint32_t(y / banks * bytes_per_row + x / 8);
      // The Hercules geometry comes from registers the program sets, so an address may run past
      // the buffer; such pixels stay dark.
      if (a - memory_b_base >= memory_b_size) continue;
      if (memory_b_[a - memory_b_base] >> (7 - x % 8) & 1)
        f.pixels[size_t(y) * size_t(width) + size_t(x)] = mono_on;
    }
}

// A monitor that keeps only the last picture gets it when the mode is
// about to change or the machine goes off: decoding every picture would
// cost a run that views often more than its drawing.
void PcDisplay::show() {
  // Without a monitor nothing is marked pending, so one attached later does not receive an earlier
  // picture.
  if (!monitor_) return;
  picture_pending_ = true;
  if (monitor_->wants_every_picture()) show_pending_picture();
}

// Call this before changing anything scan_out depends on. The flag is cleared even in a text mode,
// where the frame is empty and the monitor is not called.
void PcDisplay::show_pending_picture() {
  if (!monitor_ || !picture_pending_) return;
  picture_pending_ = false;
  Frame f = scan_out();
  if (f.width > 0) monitor_->show(f);
}

void PcDisplay::power_off() {
  // The last picture has to reach the monitor before its power_off, which may write it to a file.
  // Afterwards monitor_ is null, so a repeated call does nothing.
  show_pending_picture();
  if (monitor_) monitor_->power_off();
  monitor_.reset();
}

}  // namespace sv::host
