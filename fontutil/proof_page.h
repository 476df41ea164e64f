// The proof page: the one drawing library behind proofsheet's PNG and
// svwatch's window. A page shows one or more fonts: lines of text set in
// each font with its metrics (widths, kerns, ligatures), at the real size
// and enlarged, captioned with the font's name, and the grid of every glyph
// (captioned with its code and title, annotated points marked, reference
// point, baseline and escapement drawn, metrics written under it). It owns
// the layout and drawing of the page, the library's own bitmap face for
// the captions, and the writing of the page as a PNG image.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sv::font {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top down
};

using Rgb = std::array<uint8_t, 3>;

// The colours of the page.
namespace page_colour {
constexpr Rgb paper{255, 255, 255};
constexpr Rgb ink{0, 0, 0};             // black pixels and the captions
constexpr Rgb grid{215, 215, 215};      // the grid between enlarged pixels
constexpr Rgb frame{150, 150, 150};     // the frames of the cells
constexpr Rgb reference{220, 30, 30};   // the lines through the reference point
constexpr Rgb escapement{30, 90, 230};  // the escapement
constexpr Rgb label{0, 140, 60};        // annotated points and their labels
constexpr Rgb missing{230, 120, 0};     // the box of a character the font lacks, warnings
constexpr Rgb note{90, 90, 90};         // metrics under a glyph
}  // namespace page_colour

constexpr int max_page_enlargement = 64;
constexpr int max_page_columns = 256;

struct PageRequest {
  std::vector<std::string> fonts;  // GF, PK or PXL files; each one's TFM is found beside it
  std::vector<std::string> tfms;   // optional: TFM paths, index by index, overriding the lookup
  std::vector<std::string>
      texts;            // lines of text to set in every font (kerns and ligatures applied)
  int enlargement = 0;  // 0: chosen from design size and resolution
  int columns = 8;
  int focus = -1;          // >= 0: the page shows just this glyph code, large
  bool glyph_grid = true;  // the grid of every glyph (false: the text lines only)
  bool metrics = true;     // the metrics written under each glyph of the grid
};

// A line of text as drawn: the sheet pixel of the reference point of its
// start, and each face of it a font pixel drawn scale x scale.
struct PageLine {
  int font = 0, text = 0, scale = 1;
  int left = 0, baseline = 0;
};
// A glyph of the grid as drawn: the sheet pixel at the reference point of
// the enlarged glyph (the top left corner of the pixel just above and right
// of it) and the code.
struct PageCell {
  int font = 0, code = 0;
  int origin_x = 0, origin_y = 0;
  int left = 0, top = 0, width = 0, height = 0;  // the cell
};

// What a page shows besides its pixels, for the program to report.
struct PageReport {
  int enlargement = 1;
  int columns = 1;
  int glyphs = 0;                    // glyphs in the grid, all fonts together
  std::vector<std::string> notes;    // per font: what was read, characters left out, TFM faults
  std::vector<std::string> missing;  // per font and line: characters the font lacks
  std::vector<PageLine> lines;
  std::vector<PageCell> cells;
};

// Lays out and draws the page; false and a message when a font cannot be read.
bool render_proof_page(const PageRequest& request, RgbImage* page, std::string* error);
bool render_proof_page(const PageRequest& request, RgbImage* page, std::string* error,
                       PageReport* report);

// Text in the library's own bitmap face (printable ASCII; anything else is
// drawn as a small box), top-left at (x, y), each face pixel drawn as scale
// x scale; returns the width drawn.
int draw_text(RgbImage& image, int x, int y, std::string_view text, int scale,
              std::array<uint8_t, 3> colour);
int text_width(std::string_view text, int scale);
// The height of a line of the face (with its descenders and a gap below).
int text_height(int scale);

// Paints the rectangle, clipped to the image.
void fill_rect(RgbImage& image, int64_t x, int64_t y, int64_t w, int64_t h, Rgb colour);

// Writes the image as a PNG file, whole or not at all.
bool write_png(const RgbImage& image, const std::string& path, std::string* error);
// The image as PNG bytes; empty when the encoder fails.
std::string encode_png(const RgbImage& image);

}  // namespace sv::font
