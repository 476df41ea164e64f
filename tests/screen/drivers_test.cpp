// The screen drivers against the emulated display hardware: for each class
// of adapter, detection gives its flags and mode (option g's letters too),
// the mode switches on or is refused, and a blank plus painted rows, read
// back from display memory and decoded by the layout of each mode, match a
// model of what was drawn, clipping included.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dos/screen.h"
#include "platform/host/pc_display.h"

namespace sv::dos {
namespace {

host::AdapterConfig named(const std::string& name) {
  host::AdapterConfig c;
  EXPECT_TRUE(host::AdapterConfig::named(name, c)) << name;
  return c;
}

struct DetectionCase {
  const char* adapter;
  char letter;
  uint16_t flags;
  ScreenMode mode;
  bool starts;
};

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, GivesTheFlagsAndTheMode) {
  const DetectionCase& c = GetParam();
  Screen screen(named(c.adapter));
  screen.select_adapter(c.letter);
  EXPECT_EQ(screen.adapter_flags(), c.flags) << std::hex << screen.adapter_flags();
  EXPECT_EQ(screen.chosen_mode(), c.mode);
  ModeGeometry g = mode_geometry(c.mode);
  EXPECT_EQ(screen.geometry().width, g.width);
  EXPECT_EQ(screen.start_screen(), c.starts);
  EXPECT_EQ(screen.mode(), c.starts ? c.mode : mode_none);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, Detection,
    ::testing::Values(DetectionCase{"vga", ' ', 0x37, mode_vga_colour, true},
                      DetectionCase{"vga-mono", ' ', 0x20, mode_vga, true},
                      DetectionCase{"vga-extended", ' ', 0xB7, mode_vga_colour, true},
                      DetectionCase{"ega", ' ', 0x07, mode_ega_high, true},
                      DetectionCase{"ega-normal", ' ', 0x03, mode_ega_low, true},
                      DetectionCase{"ega-mono", ' ', 0x09, mode_ega_mono, true},
                      DetectionCase{"cga", ' ', 0x01, mode_cga, true},
                      DetectionCase{"double-scan", ' ', 0x101, mode_double_scan, true},
                      DetectionCase{"double-scan-b5", ' ', 0x201, mode_double_scan, true},
                      // A Hercules card that is only detected is not used.
                      DetectionCase{"hercules", ' ', 0x40, mode_hercules, false},
                      DetectionCase{"mono-text", ' ', 0x00, mode_none, false},
                      // Option g: e keeps a VGA's EGA bits; c forces CGA; v keeps the VGA
                      // bits, or assumes them; h forces Hercules graphics.
                      DetectionCase{"vga", 'e', 0x07, mode_ega_high, true},
                      DetectionCase{"vga", 'c', 0x01, mode_cga, true},
                      DetectionCase{"vga-extended", 'v', 0x37, mode_vga_colour, true},
                      DetectionCase{"ega-mono", 'e', 0x09, mode_ega_mono, true},
                      DetectionCase{"hercules", 'h', 0x440, mode_hercules_forced, true},
                      // Forced classes the machine lacks fail to switch on.
                      DetectionCase{"cga", 'e', 0x07, mode_ega_high, false},
                      DetectionCase{"cga", 'v', 0x17, mode_vga_colour, false},
                      DetectionCase{"vga", 'h', 0x440, mode_hercules_forced, false},
                      DetectionCase{"ega-normal", 'z', 0x03, mode_ega_low, true}));

// The display combination codes that send detection elsewhere.
TEST(Detection, DisplayCombinationCodes) {
  struct Case {
    int code;
    int double_scan;
    uint8_t switches;
    uint16_t flags;
  } cases[] = {
      {2, 0, 0xF9, 0x001},                       // a colour CGA display: the 640 x 400 probe fails
      {2, 1, 0xF9, 0x101}, {4, 0, 0xF9, 0x007},  // an EGA colour display: the switches decide
      {4, 0, 0xF8, 0x003}, {5, 0, 0xF9, 0x009},
      {1, 0, 0xF9, 0x000},  // anything else: the Hercules probe, here no card
  };
  for (const Case& c : cases) {
    host::AdapterConfig config = named("vga");
    config.display_code = c.code;
    config.double_scan = c.double_scan;
    config.ega_switches = c.switches;
    Screen screen(config);
    screen.select_adapter(' ');
    EXPECT_EQ(screen.adapter_flags(), c.flags) << c.code;
  }
  // The extended BIOS needs its mark and a level of at least 4.
  host::AdapterConfig config = named("vga-extended");
  config.extended_level = 3;
  Screen screen(config);
  screen.select_adapter(' ');
  EXPECT_EQ(screen.adapter_flags(), 0x37);
}

// --- Drawing ---------------------------------------------------------------------

// What the mode's display memory holds: a colour number per pixel, decoded
// by the layout of the mode (independently of the writers and the monitor).
std::vector<int> decode(host::PcDisplay& pc, ScreenMode mode) {
  ModeGeometry g = mode_geometry(mode);
  std::vector<int> pixels(size_t(g.width) * size_t(g.height));
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      int colour = 0, bit = 7 - x % 8;
      if (g.colours == 16 || mode == mode_ega_mono) {
        for (int p = 0; p < 4; ++p)
          colour |= (pc.plane_byte(p, uint32_t(y * 80 + x / 8)) >> bit & 1) << p;
      } else {
        bool hercules = mode == mode_hercules_forced;
        int banks = mode == mode_cga ? 2 : 4, bytes = hercules ? 90 : 80;
        uint16_t segment = hercules ? 0xB000 : 0xB800;
        uint16_t off = uint16_t(y % banks * 0x2000 + y / banks * bytes + x / 8);
        colour = pc.peek(segment, off) >> bit & 1;
      }
      pixels[size_t(y) * size_t(g.width) + size_t(x)] = colour;
    }
  return pixels;
}

