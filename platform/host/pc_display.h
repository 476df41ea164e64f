// Emulated PC display hardware: one display adapter of a chosen class, with
// what the screen drivers look at and write to. It answers the video BIOS
// (interrupt 10h: set and get the mode, the display combination, the font
// and EGA information, the 640 x 400 adapter's probe), the equipment word
// (interrupt 11h), holds the BIOS data area bytes of the video and the
// video BIOS ROM with its signature, the ports of the monochrome card (its
// 6845 at 3B4h/3B5h, mode control 3B8h, status 3BAh with its retrace bit,
// configuration 3BFh), the colour 6845 at 3D4h/3D5h, and the sequencer and
// graphics controller of the EGA and VGA (3C4h/3C5h, 3CEh/3CFh) through
// which the four planes at A000h are written; and the display memory itself:
// the planes, the 32 KB at B800h of the CGA and the 640 x 400 adapter, the
// 64 KB at B000h of the Hercules card.
//
// Owns all of that state. The monitor side, scan_out, turns the display
// memory of the current graphics mode into pixels, and show hands them to a
// Monitor (the real window or image file, which lives in a library of its
// own), when one is attached.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sv::host {

// What the emulated machine has. The named classes below fill it in; tests
// may set any combination.
struct AdapterConfig {
  // Display combination code of a VGA BIOS (function 1Ah), or -1 when the
  // BIOS does not have the function.
  int display_code = -1;
  bool ega_bios = false;        // answers the font (1130h) and EGA (12h) calls
  bool ega_monochrome = false;  // EGA information: monochrome display
  uint8_t ega_switches = 0xF9;  // 0040:0088, F9h with the enhanced colour display
  bool extended_bios = false;   // "EXTMODE" at C000:0070
  uint8_t extended_level = 0;   // the byte at C000:0057
  // The 640 x 400 adapter: 0 none, 1 present, 2 present and reporting bit 5.
  int double_scan = 0;
  bool planar = false;           // the four planes at A000h and modes 0Eh, 10h, 12h, 0Fh
  bool modes_350 = false;        // modes 10h and 0Fh (an enhanced or monochrome display)
  bool mode_480 = false;         // mode 12h
  bool colour_card = true;       // CGA-compatible memory at B800h and mode 6
  bool hercules = false;         // a monochrome card whose status port shows retraces
  bool monochrome_card = false;  // ports 3B4h-3BFh and memory at B000h
  uint16_t equipment_video = 2;  // bits 4-5 of the equipment word: 2 colour 80 x 25, 3 mono

  // The classes SV_ADAPTER names: vga (the default), vga-mono, vga-extended,
  // ega, ega-normal (an EGA on a plain colour display), ega-mono, cga,
  // double-scan, double-scan-b5, hercules, mono-text (a monochrome card
  // without graphics). Returns false for any other name.
  static bool named(const std::string& name, AdapterConfig& config);
  // The class named by SV_ADAPTER, or the colour VGA when it is unset or
  // names no class.
  static AdapterConfig from_environment();
};

// The registers of one interrupt-10h call; AH and AL are the halves of AX.
struct VideoRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t al() const { return uint8_t(ax); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t bl() const { return uint8_t(bx); }
};

// A picture of the screen: width x height pixels, 0xRRGGBB each, rows from
// the top. Empty in a text mode.
struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Where the pictures go: the real window or image file. show is called with
// every picture the driver says is complete, or, for a monitor that only
// keeps the last one (an image file), with the last picture of each
// graphics mode before the mode changes; power_off once, at the end.
class Monitor {
 public:
  virtual ~Monitor() = default;
  virtual void show(const Frame& frame) = 0;
  virtual void power_off() = 0;
  virtual bool wants_every_picture() const { return true; }
};

// The colours a sixteen-colour mode shows for its colour numbers (the
// palette the BIOS sets), and what the two-colour modes show.
inline constexpr std::array<uint32_t, 16> default_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
inline constexpr uint32_t mono_off = 0x000000, mono_on = 0xFFFFFF;

