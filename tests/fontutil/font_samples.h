// Test fonts: glyphs drawn as rows of '*' and '.', a PXL file built from them
// byte by byte, and a PXL file read back into glyphs. Written from the file
// layout alone, apart from the converters' own code, so that the tests check
// the converters against it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fontutil/byte_io.h"

namespace sv::font::test {

struct Converted {
  std::string out;  // the file written
  std::string say;  // the messages
};

// Runs one of the converters' conversions on bytes in memory.
inline Converted convert(void (*conversion)(ByteSource&, ByteSink&, ByteSink&),
                         const std::string& input) {
  MemorySource in(input);
  MemorySink out, say;
  conversion(in, out, say);
  return {out.text, say.text};
}

struct Glyph {
  int code = 0;
  int x_offset = 0;
  int y_offset = 0;
  int32_t tfm_width = 0;
  std::vector<std::string> rows;  // '*' black, anything else white
  int width = -1;                 // -1: the length of the first row
  int height = -1;                // -1: the number of rows
  int w() const { return width >= 0 ? width : rows.empty() ? 0 : static_cast<int>(rows[0].size()); }
  int h() const { return height >= 0 ? height : static_cast<int>(rows.size()); }
  bool black(int x, int y) const {
    return x >= 0 && y >= 0 && y < static_cast<int>(rows.size()) &&
           x < static_cast<int>(rows[y].size()) && rows[y][x] == '*';
  }
  // The black pixels relative to the reference point.
  std::set<std::pair<int, int>> ink() const {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < h(); ++y)
      for (int x = 0; x < w(); ++x)
        if (black(x, y)) s.insert({x - x_offset, y - y_offset});
    return s;
  }
};

struct FontInfo {
  int32_t checksum = 123456789;
  int32_t magnification = 1500;    // 300 pixels per inch
  int32_t design_size = 10 << 20;  // 10 points
  int32_t first_id = 1001;
  int32_t last_id = 1001;
};

inline void put32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>(v >> s);
}
inline void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}
inline uint32_t get32(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(in.at(at + i));
  return v;
}

// The PXL file of the glyphs, rasters from word 1 on in the order given.
inline std::string build_pxl(const std::vector<Glyph>& glyphs, const FontInfo& info = {}) {
  std::string out;
  put32(out, static_cast<uint32_t>(info.first_id));
  std::map<int, std::pair<const Glyph*, uint32_t>> directory;
  for (const Glyph& g : glyphs) {
    directory[g.code] = {&g, static_cast<uint32_t>(out.size() / 4)};
    int words = (g.w() + 31) / 32;
    for (int y = 0; y < g.h(); ++y)
      for (int k = 0; k < words; ++k) {
        uint32_t w = 0;
        for (int b = 0; b < 32; ++b)
          if (g.black(32 * k + b, y)) w |= 0x80000000u >> b;
        put32(out, w);
      }
  }
  uint32_t directory_ptr = static_cast<uint32_t>(out.size() / 4);
  for (int c = 0; c < 128; ++c) {
    auto it = directory.find(c);
    if (it == directory.end()) {
      out.append(16, '\0');
      continue;
    }
    const Glyph& g = *it->second.first;
    put16(out, g.w());
    put16(out, g.h());
    put16(out, static_cast<uint16_t>(g.x_offset));
    put16(out, static_cast<uint16_t>(g.y_offset));
    put32(out, it->second.second);
    put32(out, static_cast<uint32_t>(g.tfm_width));
  }
  put32(out, info.checksum);
  put32(out, info.magnification);
  put32(out, info.design_size);
  put32(out, directory_ptr);
  put32(out, static_cast<uint32_t>(info.last_id));
  return out;
}

struct ParsedPxl {
  FontInfo info;
  uint32_t directory_ptr = 0;
  std::map<int, Glyph> glyphs;  // the codes whose raster pointer is not 0
  std::map<int, uint32_t> raster_ptr;
};

// Reads a PXL file through its trailer; throws std::out_of_range when a part
// lies outside the file.
inline ParsedPxl parse_pxl(const std::string& file) {
  ParsedPxl p;
  size_t n = file.size() / 4;
  p.info.first_id = static_cast<int32_t>(get32(file, 0));
  p.info.last_id = static_cast<int32_t>(get32(file, 4 * (n - 1)));
  p.directory_ptr = get32(file, 4 * (n - 2));
  p.info.design_size = static_cast<int32_t>(get32(file, 4 * (n - 3)));
  p.info.magnification = static_cast<int32_t>(get32(file, 4 * (n - 4)));
  p.info.checksum = static_cast<int32_t>(get32(file, 4 * (n - 5)));
  for (int c = 0; c < 128; ++c) {
    size_t at = 4 * (p.directory_ptr + 4 * c);
    uint32_t ptr = get32(file, at + 8);
    if (ptr == 0) continue;
    Glyph g;
    g.code = c;
    g.width = static_cast<int>(get32(file, at) >> 16);
    g.height = static_cast<int>(get32(file, at) & 0xFFFF);
    g.x_offset = static_cast<int16_t>(get32(file, at + 4) >> 16);
    g.y_offset = static_cast<int16_t>(get32(file, at + 4) & 0xFFFF);
    g.tfm_width = static_cast<int32_t>(get32(file, at + 12));
    int words = (g.width + 31) / 32;
    for (int y = 0; y < g.height; ++y) {
      std::string row;
      for (int x = 0; x < g.width; ++x) {
        uint32_t w = get32(file, 4 * (ptr + y * words + x / 32));
        row += (w >> (31 - x % 32) & 1) ? '*' : '.';
      }
      g.rows.push_back(row);
    }
    p.glyphs[c] = g;
    p.raster_ptr[c] = ptr;
  }
  return p;
}

