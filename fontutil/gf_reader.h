// The reader of GF (generic font) files, the bitmap fonts that sv ships its
// characters into: the preamble, every command between it and the postamble
// (begin-of-character in both forms, every paint, skip and new-row form,
// specials, numeric specials, no-ops, end-of-character), and the postamble
// with its character locators, all checked as they are read. It owns the
// decoded font: for each code residue the last character shipped, painted
// into the raster of its box as its commands come (or kept as black runs
// when that box is too large to hold), and the locators; and the cutting of
// a character to the box of its black pixels. What to make of the font
// belongs to gfrast and proofsheet.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fontutil/char_raster.h"
#include "fontutil/pxl.h"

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
  // The offset of its begin-of-character, and where the stretch before it
  // starts: after the previous character or the preamble (pointers may aim
  // at any byte from lead_in to boc_at, specials coming first).
  int64_t boc_at = 0;
  int64_t lead_in = 0;
  // The box of its black pixels, when it has any: columns ink_first ..
  // ink_end - 1, rows ink_top down to ink_bottom.
  bool inked = false;
  int64_t ink_first = 0, ink_end = 0, ink_top = 0, ink_bottom = 0;
  // Its pixels: the raster of its whole box (rows top first, each starting
  // on a new word, the first column in the high bit, each word in the order
  // of a PXL file's bytes: in_file_order), or, where the box was too large
  // to hold, its black runs, top row first, each row left to right.
  bool as_runs = false;
  std::vector<uint32_t> box_words;
  std::vector<GfRun> runs;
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

// The box of a character's black pixels as a PXL entry gives it: its width
// and height, and its reference point x_offset columns right of its left
// column and y_offset rows below its top (all 0 when it has none).
struct TightBox {
  int32_t width = 0, height = 0, x_offset = 0, y_offset = 0;
  int64_t words() const { return int64_t{row_words(width)} * height; }
};

// The box of the character's black pixels. Nothing, with the reason in
// `why`, when it does not fit the 16-bit fields of a PXL entry or holds more
// than raster_pixel_bound pixels.
std::optional<TightBox> tight_box(const GfChar& ch, std::string& why);

// The character cut to its tight box (as tight_box gives it), in the PXL
// layout: as a raster, or put at `to` as the words of a PXL file, each most
// significant byte first (box.words() of them; the end is returned).
CharRaster tight_raster(const GfChar& ch, const TightBox& box);
uint32_t* put_tight_raster(const GfChar& ch, const TightBox& box, uint32_t* to);

// The two steps at once: nothing, with the reason in `why`, where tight_box
// refuses the character.
std::optional<CharRaster> tight_raster(const GfChar& ch, std::string& why);

}  // namespace sv::font
