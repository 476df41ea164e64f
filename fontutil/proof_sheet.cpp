// Laying out and drawing the proof sheet (cells, labels, enlarged pixels,
// reference and escapement lines) and its PNG encoding.
#include "fontutil/proof_sheet.h"

#include <png.h>

#include <algorithm>
#include <cmath>

#include "fontutil/pxl.h"

namespace sv::font {
namespace {

// Turns a font file into a PNG proof sheet: read, lay out, paint, encode. make_proof_sheet drives
// these steps and stops at the first that fails, before anything goes to the PNG sink.
// layout_sheet measures the glyphs and fixes one cell size for the whole sheet; draw_sheet then
// paints palette indices through Painter at the positions the layout gives, so both must be handed
// the same font. Positions inside a character are lattice coordinates relative to its reference
// point, which SheetLayout turns into sheet pixels.
constexpr int digit_width = 3, digit_height = 5;

// The label font: the digits and a minus sign, 3 by 5, rows top first, the
// left pixel in the high bit of each row's three.
constexpr std::array<std::array<uint8_t, digit_height>, 11> digit_rows = {{
    {7, 5, 5, 5, 7},  // 0
    {2, 6, 2, 2, 7},  // 1
    {7, 1, 7, 4, 7},  // 2
    {7, 1, 3, 1, 7},  // 3
    {5, 5, 7, 1, 1},  // 4
    {7, 4, 7, 1, 7},  // 5
    {7, 4, 7, 5, 7},  // 6
    {7, 1, 1, 2, 2},  // 7
    {7, 5, 7, 5, 7},  // 8
    {7, 5, 7, 1, 7},  // 9
    {0, 0, 7, 0, 0},  // -
}};

// Each character advances 4 columns and the gap after the last is dropped: code 127 gives (3 * 4 -
// 1) * 2 = 22 pixels. A minus sign counts as a character.
int64_t label_width(int32_t code) {
  int64_t chars = static_cast<int64_t>(std::to_string(code).size());
  return (chars * (digit_width + 1) - 1) * label_scale;
}
constexpr int64_t label_height = digit_height * label_scale;

// Writes into the sheet it refers to, so the pixels must be allocated at full size before the
// first fill.
class Painter {
 public:
  explicit Painter(Sheet& sheet) : s_(sheet) {}
  void fill(int64_t x, int64_t y, int64_t w, int64_t h, uint8_t colour) {
    // The right end is taken before x is clipped; in the other order a rectangle starting left of
    // the sheet would keep its full width. With x = -3 and w = 5 only columns 0 and 1 are painted.
    int64_t x_end = std::min(x + w, s_.width), y_end = std::min(y + h, s_.height);
    x = std::max<int64_t>(x, 0);
    for (int64_t row = std::max<int64_t>(y, 0); row < y_end; ++row)
      if (x < x_end)
        std::fill(s_.pixels.begin() + row * s_.width + x,
                  s_.pixels.begin() + row * s_.width + x_end, colour);
  }
  void label(int64_t x, int64_t y, int32_t code) {
    for (char c : std::to_string(code)) {
      const std::array<uint8_t, digit_height>& rows = digit_rows[c == '-' ? 10 : c - '0'];
      for (int r = 0; r < digit_height; ++r)
        for (int b = 0; b < digit_width; ++b)
          if (rows[r] >> (digit_width - 1 - b) & 1)
            fill(x + b * label_scale, y + r * label_scale, label_scale, label_scale, Ink);
      x += (digit_width + 1) * label_scale;
    }
  }

