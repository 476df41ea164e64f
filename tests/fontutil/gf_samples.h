// GF files for the tests, written byte by byte from the published layout of
// the format, apart from the reader's code: a writer of single commands in
// every form (so that a test can spell a file exactly), and whole fonts
// built from the glyphs of font_samples.h in two encodings, a compact one
// (new-row commands and skips, as a shipping program writes) and a plain one
// (every row from its left edge with multi-byte paints and skips, specials
// and no-ops in and between the characters).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fontutil/font_samples.h"

namespace sv::font::test {

class GfWriter {
 public:
  explicit GfWriter(const std::string& comment = "test font") {
    op(247);
    op(131);
    op(static_cast<int>(comment.size()));
    bytes += comment;
    after_char_ = size();
  }
  int64_t size() const { return static_cast<int64_t>(bytes.size()); }

  void op(int b) { bytes += static_cast<char>(b); }
  void u(int64_t v, int n) {
    for (int s = 8 * (n - 1); s >= 0; s -= 8)
      bytes += static_cast<char>(static_cast<uint64_t>(v) >> s);
  }
  // A paint of d pixels: form 0 is paint_d (d < 64), forms 1-3 paint1-paint3.
  void paint(int64_t d, int form = -1) {
    if (form < 0) form = d < 64 ? 0 : d < 256 ? 1 : d < 65536 ? 2 : 3;
    if (form == 0) {
      op(static_cast<int>(d));
    } else {
      op(63 + form);
      u(d, form);
    }
  }
  // skip0 (d = 0) or skip1-skip3 with d rows left white.
  void skip(int64_t d, int form = -1) {
    if (form < 0) form = d == 0 ? 0 : d < 256 ? 1 : d < 65536 ? 2 : 3;
    op(70 + form);
    if (form > 0) u(d, form);
  }
  void new_row(int k) { op(74 + k); }
  // xxx1-xxx4 by the width of the length.
  void special(const std::string& text, int form = 1) {
    op(238 + form);
    u(static_cast<int64_t>(text.size()), form);
    bytes += text;
  }
  void numeric_special(int32_t v) {
    op(243);
    u(v, 4);
  }
  void no_op() { op(244); }

  // A begin-of-character; the back pointer is the start of the previous
  // character with the same residue (or -1), as the locators are.
  void boc(int32_t code, int64_t min_m, int64_t max_m, int64_t min_n, int64_t max_n,
           int64_t back = -2) {
    start_char(code);
    op(67);
    u(code, 4);
    u(back == -2 ? back_of(code) : back, 4);
    u(min_m, 4);
    u(max_m, 4);
    u(min_n, 4);
    u(max_n, 4);
  }
  void boc1(int code, int del_m, int max_m, int del_n, int max_n) {
    start_char(code);
    op(68);
    u(code, 1);
    u(del_m, 1);
    u(max_m, 1);
    u(del_n, 1);
    u(max_n, 1);
  }
  void eoc() {
    op(69);
    after_char_ = size();
  }

  struct Locator {
    int residue;
    int32_t dx, dy, tfm_width;
    int64_t pointer = -2;  // -2: the last character of the residue
    bool short_form = false;
  };
  // The postamble and the trailer with `fill` bytes 223.
  void finish(const std::vector<Locator>& locators, int32_t design_size = 10 << 20,
              int32_t checksum = 123456789, int32_t ppp = 272046, int fill = 4) {
    int64_t post_at = size();
    op(248);
    u(after_char_, 4);
    u(design_size, 4);
    u(checksum, 4);
    u(ppp, 4);
    u(ppp, 4);
    for (int i = 0; i < 4; ++i) u(0, 4);
    for (const Locator& l : locators) {
      int64_t p = l.pointer == -2 ? back_of(l.residue) : l.pointer;
      if (l.short_form) {
        op(246);
        u(l.residue, 1);
        u(l.dx >> 16, 1);
      } else {
        op(245);
        u(l.residue, 1);
        u(l.dx, 4);
        u(l.dy, 4);
      }
      u(l.tfm_width, 4);
      u(p, 4);
    }
    op(249);
    u(post_at, 4);
    op(131);
    for (int i = 0; i < fill; ++i) op(223);
  }