class PcDisplay {
 public:
  explicit PcDisplay(const AdapterConfig& config);
  PcDisplay(const PcDisplay&) = delete;
  PcDisplay& operator=(const PcDisplay&) = delete;

  // Interrupt 10h and interrupt 11h.
  void video_bios(VideoRegisters& r);
  uint16_t equipment_word() const;

  // A byte of the address space at segment:offset: the BIOS data area
  // (0040h), display memory (A000h through the graphics controller, B000h,
  // B800h) and the video BIOS (C000h). What no device answers reads FFh and
  // ignores writes.
  uint8_t peek(uint16_t segment, uint16_t offset);
  void poke(uint16_t segment, uint16_t offset, uint8_t value);
  uint8_t in(uint16_t port);
  void out(uint16_t port, uint8_t value);
  // A string store (the processor's repeated store of one byte): count
  // pokes of value at segment:offset, offset + 1, ... within the segment.
  // Display memory takes the run as a whole, the planes through the
  // graphics controller as they would take each byte.
  void store_string(uint16_t segment, uint16_t offset, uint32_t count, uint8_t value);

  // The pixels the monitor would show now, decoded from display memory.
  Frame scan_out() const;
  // The monitor looks at the screen: the current graphics picture, if any,
  // goes to the attached monitor.
  void show();
  // The machine is switched off: the monitor's last picture stays where it
  // went (the window closes, the image file is written).
  void power_off();
  void attach_monitor(std::unique_ptr<Monitor> monitor) { monitor_ = std::move(monitor); }

  // For tests and the monitor: the BIOS mode in force, a plane byte.
  uint8_t bios_mode() const { return bios_mode_; }
  uint8_t plane_byte(int plane, uint32_t offset) const { return planes_[plane][offset & 0xFFFF]; }
  const AdapterConfig& config() const { return config_; }

 private:
  void set_mode(uint8_t mode, bool clear);
  void show_pending_picture();
  bool mode_available(uint8_t mode) const;
  void reset_plane_registers();
  uint8_t read_plane_memory(uint16_t offset);
  void write_plane_memory(uint16_t offset, uint8_t value);
  // What the planes get from a written byte: store(plane, byte) for each
  // plane the map mask enables.
  template <typename Store>
  void plane_write(uint8_t value, Store&& store);
  bool hercules_graphics() const;
  bool memory_b_present(uint32_t address) const;
  void scan_planar(Frame& f, int width, int height, bool monochrome) const;
  void scan_banked(Frame& f, uint32_t base, int width, int height, int banks,
                   int bytes_per_row) const;

  AdapterConfig config_;
  std::unique_ptr<Monitor> monitor_;
  bool picture_pending_ = false;  // complete, not yet handed to the monitor
  uint8_t bios_mode_;
  std::array<uint8_t, 256> bios_data_{};  // 0040:0000 .. 0040:00FF
  std::array<uint8_t, 256> video_rom_{};  // the first bytes of C000h
  // Display memory: the four planes, and 64 KB from B000h to BFFFh, all
  // in one block from the system, zero and untouched until used, so that a
  // machine made only to answer the BIOS costs next to nothing.
  struct FreeMemory {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, FreeMemory> memory_;
  std::array<uint8_t*, 4> planes_{};
  uint8_t* memory_b_ = nullptr;
  // Sequencer and graphics controller, with the latches.
  uint8_t seq_index_ = 0, gc_index_ = 0;
  std::array<uint8_t, 8> seq_{};
  std::array<uint8_t, 9> gc_{};
  std::array<uint8_t, 4> latch_{};
  // The two 6845s (index, 18 registers) and the monochrome card's ports.
  uint8_t mono_crtc_index_ = 0, colour_crtc_index_ = 0;
  std::array<uint8_t, 18> mono_crtc_{}, colour_crtc_{};
  uint8_t mode_control_ = 0, configuration_ = 0;
  uint32_t status_reads_ = 0;
};

}  // namespace sv::host