// The same drawing on a plain array, with the screen's bounds.
struct Model {
  int width, height, ink;
  std::vector<int> pixels;
  Model(int w, int h, int ink_colour)
      : width(w), height(h), ink(ink_colour), pixels(size_t(w) * size_t(h), -1) {}
  void set(int x, int y, int c) {
    if (x >= 0 && x < width && y >= 0 && y < height)
      pixels[size_t(y) * size_t(width) + size_t(x)] = c;
  }
  void blank(int l, int r, int t, int b) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) set(x, y, 0);
  }
  void paint(int row, int colour, const std::vector<int16_t>& a) {
    for (size_t k = 1; k < std::max<size_t>(a.size(), 2); ++k) {
      for (int x = a[k - 1]; x < a[k]; ++x) set(x, row, colour ? ink : 0);
      colour = !colour;
    }
  }
};

struct Drawing {
  Screen& screen;
  Model& model;
  void blank(int l, int r, int t, int b) {
    screen.blank_area(int16_t(l), int16_t(r), int16_t(t), int16_t(b));
    model.blank(l, r, t, b);
  }
  void paint(int row, int colour, std::vector<int16_t> a) {
    screen.paint_row(int16_t(row), colour, a.data(), int(a.size()) - 1);
    model.paint(row, colour, a);
  }
};

struct DrawCase {
  const char* adapter;
  char letter;
};

class Drawn : public ::testing::TestWithParam<DrawCase> {};

