// The metrics of a font as a designer checks them: for each glyph its code,
// name, advance width, height, depth and italic correction from the TFM
// file, its sidebearings (the ink box of its raster against the advance),
// and the kerns and ligatures its program starts, each flagged when it
// names a code that has no glyph. It owns the font as the proof page sets
// it (raster and metrics together, the metrics made up from the raster
// when there is no TFM file), those figures, and the table that
// `proofsheet -m` prints, aligned or as CSV.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fontutil/proof_font.h"
#include "fontutil/tfm_reader.h"

namespace sv::font {

// A font of the page: its raster and its metrics.
struct SetFont {
  std::string name;  // the file it came from
  ProofFont raster;
  TfmFont tfm;
  bool has_tfm = false;
  std::string tfm_name;

  const ProofGlyph* glyph(int code) const;
  double design_points() const;     // the design size in points
  double pixels_per_point() const;  // 0 when the font does not say
  // A length in fractions of the design size (20 bits) in pixels.
  double pixels(int64_t fix) const {
    return fix / 1048576.0 * design_points() * pixels_per_point();
  }
  double points(int64_t fix) const { return fix / 1048576.0 * design_points(); }
};

// Reads the font file and its TFM (tfm_path, or the file beside it of the
// same name with the extension .tfm); false with the reason when the font
// cannot be read. A TFM that is absent or unusable leaves a note and the
// widths of the glyph file.
bool load_set_font(const std::string& path, const std::string& tfm_path, SetFont& font,
                   std::string& error);
// Where the TFM of a font file is looked for: the same name with .tfm.
std::string tfm_beside(const std::string& font_path);
// Reads a whole file, its name taken as the host spells it or in DOS form;
// false when it cannot be read.
bool read_file(const std::string& path, std::string& bytes);

// What the program of one glyph does with the glyph after it.
struct PairStep {
  int next = 0;                // the code after, or -1 for the end of a word
  bool kern = false;           // a kern, else a ligature
  double points = 0;           // the kern
  int ligature = 0;            // the ligature's code
  int op = 0;                  // the ligature's kind, 0 to 11
  bool names_missing = false;  // next or the ligature has no glyph
};

struct GlyphMetrics {
  int code = 0;
  std::string name;
  bool in_tfm = false, in_raster = false;
  double width = 0, height = 0, depth = 0, italic = 0;  // points
  double width_px = 0;
  bool has_ink = false;
  int ink_left = 0, ink_right = 0;       // pixel columns of the ink, from the reference point
  double left_side = 0, right_side = 0;  // pixels
  std::vector<PairStep> pairs;
};

// The steps of a program starting at `start`, in order.
std::vector<PairStep> program_steps(const SetFont& font, int start);
GlyphMetrics glyph_metrics(const SetFont& font, int code);
// Every code that has a glyph or metrics, in order.
std::vector<int> font_codes(const SetFont& font);

// The ligature operator's spelling in the table: which of the pair it
// keeps and whether it passes over the new glyph.
std::string ligature_form(int op);
// How a code is shown: its character when printable, else its number.
std::string code_text(int code);
// A pair step in a few characters: "V -0.600" or "i =: 12".
std::string pair_text(const PairStep& s);

// The table: a line on the font, a heading and one line per glyph,
// aligned; with csv, a heading and one CSV record per glyph. A last
// section lists the kerns and ligatures naming codes with no glyph.
std::string metrics_table(const SetFont& font, bool csv);

}  // namespace sv::font
