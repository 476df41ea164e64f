// The proof sheet: the fonts it reads in the three formats (the PK reader
// against bitpak's output), the sheet decoded from its PNG and checked pixel
// by pixel against the font, and proofsheet as a built program.
#include <gtest/gtest.h>

#include <filesystem>

#include "fontutil/pk_writer.h"
#include "fontutil/proof_font.h"
#include "fontutil/proof_sheet.h"
#include "tests/fontutil/font_samples.h"
#include "tests/fontutil/gf_samples.h"
#include "tests/fontutil/png_image.h"
#include "tests/fontutil/programs.h"
#include "tests/support/process.h"

namespace sv::font::test {
namespace {

// Builds small fonts from drawn glyphs, reads them back with read_proof_font and checks what is
// drawn from them. Pixels are compared as sets of positions relative to the reference point, so
// rasters cropped differently can still agree. The sheet tests draw into memory, decode the PNG
// and ask layout_sheet, given the same font and options, where each pixel must lie; other options
// would move every position. The last test does the same through the built program, with its files
// in a temporary directory.
std::array<uint8_t, 3> colour(SheetColour c) { return sheet_palette[c]; }

// Subtracting the offsets moves the origin from the raster's corner to the reference point. With
// offsets -1 and 7, the pixel in column 0 of row 0 becomes (1, -7); y grows downwards.
std::set<std::pair<int, int>> ink_of(const CharRaster& r) {
  std::set<std::pair<int, int>> ink;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      if (r.black(x, y)) ink.insert({x - r.x_offset, y - r.y_offset});
  return ink;
}

// Turns a failed read into an exception that carries the reader's message, which ends the calling
// test at once. Tests that expect a failure call read_proof_font themselves.
ProofFont read_font(const std::string& file) {
  std::string error;
  std::optional<ProofFont> font = read_proof_font(file, error);
  if (!font) throw std::runtime_error(error);
  return *font;
}

TEST(ProofFont, TheThreeFormatsGiveTheSameCharacters) {
  std::vector<Glyph> glyphs = sample_font();
  std::string pxl = build_pxl(glyphs);
  // The PK font is converted from the PXL bytes rather than built from the drawings, which is why
  // its raster words can be required to match exactly below.
  std::string pk = convert(convert_pxl_to_pk, pxl).out;
  std::string gf = build_gf(glyphs);
  ProofFont from_pxl = read_font(pxl), from_pk = read_font(pk), from_gf = read_font(gf);
  EXPECT_EQ(from_pxl.format, "PXL");
  EXPECT_EQ(from_pk.format, "PK");
  EXPECT_EQ(from_gf.format, "GF");
  // The loop indexes all three lists with the same i, so a wrong count has to end the test here.
  ASSERT_EQ(from_pxl.glyphs.size(), 128u);
  ASSERT_EQ(from_pk.glyphs.size(), 128u);
  ASSERT_EQ(from_gf.glyphs.size(), 128u);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const ProofGlyph &a = from_pxl.glyphs[i], &b = from_pk.glyphs[i], &c = from_gf.glyphs[i];
    SCOPED_TRACE("code " + std::to_string(a.code));
    // The drawings are looked up by code because their order in the list need not be the order in
    // which the reader returns characters.
    const Glyph& g = *std::find_if(glyphs.begin(), glyphs.end(),
                                   [&](const Glyph& s) { return s.code == a.code; });
    EXPECT_EQ(ink_of(a.raster), g.ink());
    // The PK file holds the PXL rasters exactly, with bitpak's escapements.
    EXPECT_EQ(b.code, a.code);
    EXPECT_EQ(b.raster.words, a.raster.words);
    EXPECT_EQ(b.raster.width, a.raster.width);
    EXPECT_EQ(b.raster.x_offset, a.raster.x_offset);
    EXPECT_EQ(b.raster.y_offset, a.raster.y_offset);
    EXPECT_EQ(b.dx, a.dx);
    EXPECT_EQ(c.code, a.code);
    // The GF raster is compared by its ink alone, not by words and offsets, so a different
    // bounding box around the same pixels is accepted.
    EXPECT_EQ(ink_of(c.raster), g.ink());
    EXPECT_EQ(c.dx, sample_dx(g));
  }
}

TEST(ProofFont, DamagedFilesAndCharacters) {
  std::string pxl = build_pxl({drawn(1, 0, 0, 0, {"*"}), drawn(2, 0, 0, 0, {"**"})});
  std::string pk = convert(convert_pxl_to_pk, pxl).out;
  std::string error;
  struct Case {
    const char* name;
    std::string file;
    // Only a part of the message: the loop searches for it inside the reported error, so the
    // wording around it may change.
    const char* error;
  } cases[] = {
      {"nothing", "", "This is not a font in GF, PK or PXL form."},
      {"text", "Font file info :\n", "This is not a font in GF, PK or PXL form."},
      {"a PK file cut short", pk.substr(0, pk.size() - 8), "The file ends early"},
      {"a PK file without its postamble", pk.substr(0, 40), "The"},
      {"a PXL file cut short", pxl.substr(0, pxl.size() - 4), "This is not a PXL file"},
      {"a GF file cut short", build_gf({drawn(1, 0, 0, 0, {"*"})}).substr(0, 30),
       "cut short or damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(read_proof_font(c.file, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // A PXL character whose raster lies outside the file is left out.
  std::string far = pxl;
  // Counted from the end of the file: 20 bytes of trailer, then 512 directory words, with 16 bytes
  // for each of the 128 codes. For this font of 2080 bytes, the entry of character 2 starts at
  // 2080 - 20 - 2048 + 32 = 44.
  size_t entry = far.size() - 20 - 512 * 4 + 16 * 2;
  // Byte 8 of an entry is the high byte of its raster pointer. Setting it to 0x7f points more than
  // two thousand million words into a file of 2080 bytes, while the other character stays
  // readable.
  far[entry + 8] = '\x7f';
  ProofFont font = read_font(far);
  ASSERT_EQ(font.glyphs.size(), 1u);
  ASSERT_EQ(font.notes.size(), 1u);
  EXPECT_EQ(font.notes[0], "Character 2 left out: its raster lies outside the file.");
}

TEST(ProofSheet, EveryPixelOfTheSheetMatchesTheFont) {
  std::vector<Glyph> glyphs = {
      drawn(
          65, -1, 7, px(9),
          {"..***..", ".*...*.", "*.....*", "*.....*", "*******", "*.....*", "*.....*", "*.....*"}),
      drawn(103, 0, 4, px(6), {".****", "*...*", "*...*", ".****", "....*", "....*", "****."}),
      drawn(46, -1, 1, px(3), {"**", "**"}),
      drawn(45, 2, -2, px(5), {"***"}),  // reference point right of and above its pixels
      drawn(127, 0, 0, 0, {"*"})};
  std::string pxl = build_pxl(glyphs);
  // The grid is drawn from an enlargement of 4 upwards, so 8 tests a sheet with it and 3 a sheet
  // without it.
  for (int enlargement : {8, 3}) {
    SCOPED_TRACE("enlarged " + std::to_string(enlargement));
    SheetOptions options{enlargement, 2};
    MemorySource in(pxl);
    MemorySink png, say;
    make_proof_sheet(in, png, say, options);
    // The count follows from the PXL layout: 4 bytes of id, 19 raster rows of one word each (76),
    // 2048 of directory and 20 of trailer make 2148.
    EXPECT_NE(say.text.find("2148 bytes read: a PXL font of 5 characters.\n"), std::string::npos)
        << say.text;
    Image image = decode_png(png.text);
    ProofFont font = read_font(pxl);
    std::string why;
    SheetLayout l = *layout_sheet(font, options, why);
    EXPECT_EQ(image.width, l.width);
    EXPECT_EQ(image.height, l.height);
    EXPECT_EQ(l.columns, 2);
    // Five characters in two columns need three rows, the last one half filled.
    EXPECT_EQ(l.rows, 3);
    EXPECT_EQ(l.grid, enlargement >= 4);
    for (size_t k = 0; k < font.glyphs.size(); ++k) {
      const ProofGlyph& pg = font.glyphs[k];
      const Glyph& g = *std::find_if(glyphs.begin(), glyphs.end(),
                                     [&](const Glyph& s) { return s.code == pg.code; });
      SCOPED_TRACE("code " + std::to_string(g.code));
      // Lattice square (x, y) holds the pixel of the glyph at column
      // x + x_offset, row y + y_offset + 1.
      for (int64_t y = l.y0; y < l.y1; ++y)
        for (int64_t x = l.x0; x < l.x1; ++x) {
          // For the letter with offsets -1 and 7, lattice square (1, -8) gives column 0, row 0.
          // The lattice bounds are shared by all cells, so a small glyph is also asked about
          // squares outside its raster, which must be paper.
          bool black =
              g.black(static_cast<int>(x + g.x_offset), static_cast<int>(y + g.y_offset + 1));
          // Half the enlargement, 4 or 1 pixels here, moves the sample from the square's corner to
          // its middle, away from the lattice lines on its edges.
          int64_t cx = l.big_left(k, x) + enlargement / 2, cy = l.big_top(k, y) + enlargement / 2;
          EXPECT_EQ(image.at(cx, cy), colour(black ? Ink : Paper)) << x << "," << y;
          // The same glyph is also drawn at real size, one sheet pixel to a font pixel, so here x
          // and y count from the lattice's corner without being enlarged.
          int64_t rx = l.cell_left(k) + l.real_x + (x - l.x0),
                  ry = l.cell_top(k) + l.real_y + (y - l.y0);
          EXPECT_EQ(image.at(rx, ry), colour(black ? Ink : Paper)) << x << "," << y;
        }
      // On the lattice lines between the pixels (with the grid; without it
      // the pixels cover them): the baseline, the vertical through the
      // reference point and the escapement (drawn over the vertical when
      // it is 0).
      int64_t dx = *escapement_column(pg);
      if (l.grid) {
        for (int64_t x = l.x0; x < l.x1; ++x) {
          // The verticals through the reference point and the escapement cross the baseline at
          // these columns, so its own colour is not tested there.
          if (x != 0 && x != dx) {
            EXPECT_EQ(image.at(l.big_left(k, x) + 1, l.big_top(k, 0)), colour(Reference)) << x;
          }
        }
        EXPECT_EQ(image.at(l.big_left(k, 0), l.big_top(k, l.y0) + 1),
                  colour(dx == 0 ? Escapement : Reference));
        EXPECT_EQ(image.at(l.big_left(k, dx), l.big_top(k, l.y0) + 1), colour(Escapement));
        // An ordinary grid line is sampled at the first column inside the lattice, unless one of
        // the two special verticals covers it.
        if (l.x0 + 1 != 0 && l.x0 + 1 != dx) {
          EXPECT_EQ(image.at(l.big_left(k, l.x0 + 1), l.big_top(k, l.y0) + 1), colour(Grid));
        }
      }
      // The label's digits are ink, inside the frame of the cell.
      int label_ink = 0;
      // Counts ink pixels in a box of 22 by 10 at the label's place. This shows that something is
      // written there, but does not check which digits.
      for (int64_t y = 0; y < 10; ++y)
        for (int64_t x = 0; x < 22; ++x)
          label_ink += image.at(l.cell_left(k) + l.label_x + x, l.cell_top(k) + l.label_y + y) ==
                       colour(Ink);
      EXPECT_GT(label_ink, 20);
      EXPECT_EQ(image.at(l.cell_left(k), l.cell_top(k) + 3), colour(Frame));
    }
  }
}

TEST(ProofSheet, TooLargeASheetIsRefused) {
  // One row of 20000 pixels would be 1280000 wide at 64 times and is refused, while the 40000 it
  // takes at twice the size are accepted.
  ProofFont font = read_font(build_pxl({drawn(1, 0, 0, 0, {std::string(20000, '*')})}));
  std::string why;
  EXPECT_FALSE(layout_sheet(font, SheetOptions{64, 1}, why));
  EXPECT_NE(why.find("the sheet would be"), std::string::npos);
  EXPECT_TRUE(layout_sheet(font, SheetOptions{2, 1}, why));
  // A PXL file without characters is still a valid font to the reader; it is the layout that turns
  // it down.
  ProofFont empty = read_font(build_pxl({}));
  EXPECT_FALSE(layout_sheet(empty, SheetOptions{}, why));
  EXPECT_EQ(why, "the font has no characters to show");
}

TEST(ProofSheet, ProgramFrontEnd) {
  sv::test::TempDir dir;
  std::vector<Glyph> glyphs = {drawn(65, 0, 2, px(4), {".*.", "*.*", "***"}),
                               drawn(66, 0, 1, px(3), {"**", "**"})};
  dir.write("font.gf", build_gf(glyphs));
  dir.write("font.pxl", build_pxl(glyphs));
  dir.write("junk.gf", "nothing like a font");
  auto run = [&](std::vector<std::string> args, const std::string& input = "") {
    return run_in(dir, "proofsheet", std::move(args), input);
  };
  // Covers both option signs, the dash and the slash. The name has no extension and both font.gf
  // and font.pxl exist, so the GF message below shows which is preferred.
  sv::test::ProcessResult r = run({"-e:5", "/c:1", "font"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("This is Proofsheet, Version 1 [1f]\n"), std::string::npos);
  EXPECT_NE(r.out.find("a GF font of 2 characters"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 columns, enlarged 5 times"), std::string::npos) << r.out;
  Image sheet = decode_png(dir.read("font.png"));
  std::string why;
  // The options must repeat those of the command line, or the sizes would not agree.
  SheetLayout l = *layout_sheet(read_font(dir.read("font.gf")), SheetOptions{5, 1}, why);
  EXPECT_EQ(sheet.width, l.width);
  EXPECT_EQ(sheet.height, l.height);
  // The PXL font gives the same picture but for its escapements, which
  // come from the TFM widths.
  EXPECT_EQ(run({"font.pxl", "other"}).exit_code, 0);
  EXPECT_NO_THROW(decode_png(dir.read("other.png")));
  sv::test::ProcessResult junk = run({"junk"});
  // A file that is no font is reported in the output but is not a failing exit code, unlike the
  // bad options below, which exit with 1.
  EXPECT_EQ(junk.exit_code, 0);
  EXPECT_NE(junk.out.find("No proof sheet written."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.file("junk.png")));
  // Without arguments the program asks for its file names. The first line of input answers with
  // the font, and the empty second line takes the default shown in brackets.
  sv::test::ProcessResult asked = run({}, "font.pxl\n\n");
  EXPECT_NE(asked.out.find("Input file = Output file [font.png] = "), std::string::npos);
  // 0 and 65 are refused as out of range, x and 3.5 because they are not whole numbers.
  for (const char* bad : {"-e:0", "-e:65", "-c:x", "-e:3.5"}) {
    sv::test::ProcessResult b = run({bad, "font"});
    EXPECT_EQ(b.exit_code, 1) << bad;
    EXPECT_NE(b.out.find("is not a valid option value"), std::string::npos) << b.out;
  }
  sv::test::ProcessResult help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: proofsheet [-e:N] [-c:N] [input[.gf] [output[.png]]]"),
            std::string::npos)
      << help.out;
}

}  // namespace
}  // namespace sv::font::test