  std::string bytes;

 private:
  int64_t back_of(int32_t code) const {
    auto it = last_start_.find(static_cast<int>(static_cast<uint32_t>(code) % 256));
    return it == last_start_.end() ? -1 : it->second;
  }
  void start_char(int32_t code) {
    // Pointers aim at the end of the previous character, before any
    // specials that lead in to this one.
    last_start_[static_cast<int>(static_cast<uint32_t>(code) % 256)] = after_char_;
  }
  int64_t after_char_ = 0;
  std::map<int, int64_t> last_start_;
};

// The black runs of a glyph row: pairs of first column and length.
inline std::vector<std::pair<int, int>> row_runs(const Glyph& g, int y) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < g.w();) {
    if (!g.black(x, y)) {
      ++x;
      continue;
    }
    int start = x;
    while (x < g.w() && g.black(x, y)) ++x;
    runs.push_back({start, x - start});
  }
  return runs;
}

// One glyph as a GF character in the box of its raster. Compact: boc1 when
// it fits, new_row_k for the next row, skip1/skip2 over white rows. Plain:
// boc, every row begun with skip0 and a white paint from the left edge,
// paints in their multi-byte forms, specials inside.
inline void write_glyph(GfWriter& gf, const Glyph& g, bool compact) {
  int w = g.w(), h = g.h();
  int64_t min_m = -g.x_offset, max_m = w - 1 - g.x_offset;
  int64_t max_n = g.y_offset, min_n = g.y_offset - h + 1;
  bool fits = compact && g.code >= 0 && g.code < 256 && max_m >= 0 && max_m < 256 &&
              max_m - min_m < 256 && max_n >= 0 && max_n < 256 && max_n - min_n < 256;
  if (w == 0 || h == 0) {
    gf.boc1(g.code, 0, 0, 0, 0);
    gf.eoc();
    return;
  }
  if (fits)
    gf.boc1(g.code, static_cast<int>(max_m - min_m), static_cast<int>(max_m),
            static_cast<int>(max_n - min_n), static_cast<int>(max_n));
  else
    gf.boc(g.code, min_m, max_m, min_n, max_n);
  if (!compact) gf.special("inside", 2);
  int last_row = -1;  // the last row with black, once the first has been met
  for (int y = 0; y < h; ++y) {
    std::vector<std::pair<int, int>> runs = row_runs(g, y);
    if (runs.empty()) continue;
    int at = 0;
    size_t first = 0;
    if (compact) {
      if (last_row < 0) {
        if (y > 0) gf.skip(y - 1);  // white rows at the top: a skip from the top row
      } else if (y == last_row + 1 && runs[0].first <= 164) {
        gf.new_row(runs[0].first);
        at = runs[0].first;
        gf.paint(runs[0].second);
        at += runs[0].second;
        first = 1;
      } else {
        gf.skip(y - last_row - 1);
      }
    } else if (last_row >= 0 || y > 0) {
      // From the row of the last black (the top row at first) down to y;
      // the white rows between counted with skip3.
      int d = y - std::max(last_row, 0) - 1;
      gf.skip(d, d == 0 ? 0 : 3);
    }
    for (size_t i = first; i < runs.size(); ++i) {
      int form = compact ? -1 : 2 + static_cast<int>(i % 2);
      gf.paint(runs[i].first - at, form);  // white
      gf.paint(runs[i].second, form);      // black
      at = runs[i].first + runs[i].second;
    }
    last_row = y;
  }
  if (!compact) gf.no_op();
  gf.eoc();
}

struct GfFontInfo {
  int32_t design_size = 10 << 20;
  int32_t checksum = 123456789;
  int32_t ppp = 272046;  // 300 pixels per inch
};

