// The outline font: when the internal writeoutlines is positive, every
// delivered glyph also goes, with the outlines its image recorded
// (interp/geometry/outlines.h), into a font source of the third version of
// the unified object format, <job>.ufo/, written at the end of the run: its
// metadata, the font info (units per em, ascender, descender, x-height, cap
// height from the font's parameters and glyphs), one glyph file per glyph
// with its advance width, Unicode value and production name from its code,
// the kerning pairs and the ligatures (as a feature file) of the ligkern
// program. A glyph whose image is raster only is named in the transcript
// and left out.
//
// Font units are pixels: at the resolution of plain's outline mode an em is
// a thousand of them. Contours are written as recorded, so that the nonzero
// rule gives the image's black (outside contours counter-clockwise), a
// negative weight reversed; overlaps are left to the font compiler.
//
// Owns the glyphs offered for the outline font (their records, metrics and
// whether each was left out), the writing of the folder, which appears
// whole or not at all (written under a temporary name and renamed into
// place), and the closing message.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "interp/geometry/outlines.h"
#include "interp/types.h"

namespace sv {

class Interpreter;

class UfoWriter {
 public:
  explicit UfoWriter(Interpreter& in) : in_(in) {}
  UfoWriter(const UfoWriter&) = delete;
  UfoWriter& operator=(const UfoWriter&) = delete;

  // Start-up's initial values: no glyph offered.
  void init_ufo_writer();

  // The delivery of picture as glyph ch (its metrics already stored): kept
  // for the outline font when writeoutlines is positive, or reported when
  // its image is raster only.
  void ship_glyph(int ch, WordPtr picture);

  // At the end of the run, when any glyph was offered: the folder written
  // and the closing message. Reads the ligkern program, so it comes before
  // the metric file is written.
  void finish_outline_font();

  struct Glyph {
    bool present = false;
    std::vector<OutlineRecord> records;       // in pixels, the glyph's origin at (0, 0)
    Scaled width = 0, height = 0, depth = 0;  // points
  };
  std::array<Glyph, 256> glyphs;
  bool offered = false;  // whether any glyph was delivered for the outline font

  // The parts of the folder, as texts (for the writing and for tests).
  std::string metainfo_text() const;
  std::string fontinfo_text();
  std::string glyph_text(int ch);
  std::string contents_text() const;
  std::string lib_text() const;
  std::string kerning_text();
  std::string features_text();

  // The name of the glyph of code ch: its production name.
  static std::string glyph_name(int ch);
  // The name of its file in the glyphs folder.
  static std::string glyph_file_name(const std::string& name);
  // s as a decimal, as few digits as give s back.
  static std::string decimal(Scaled s);

 private:
  Interpreter& in_;

  Scaled pixels_of(Scaled points) const;
  int32_t units_per_em() const;
  std::string family_name();
  struct Pair {
    int left, right;
    Scaled kern;   // points, when not a ligature
    int ligature;  // the glyph replacing the pair, or -1 for a kern
    int op;        // the ligature operation
  };
  std::vector<Pair> program_pairs();
  bool write_folder(const std::string& path);
};

}  // namespace sv
