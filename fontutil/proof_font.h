// The fonts a proof sheet shows, read from any of the three raster formats
// of the toolchain: GF (through the GF reader), PK (its preamble, the three
// forms of character packets with run-encoded or bitmap rasters, specials,
// the postamble) and PXL (its directory and rasters). The format is told by
// the file's first bytes. Each reader checks what it reads; a character it
// cannot take is left out with a note, a file it cannot take is refused
// with a message. It owns the font as the sheet needs it: every character's
// raster, code, escapement and width, in code order, with the titles and
// labelled points that proof mode writes into a GF file before each
// character, and the font's design size and resolution.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fontutil/char_raster.h"

namespace sv::font {

// A point that the font program labelled: the special "label NAME" and
// two numeric specials after it, x and y in pixels (16 fraction bits) from
// the reference point, y upwards.
struct ProofMark {
  std::string label;
  int32_t x = 0, y = 0;
};

struct ProofGlyph {
  int32_t code = 0;
  CharRaster raster;
  bool has_escapement = false;
  int32_t dx = 0;         // horizontal escapement in pixels, 16 fraction bits
  int32_t tfm_width = 0;  // fraction of the design size, 20 fraction bits
  std::string title;      // the last title special before the character
  std::vector<ProofMark> marks;
};

// The title special's prefix and the label special's.
inline constexpr std::string_view title_prefix = "title ";
inline constexpr std::string_view label_prefix = "label ";

struct ProofFont {
  std::string format;              // "GF", "PK" or "PXL"
  int32_t design_size = 0;         // points, 20 fraction bits; 0 when unknown
  int32_t hppp = 0;                // pixels per point, 16 fraction bits; 0 when unknown
  std::vector<ProofGlyph> glyphs;  // in code order
  std::vector<std::string> notes;  // characters left out, and why
};

// Reads the font; nothing, with the reason in `error`, when the file is not
// a font of the three formats or is damaged beyond reading.
std::optional<ProofFont> read_proof_font(std::string_view file, std::string& error);

}  // namespace sv::font
