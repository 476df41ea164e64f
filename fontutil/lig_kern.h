// The typesetter of the text proofs: a line of text set in a font as a
// typesetting program sets it from the font's metrics. Each word (the text
// between blanks) runs through the ligature and kern program, from the
// left boundary's program before its first character to the right boundary
// character after its last, with every kind of ligature (the pair replaced,
// either or both kept, the new character passed over or not); blanks become
// the font's word space. It owns the setting only: what a line is made of
// and where each piece stands.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "fontutil/tfm_reader.h"

namespace sv::font {

struct SetPiece {
  enum Kind { Glyph, Kern, Space } kind = Glyph;
  int code = 0;        // for a glyph
  int32_t amount = 0;  // its advance: fractions of the design size, 20 bits
  int64_t x = 0;       // where it starts on the line, the same units (64 bits: long lines)
};

struct SetLine {
  std::vector<SetPiece> pieces;
  int64_t width = 0;
  std::vector<int> missing;  // codes the text asked for that the font lacks, each once
  bool looped = false;       // the ligature program went round without end and was cut
};

// Sets the text (bytes as character codes) in the font. A code the font's
// metrics lack is set as a glyph of width
// `missing_width` and listed.
SetLine set_line(const TfmFont& font, std::string_view text, int32_t missing_width);

}  // namespace sv::font