 private:
  Sheet& s_;
};

// Calls f(x, y) for every black pixel of the raster, found a word at a time.
template <class F>
void each_black(const CharRaster& r, F f) {
  int32_t per_row = row_words(r.width);
  for (int32_t y = 0; y < r.height; ++y)
    for (int32_t k = 0; k < per_row; ++k)
      for (uint32_t w = r.words[static_cast<size_t>(y) * per_row + k]; w != 0;) {
        // The highest set bit is the leftmost pixel left in the word: bit 5 from the left in word
        // 1 is column 37. The loop condition keeps w nonzero here, as the count is undefined for
        // zero. Bits past the width are not masked, so row padding must be zero.
        int bit = __builtin_clz(w);
        f(32 * k + bit, y);
        w &= ~(0x80000000u >> bit);
      }
}

// Later fills cover earlier ones: grid, reference lines, escapement, then ink. An escapement of
// zero therefore hides the vertical reference line.
void draw_cell(Painter& paint, const SheetLayout& l, size_t k, const ProofGlyph& g) {
  int64_t left = l.cell_left(k), top = l.cell_top(k);
  int64_t box_w = (l.x1 - l.x0) * l.enlargement, box_h = (l.y1 - l.y0) * l.enlargement;
  paint.label(left + l.label_x, top + l.label_y, g.code);
  if (l.grid) {
    // Both ends are included, since n pixels have n + 1 lines around them; the extra 1 in each
    // length reaches the closing line.
    for (int64_t x = l.x0; x <= l.x1; ++x)
      paint.fill(l.big_left(k, x), l.big_top(k, l.y0), 1, box_h + 1, Grid);
    for (int64_t y = l.y0; y <= l.y1; ++y)
      paint.fill(l.big_left(k, l.x0), l.big_top(k, y), box_w + 1, 1, Grid);
  }
  // The lines through the reference point, and the escapement.
  paint.fill(l.big_left(k, l.x0), l.big_top(k, 0), box_w + 1, 1, Reference);
  paint.fill(l.big_left(k, 0), l.big_top(k, l.y0), 1, box_h + 1, Reference);
  if (std::optional<int64_t> dx = escapement_column(g))
    paint.fill(l.big_left(k, *dx), l.big_top(k, l.y0), 1, box_h + 1, Escapement);
  // A pixel at column x, row y of the raster covers the lattice square whose
  // top left corner is (x - x_offset, y - y_offset - 1): the reference point
  // is the bottom left corner of pixel (x_offset, y_offset).
  const CharRaster& r = g.raster;
  // With a grid, each square leaves its top row and left column free so that the lines stay
  // visible: at 5 times, ink covers 4 by 4. Without one, ink fills the square and covers the lines
  // it meets.
  int inset = l.grid ? 1 : 0;
  each_black(r, [&](int32_t x, int32_t y) {
    int64_t lx = int64_t{x} - r.x_offset, ly = int64_t{y} - r.y_offset - 1;
    paint.fill(l.big_left(k, lx) + inset, l.big_top(k, ly) + inset, l.enlargement - inset,
               l.enlargement - inset, Ink);
    // The same pixel at one to one, shifted so that lattice point (x0, y0) falls on (real_x,
    // real_y).
    paint.fill(left + l.real_x + (lx - l.x0), top + l.real_y + (ly - l.y0), 1, 1, Ink);
  });
}

}  // namespace

std::optional<int64_t> escapement_column(const ProofGlyph& g) {
  if (!g.has_escapement) return std::nullopt;
  // Halves round away from zero: 163840 is 2.5 and gives 3, -163840 gives -3. Layout and drawing
  // both ask this function, so an escapement rejected here neither widens the box nor gets a line.
  int64_t dx = static_cast<int64_t>(std::llround(g.dx / 65536.0));
  if (dx < -4096 || dx > 4096) return std::nullopt;
  return dx;
}

std::optional<SheetLayout> layout_sheet(const ProofFont& font, const SheetOptions& options,
                                        std::string& why) {
  if (font.glyphs.empty()) {
    why = "the font has no characters to show";
    return std::nullopt;
  }
  SheetLayout l;
  // Starting all four at zero keeps the reference point inside the box wherever the rasters lie.
  l.x0 = l.y0 = 0;
  l.x1 = l.y1 = 0;
  int64_t widest_label = 0;
  for (const ProofGlyph& g : font.glyphs) {
    const CharRaster& r = g.raster;
    if (r.width > 0 && r.height > 0) {
      // The far edges are exclusive: a raster 10 wide and 12 high with offsets 2 and 11 spans x
      // from -2 to 8 and y from -12 to 0.
      l.x0 = std::min<int64_t>(l.x0, -int64_t{r.x_offset});
      l.x1 = std::max<int64_t>(l.x1, int64_t{r.width} - r.x_offset);
      l.y0 = std::min<int64_t>(l.y0, -int64_t{r.y_offset} - 1);
      l.y1 = std::max<int64_t>(l.y1, int64_t{r.height} - r.y_offset - 1);
    }
    if (std::optional<int64_t> dx = escapement_column(g)) {
      l.x0 = std::min(l.x0, *dx);
      l.x1 = std::max(l.x1, *dx);
    }
    widest_label = std::max(widest_label, label_width(g.code));
  }
  // Blank characters without an escapement can leave a box of no extent, and the division by its
  // longer side below needs a nonzero value.
  if (l.x1 == l.x0) ++l.x1;
  if (l.y1 == l.y0) ++l.y1;
  int64_t box_w = l.x1 - l.x0, box_h = l.y1 - l.y0;
  // The automatic choice aims at 160 pixels for the longer side: a 20 by 30 box gives 160 / 30 =
  // 5. A side above 160 gives 0, which is raised to 1.
  l.enlargement = options.enlargement > 0
                      ? options.enlargement
                      : static_cast<int>(std::clamp<int64_t>(160 / std::max(box_w, box_h), 1, 16));
  l.grid = l.enlargement >= 4;
  // Three characters with 8 columns asked for get 3 columns, so no column stays empty. The row
  // count rounds up: 10 characters in 8 columns take 2 rows.
  l.columns = static_cast<int>(
      std::clamp<int64_t>(options.columns, 1, static_cast<int64_t>(font.glyphs.size())));
  l.rows = static_cast<int>((font.glyphs.size() + l.columns - 1) / l.columns);
  // Inside a cell: its frame line, padding, the label with the character at
  // its real size to the right, padding, the enlarged character, padding.
  int64_t p = sheet_padding;
  int64_t big_w = box_w * l.enlargement + 1, big_h = box_h * l.enlargement + 1;
  // The real-size box is set against the right end of this width, which holds at least label,
  // padding and box side by side, so the two cannot overlap.
  int64_t inner_w = std::max(big_w, widest_label + p + box_w);
  l.label_x = 1 + p;
  l.label_y = 1 + p;
  l.real_x = 1 + p + inner_w - box_w;
  l.real_y = 1 + p;
  l.big_x = 1 + p;
  l.big_y = 1 + p + std::max(label_height, box_h) + p;
  l.cell_width = 1 + p + inner_w + p;
  l.cell_height = l.big_y + big_h + p;
  // The extra pixel is the frame line closing the last column; the height has one for the last
  // row.
  l.width = l.columns * l.cell_width + 1;
  l.height = l.rows * l.cell_height + 1;
  // Dividing the bound gives the same answer as comparing the product with it, without forming a
  // product that could overflow.
  if (l.width > sheet_pixel_bound / l.height) {
    why = format_text(
        "the sheet would be %lld by %lld pixels, more than %lld in all: choose a "
        "smaller enlargement (-e) or fewer columns (-c)",
        static_cast<long long>(l.width), static_cast<long long>(l.height),
        static_cast<long long>(sheet_pixel_bound));
    return std::nullopt;
  }
  return l;
}

Sheet draw_sheet(const ProofFont& font, const SheetLayout& l) {
  Sheet sheet;
  sheet.width = l.width;
  sheet.height = l.height;
  sheet.pixels.assign(static_cast<size_t>(l.width * l.height), Paper);
  Painter paint(sheet);
  // Counting up to and including the last index puts the closing line at width - 1. Unused cells
  // in the last row are framed too.
  for (int c = 0; c <= l.columns; ++c) paint.fill(c * l.cell_width, 0, 1, l.height, Frame);
  for (int r = 0; r <= l.rows; ++r) paint.fill(0, r * l.cell_height, l.width, 1, Frame);
  for (size_t k = 0; k < font.glyphs.size(); ++k) draw_cell(paint, l, k, font.glyphs[k]);
  return sheet;
}

std::string encode_png(const Sheet& sheet) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(sheet.width);
  image.height = static_cast<png_uint_32>(sheet.height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = sheet_colours;
  std::array<uint8_t, 3 * sheet_colours> colormap;
  for (int i = 0; i < sheet_colours; ++i)
    std::copy(sheet_palette[i].begin(), sheet_palette[i].end(), colormap.begin() + 3 * i);
  png_alloc_size_t size = 0;
  const png_int_32 stride = static_cast<png_int_32>(sheet.width);
  // Without a buffer the call only reports the size needed. The second call takes size as the
  // capacity and sets it to the bytes written, hence the resize after it.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, sheet.pixels.data(), stride,
                                 colormap.data()))
    return {};
  std::string png(size, '\0');
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, sheet.pixels.data(), stride,
                                 colormap.data()))
    return {};
  png.resize(size);
  return png;
}