// A deterministic pseudo-random sequence for drawing glyphs.
struct Lcg {
  uint32_t state;
  uint32_t next() { return state = state * 1664525u + 1013904223u; }
  bool bit() { return next() >> 31; }
};

// A glyph whose box is tight (its first and last rows and columns hold ink):
// a frame of black rows at the top and bottom, black side columns, and inside
// rows drawn in groups of `repeat` equal rows.
inline Glyph framed_glyph(int code, int width, int height, int repeat, uint32_t seed) {
  Glyph g;
  g.code = code;
  Lcg rng{seed};
  std::string row;
  for (int y = 0; y < height; ++y) {
    if (y == 0 || y == height - 1) {
      g.rows.push_back(std::string(width, '*'));
      continue;
    }
    if ((y - 1) % repeat == 0) {
      row.assign(width, '.');
      for (int x = 0; x < width; ++x) row[x] = (x == 0 || x == width - 1 || rng.bit()) ? '*' : '.';
    }
    g.rows.push_back(row);
  }
  return g;
}

// A glyph of noise with ink in its top left and bottom right corners.
inline Glyph noise_glyph(int code, int width, int height, uint32_t seed) {
  Glyph g;
  g.code = code;
  Lcg rng{seed};
  for (int y = 0; y < height; ++y) {
    std::string row(width, '.');
    for (int x = 0; x < width; ++x)
      if (rng.bit()) row[x] = '*';
    g.rows.push_back(row);
  }
  g.rows[0][0] = g.rows[height - 1][width - 1] = '*';
  return g;
}

inline Glyph drawn(int code, int x_offset, int y_offset, int32_t tfm_width,
                   std::vector<std::string> rows) {
  Glyph g;
  g.code = code;
  g.x_offset = x_offset;
  g.y_offset = y_offset;
  g.tfm_width = tfm_width;
  g.rows = std::move(rows);
  return g;
}

// A TFM width of about the given number of pixels at the default font values
// (10 points at 300 pixels per inch: some 41.5 pixels per design size).
inline int32_t px(int pixels) { return (pixels << 20) / 42; }

// The font that the conversions are tested on: every code 0..127 present,
// with the special cases at fixed codes and framed glyphs of varied sizes,
// offsets and repeats elsewhere.
inline std::vector<Glyph> sample_font() {
  std::vector<Glyph> font;
  // A letter drawn by hand, standing on the baseline one pixel right of its
  // reference point.
  font.push_back(drawn(
      65, -1, 7, px(8),
      {"..***..", ".*...*.", "*.....*", "*.....*", "*******", "*.....*", "*.....*", "*.....*"}));
  Glyph w32 = framed_glyph(1, 32, 6, 2, 11);
  Glyph w33 = framed_glyph(2, 33, 6, 2, 12);
  w32.tfm_width = w33.tfm_width = px(34);
  font.push_back(w32);
  font.push_back(w33);
  // All white, and no raster at all (a space).
  Glyph blank = drawn(3, 0, 4, px(11), std::vector<std::string>(5, std::string(10, '.')));
  font.push_back(blank);
  Glyph space;
  space.code = 4;
  space.tfm_width = px(5);
  space.width = space.height = 0;
  font.push_back(space);
  // Large black areas (runs of 209 and more) and a raster that starts black.
  Glyph solid = drawn(5, 0, 59, px(61), std::vector<std::string>(60, std::string(60, '*')));
  font.push_back(solid);
  font.push_back(drawn(6, -3, -2, px(4), {"*.*", ".**"}));
  // The reference point below the raster, as for an accent.
  font.push_back(drawn(7, 0, 12, px(5), {".**.", "*..*"}));
  // Wider than one byte of width: the extended preamble.
  Glyph wide = framed_glyph(8, 300, 4, 1, 13);
  wide.tfm_width = px(300);
  font.push_back(wide);
  // A negative TFM width: only the long preamble holds it.
  Glyph back = drawn(9, 0, 0, -(1 << 20), {"**", "*."});
  font.push_back(back);
  // Noise stored as a bitmap of 1016 bytes (too long for the short form) and
  // of 1015 bytes (just fits).
  Glyph big = noise_glyph(10, 127, 64, 14);
  Glyph fits = noise_glyph(11, 116, 70, 15);
  big.tfm_width = px(128);
  fits.tfm_width = px(117);
  font.push_back(big);
  font.push_back(fits);
  // A reference point one row above the top row.
  font.push_back(drawn(12, 1, -1, px(3), {"*..", "..*"}));
  for (int c = 0; c < 128; ++c) {
    bool taken = false;
    for (const Glyph& g : font) taken = taken || g.code == c;
    if (taken) continue;
    Glyph g = framed_glyph(c, 3 + c * 7 % 41, 3 + c * 5 % 37, 1 + c % 4, 100 + c);
    g.x_offset = c % 7 - 3;
    g.y_offset = g.h() - 1 - c % 5;
    g.tfm_width = px(g.w() + c % 3);
    font.push_back(g);
  }
  return font;
}

}  // namespace sv::font::test
