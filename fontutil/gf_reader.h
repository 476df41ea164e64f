// The reader of GF (generic font) files, the bitmap fonts that sv ships its
// characters into: the preamble, every command between it and the postamble
// (begin-of-character in both forms, every paint, skip and new-row form,
// specials, numeric specials, no-ops, end-of-character), and the postamble
// with its character locators, all checked as they are read. It owns the
// decoded font: for each code residue the last character shipped, as black
// runs, and the locators; and the cutting of a character to the box of its
// black pixels. What to make of the font belongs to gfrast and proofsheet.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fontutil/char_raster.h"

namespace sv::font {

constexpr uint8_t gf_id = 131;
constexpr int gf_residues = 256;

// Black pixels of one row: columns first .. end - 1.
struct GfRun {
  int64_t row = 0;
  int64_t first = 0;
  int64_t end = 0;
};

struct GfChar {
  int32_t code = 0;  // as its begin-of-character gives it: residue + 256 x extension
  int64_t min_col = 0, max_col = 0, min_row = 0, max_row = 0;  // its box
  std::vector<GfRun> runs;  // top row first, each row left to right
  int64_t boc_at = 0;       // offset of its begin-of-character
  int64_t lead_in = 0;      // where the stretch before it starts: after the previous
                            // character or the preamble (pointers may aim at any
                            // byte from here to boc_at, specials coming first)
};

struct GfLocator {
  int32_t dx = 0, dy = 0;  // escapement in pixels, 16 fraction bits
  int32_t tfm_width = 0;   // fraction of the design size, 20 fraction bits
  int32_t pointer = -1;    // where its last character starts, or -1
};

struct GfFont {
  std::string comment;
  int32_t design_size = 0;  // points, 20 fraction bits
  int32_t checksum = 0;
  int32_t hppp = 0, vppp = 0;  // pixels per point, 16 fraction bits
  int64_t byte_count = 0;
  std::array<std::optional<GfChar>, gf_residues> chars;  // the last shipped of each residue
  std::array<std::optional<GfLocator>, gf_residues> locators;
};

// Reads a whole GF file. On the first fault in it, `error` says what and
// where, and nothing is returned.
std::optional<GfFont> read_gf(std::string_view file, std::string& error);

// The character cut to the box of its black pixels (an empty raster at the
// reference point when it has none). Nothing, with the reason in `why`, when
// the box does not fit the 16-bit fields of a PXL entry or holds more than
// raster_pixel_bound pixels.
std::optional<CharRaster> tight_raster(const GfChar& ch, std::string& why);

}  // namespace sv::font