TEST_P(Drawn, DisplayMemoryHoldsWhatWasDrawn) {
  Screen screen(named(GetParam().adapter));
  screen.select_adapter(GetParam().letter);
  ASSERT_TRUE(screen.start_screen());
  const ModeGeometry g = screen.geometry();
  const int w = g.width, h = g.height;
  const int ink = g.colours == 16 ? 7 : 1;
  Model model(w, h, ink);
  Drawing d{screen, model};
  d.blank(0, w, 0, h);
  d.paint(3, 1, {10, 20, 25, 40});
  d.paint(0, 1, {5, 9});                                  // n = 0: the one segment
  d.paint(h - 1, 1, {int16_t(w - 5), int16_t(w + 100)});  // cut at the right edge
  d.paint(7, 5, {-10, 3});  // cut at the left edge; any colour but 0 is ink
  d.paint(h, 1, {0, 50});   // below the screen: nothing
  d.paint(-1, 1, {0, 50});
  d.paint(10, 1, {0, int16_t(w)});
  d.paint(10, 0, {0, 30, 50});     // background first
  d.paint(11, 1, {9, 9, 17, 23});  // an empty segment, then background, then ink
  for (int y = 20; y < 70; ++y) d.paint(y, 1, {0, int16_t(w)});
  d.blank(w - 8, w + 8, 20, 30);  // cut at the right edge
  d.blank(100, 102, 40, 60);      // narrow and tall: drawn column by column
  d.blank(-5, 3, 65, 67);         // cut at the left edge
  d.blank(50, 50, 20, 70);        // empty: nothing
  d.blank(60, 70, 45, 45);
  screen.update_screen();

  std::vector<int> got = decode(screen.machine(), screen.mode());
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int want = model.pixels[size_t(y) * size_t(w) + size_t(x)];
      if (want < 0) want = 0;  // a fresh mode is clear
      if (got[size_t(y) * size_t(w) + size_t(x)] != want && ++wrong < 10)
        ADD_FAILURE() << "pixel (" << x << "," << y << ") is "
                      << got[size_t(y) * size_t(w) + size_t(x)] << ", drawn " << want;
    }
  EXPECT_EQ(wrong, 0);

  // The monitor shows the same: ink in the mode's colour, the rest black.
  host::Frame f = screen.machine().scan_out();
  ASSERT_EQ(f.width, w);
  ASSERT_EQ(f.height, h);
  const uint32_t ink_rgb = g.colours == 16 ? host::default_palette[7] : host::mono_on;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((f.at(x, y) == ink_rgb) != (got[size_t(y) * size_t(w) + size_t(x)] == ink)) {
        ADD_FAILURE() << "the monitor shows (" << x << "," << y << ") otherwise";
        return;
      }
}

INSTANTIATE_TEST_SUITE_P(Adapters, Drawn,
                         ::testing::Values(DrawCase{"vga", ' '}, DrawCase{"vga-mono", ' '},
                                           DrawCase{"ega", ' '}, DrawCase{"ega-normal", ' '},
                                           DrawCase{"ega-mono", ' '}, DrawCase{"cga", ' '},
                                           DrawCase{"double-scan", ' '},
                                           DrawCase{"hercules", 'h'}));

// Forced Hercules graphics go back to text mode at the end; every other
// mode stays as it is.
TEST(Drivers, CloseScreenRestoresTextOnlyAfterForcedGraphics) {
  Screen hercules(named("hercules"));
  hercules.select_adapter('h');
  ASSERT_TRUE(hercules.start_screen());
  EXPECT_TRUE(hercules.graphics_forced());
  EXPECT_EQ(hercules.machine().peek(0x40, 0x49), 6);
  EXPECT_EQ(hercules.machine().scan_out().width, 720);
  hercules.close_screen();
  EXPECT_EQ(hercules.machine().peek(0x40, 0x49), 7);
  EXPECT_EQ(hercules.machine().scan_out().width, 0);  // text

  Screen vga(named("vga"));
  vga.select_adapter(' ');
  ASSERT_TRUE(vga.start_screen());
  EXPECT_FALSE(vga.graphics_forced());
  vga.close_screen();
  EXPECT_EQ(vga.machine().bios_mode(), 0x12);
}

// A monitor that records what it is handed.
struct RecordingMonitor : host::Monitor {
  bool live;
  std::vector<host::Frame>* shown;
  bool* off;
  RecordingMonitor(bool l, std::vector<host::Frame>* s, bool* o) : live(l), shown(s), off(o) {}
  void show(const host::Frame& f) override { shown->push_back(f); }
  void power_off() override { *off = true; }
  bool wants_every_picture() const override { return live; }
};

