// The proof sheet: every character of a font in a grid of equal cells, each
// labelled with its code, drawn at its real pixel size and enlarged so that
// single pixels can be seen (with a grid between them from four times on),
// its reference point marked by the two red lines through it (the baseline
// and the vertical) and its escapement by a blue vertical line; the sheet
// as a palette image and its PNG encoding. It owns the layout and the
// drawing; the font comes from proof_font.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fontutil/byte_io.h"
#include "fontutil/proof_font.h"

namespace sv::font {

// The colours of the sheet, as palette indices.
enum SheetColour : uint8_t { Paper, Ink, Grid, Frame, Reference, Escapement, sheet_colours };
// Their red, green and blue.
constexpr std::array<std::array<uint8_t, 3>, sheet_colours> sheet_palette = {{
    {255, 255, 255},  // paper
    {0, 0, 0},        // ink: black pixels and the labels
    {215, 215, 215},  // the grid between enlarged pixels
    {150, 150, 150},  // the frames of the cells
    {220, 30, 30},    // the lines through the reference point
    {30, 90, 230},    // the escapement
}};

constexpr int max_enlargement = 64;
constexpr int max_columns = 256;
constexpr int64_t sheet_pixel_bound = int64_t{1} << 26;  // 64 million pixels
constexpr int sheet_padding = 4;
constexpr int label_scale = 2;  // the digits of the labels: 3 by 5, drawn twice as large

struct SheetOptions {
  int enlargement = 0;  // 0: chosen from the size of the characters
  int columns = 8;
};

// Where everything goes. Lattice coordinates are font pixels relative to
// the reference point, x to the right and y downwards; the box of every
// character and its escapement lies within x0..x1, y0..y1.
struct SheetLayout {
  int64_t x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  int enlargement = 1;
  bool grid = false;
  int columns = 1, rows = 1;
  int64_t cell_width = 0, cell_height = 0;  // a cell with its left and top frame lines
  int64_t width = 0, height = 0;            // the sheet
  // Within a cell, from its top left corner: the label, the character at its
  // real size and the enlarged one (the top left lattice point of each box).
  int64_t label_x = 0, label_y = 0, real_x = 0, real_y = 0, big_x = 0, big_y = 0;

  int64_t cell_left(size_t k) const { return static_cast<int64_t>(k % columns) * cell_width; }
  int64_t cell_top(size_t k) const { return static_cast<int64_t>(k / columns) * cell_height; }
  // The sheet position of lattice point (x, y) in the enlarged box of cell k.
  int64_t big_left(size_t k, int64_t x) const {
    return cell_left(k) + big_x + (x - x0) * enlargement;
  }
  int64_t big_top(size_t k, int64_t y) const {
    return cell_top(k) + big_y + (y - y0) * enlargement;
  }
};

// The escapement in whole pixels, rounded; nothing when it lies too far
// out to be drawn.
std::optional<int64_t> escapement_column(const ProofGlyph& g);

// The layout of a sheet for the font; nothing, with the reason, when the
// font has no characters or the sheet would pass sheet_pixel_bound.
std::optional<SheetLayout> layout_sheet(const ProofFont& font, const SheetOptions& options,
                                        std::string& why);

struct Sheet {
  int64_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // palette indices, rows top first
  uint8_t at(int64_t x, int64_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

Sheet draw_sheet(const ProofFont& font, const SheetLayout& layout);

// The sheet as a PNG image with an 8-bit palette; empty when the encoder
// fails.
std::string encode_png(const Sheet& sheet);

// The whole proof-sheet program's work on a font file: read it, lay out,
// draw and encode the sheet, and say what was done.
void make_proof_sheet(ByteSource& font, ByteSink& png, ByteSink& say, const SheetOptions& options);

}  // namespace sv::font
