// The fonts a proof sheet shows, read from any of the three raster formats
// of the toolchain: GF (through the GF reader), PK (its preamble, the three
// forms of character packets with run-encoded or bitmap rasters, specials,
// the postamble) and PXL (its directory and rasters). The format is told by
// the file's first bytes. Each reader checks what it reads; a character it
// cannot take is left out with a note, a file it cannot take is refused
// with a message. It owns the font as the sheet needs it: every character's
// raster, code and escapement, in code order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fontutil/char_raster.h"

namespace sv::font {

struct ProofGlyph {
  int32_t code = 0;
  CharRaster raster;
  bool has_escapement = false;
  int32_t dx = 0;  // horizontal escapement in pixels, 16 fraction bits
};

struct ProofFont {
  std::string format;              // "GF", "PK" or "PXL"
  std::vector<ProofGlyph> glyphs;  // in code order
  std::vector<std::string> notes;  // characters left out, and why
};

// Reads the font; nothing, with the reason in `error`, when the file is not
// a font of the three formats or is damaged beyond reading.
std::optional<ProofFont> read_proof_font(std::string_view file, std::string& error);

}  // namespace sv::font