// A live monitor (the window) gets every complete picture; one that keeps
// only the last (the image file) gets the last picture of the graphics
// mode, before forced Hercules graphics go back to text.
TEST(Drivers, TheMonitorGetsThePictures) {
  for (bool live : {true, false}) {
    std::vector<host::Frame> shown;
    bool off = false;
    Screen screen(named("hercules"));
    screen.select_adapter('h');
    screen.attach_monitor(std::make_unique<RecordingMonitor>(live, &shown, &off));
    ASSERT_TRUE(screen.start_screen());
    screen.update_screen();
    const int16_t dot[] = {700, 701};
    screen.paint_row(300, 1, dot, 1);
    screen.update_screen();
    EXPECT_EQ(shown.size(), live ? 2u : 0u);
    screen.close_screen();
    EXPECT_TRUE(off);
    ASSERT_EQ(shown.size(), live ? 2u : 1u);
    ASSERT_EQ(shown.back().width, 720);
    EXPECT_EQ(shown.back().at(700, 300), host::mono_on);
    EXPECT_EQ(shown.back().at(701, 300), host::mono_off);
  }
}

}  // namespace
}  // namespace sv::dos

namespace sv::host {
namespace {

// A string store leaves display memory as the same pokes one by one would,
// whatever the graphics controller is set to: two machines, the same
// registers and latches, one run stored whole and one byte by byte.
TEST(StringStore, MatchesPokesOneByOne) {
  struct Case {
    const char* adapter;
    uint8_t bios_mode;
    uint16_t segment, offset;
    uint32_t count;
    std::vector<std::pair<uint8_t, uint8_t>> gc;  // index, value
    uint8_t map_mask;
  } cases[] = {
      {"vga", 0x12, 0xA000, 100, 300, {{0, 0x05}, {1, 0x0F}, {8, 0xFF}}, 0x0F},  // set/reset
      {"vga", 0x12, 0xA000, 7, 50, {{1, 0x00}, {3, 0x13}, {8, 0x3C}}, 0x0B},     // xor, rotated
      {"vga", 0x12, 0xA000, 0, 40, {{5, 0x01}}, 0x0F},                           // the latches
      {"vga", 0x12, 0xA000, 9, 20, {{5, 0x02}, {3, 0x08}, {8, 0x81}}, 0x06},     // colour, and
      {"vga", 0x12, 0xA000, 0xFFF0, 0x20, {}, 0x0F},       // runs past the segment's end
      {"vga", 0x03, 0xA000, 10, 10, {}, 0x0F},             // a text mode: the planes are off
      {"cga", 0x06, 0xB800, 0x1FF0, 0x30, {}, 0x0F},       // colour memory
      {"cga", 0x06, 0xB000, 0x7FF0, 0x20, {}, 0x0F},       // no monochrome card
      {"hercules", 0x07, 0xB000, 0x7FF0, 0x20, {}, 0x0F},  // across into the second page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.adapter) + " at " + std::to_string(c.offset));
    AdapterConfig config;
    ASSERT_TRUE(AdapterConfig::named(c.adapter, config));
    PcDisplay whole(config), bytes(config);
    for (PcDisplay* pc : {&whole, &bytes}) {
      VideoRegisters r;
      r.ax = c.bios_mode;
      pc->video_bios(r);
      for (uint32_t k = 0; k < 0x100; ++k)
        pc->poke(c.segment, uint16_t(c.offset + k - 8), uint8_t(k * 37));
      pc->peek(c.segment, uint16_t(c.offset + 3));  // the latches
      for (auto [index, value] : c.gc) {
        pc->out(0x3CE, index);
        pc->out(0x3CF, value);
      }
      pc->out(0x3C4, 2);
      pc->out(0x3C5, c.map_mask);
    }
    whole.store_string(c.segment, c.offset, c.count, 0xA7);
    for (uint32_t k = 0; k < c.count; ++k) bytes.poke(c.segment, uint16_t(c.offset + k), 0xA7);
    // Compared through the planes and through reads in plain read mode.
    for (int p = 0; p < 4; ++p)
      for (uint32_t off = 0; off < 0x10000; ++off)
        if (whole.plane_byte(p, off) != bytes.plane_byte(p, off)) {
          ADD_FAILURE() << "plane " << p << " byte " << off;
          break;
        }
    for (PcDisplay* pc : {&whole, &bytes}) {
      pc->out(0x3CE, 5);
      pc->out(0x3CF, 0);
    }
    for (uint32_t k = 0; k < 0x10000; ++k) {
      uint16_t seg = uint16_t(0xB000), off = uint16_t(k);
      if (whole.peek(seg, off) != bytes.peek(seg, off)) {
        ADD_FAILURE() << "B000:" << std::hex << off;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace sv::host