// The escapement written for a glyph: its width and one pixel, in pixels
// with 16 fraction bits, a half pixel more for odd codes.
inline int32_t sample_dx(const Glyph& g) { return (g.w() + 1) * 65536 + (g.code % 2) * 32768; }

// A GF font of the glyphs, in the order given, compact and plain encodings
// taking turns, with a title special before the first character.
inline std::string build_gf(const std::vector<Glyph>& glyphs, const GfFontInfo& info = {}) {
  GfWriter gf;
  gf.special("title test font");
  std::vector<GfWriter::Locator> locators;
  std::map<int, size_t> located;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    if (i % 3 == 1) gf.numeric_special(static_cast<int32_t>(i) << 16);
    write_glyph(gf, g, i % 2 == 0);
    int residue = static_cast<int>(static_cast<uint32_t>(g.code) % 256);
    GfWriter::Locator l{residue, sample_dx(g), 0, g.tfm_width};
    l.short_form = l.dx % 65536 == 0 && l.dx >= 0 && l.dx < 256 * 65536;
    if (located.count(residue))
      locators[located[residue]] = l;
    else {
      located[residue] = locators.size();
      locators.push_back(l);
    }
  }
  gf.finish(locators, info.design_size, info.checksum, info.ppp);
  return gf.bytes;
}

// The pictures of a GF file as shipped, decoded straight from its commands
// for the end-to-end tests: for each code residue the black pixels of its
// last character, as (column, -row) pairs relative to the reference point,
// the form Glyph::ink() gives. Throws std::runtime_error on what it does not
// understand.
struct ShippedGlyph {
  int32_t code = 0;
  std::set<std::pair<int, int>> ink;
};

inline std::map<int, ShippedGlyph> decode_gf(const std::string& b) {
  size_t at = 0;
  auto byte = [&]() -> uint32_t {
    if (at >= b.size()) throw std::runtime_error("GF file ends early");
    return static_cast<uint8_t>(b[at++]);
  };
  auto number = [&](int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | byte();
    return v;
  };
  auto s32 = [&]() { return static_cast<int32_t>(number(4)); };
  if (byte() != 247 || byte() != 131) throw std::runtime_error("no GF preamble");
  at += byte();
  std::map<int, ShippedGlyph> glyphs;
  ShippedGlyph g;
  int64_t m = 0, n = 0, min_m = 0;
  bool black = false;
  for (;;) {
    uint32_t op = byte();
    auto paint = [&](int64_t d) {
      for (int64_t i = 0; black && i < d; ++i)
        g.ink.insert({static_cast<int>(m + i), static_cast<int>(-n)});
      m += d;
      black = !black;
    };
    if (op < 64) {
      paint(op);
    } else if (op <= 66) {
      paint(number(static_cast<int>(op) - 63));
    } else if (op == 67 || op == 68) {
      g = ShippedGlyph{};
      int64_t max_n;
      if (op == 67) {
        g.code = s32();
        s32();
        min_m = s32();
        s32();
        s32();
        max_n = s32();
      } else {
        g.code = static_cast<int32_t>(byte());
        int del_m = static_cast<int>(byte());
        min_m = static_cast<int>(byte()) - del_m;
        byte();
        max_n = byte();
      }
      m = min_m;
      n = max_n;
      black = false;
    } else if (op == 69) {
      glyphs[static_cast<int>(static_cast<uint32_t>(g.code) % 256)] = g;
    } else if (op >= 70 && op <= 73) {
      n -= op == 70 ? 1 : number(static_cast<int>(op) - 70) + 1;
      m = min_m;
      black = false;
    } else if (op >= 74 && op <= 238) {
      n -= 1;
      m = min_m + (op - 74);
      black = true;
    } else if (op >= 239 && op <= 242) {
      at += number(static_cast<int>(op) - 238);
    } else if (op == 243) {
      at += 4;
    } else if (op == 244) {
    } else if (op == 248) {
      return glyphs;
    } else {
      throw std::runtime_error("unexpected GF command " + std::to_string(op));
    }
  }
}

}  // namespace sv::font::test