void make_proof_sheet(ByteSource& input, ByteSink& png, ByteSink& say,
                      const SheetOptions& options) {
  std::string file = read_all(input);
  std::string error;
  std::optional<ProofFont> font = read_proof_font(file, error);
  if (!font) {
    say.write(" " + error + "\n");
    say.write("No proof sheet written.\n");
    return;
  }
  say.write(format_text("%1ld bytes read: a %s font of %zu characters.\n",
                        static_cast<long>(file.size()), font->format.c_str(), font->glyphs.size()));
  // Said before the layout, so the notes appear even when the sheet is then refused.
  for (const std::string& note : font->notes) say.write(note + "\n");
  std::optional<SheetLayout> layout = layout_sheet(*font, options, error);
  if (!layout) {
    say.write("No proof sheet written: " + error + ".\n");
    return;
  }
  std::string image = encode_png(draw_sheet(*font, *layout));
  if (image.empty()) {
    say.write("No proof sheet written: the image could not be encoded.\n");
    return;
  }
  png.write(image);
  say.write(format_text("A sheet of %lld by %lld pixels: %d columns, enlarged %d times.\n",
                        static_cast<long long>(layout->width),
                        static_cast<long long>(layout->height), layout->columns,
                        layout->enlargement));
  say.write("All done.\n");
}

}  // namespace sv::font
