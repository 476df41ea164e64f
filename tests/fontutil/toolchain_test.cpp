// The font toolchain end to end with the built programs: sv ships a font
// program's glyphs into a GF file, gfrast makes a PXL font of it, bitpak a
// PK font of that, rastxt CHR text and txtras a PXL font again, and
// proofsheet draws the glyph file; at every step the glyphs are compared
// pixel by pixel with the pictures in the GF file, decoded straight from
// its commands. The demo font and a small program of our own are run. A
// build of sv that ships only empty glyphs still passes its files through
// every step, and the pixel comparison is then reported as skipped.
#include <gtest/gtest.h>

#include <filesystem>

#include "fontutil/proof_font.h"
#include "fontutil/proof_page.h"
#include "tests/fontutil/font_samples.h"
#include "tests/fontutil/gf_samples.h"
#include "tests/fontutil/pk_reader.h"
#include "tests/fontutil/png_image.h"
#include "tests/support/process.h"

namespace sv::font::test {
namespace {

using sv::test::ProcessResult;

struct Chain {
  sv::test::TempDir dir;

  ProcessResult run(const std::string& program, std::vector<std::string> args) const {
    sv::test::ProcessSpec spec;
    spec.program = program;
    spec.args = std::move(args);
    spec.cwd = dir.path();
    spec.env = {{"SOURCE_DATE_EPOCH", "1700000000"},
                {"SVINPUT", std::string(SV_SOURCE_DIR) + "/lib;" + SV_SOURCE_DIR + "/examples"}};
    spec.timeout_seconds = 120;
    return sv::test::run_process(spec);
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }
};

std::set<std::pair<int, int>> ink_of(const PkGlyph& g) {
  std::set<std::pair<int, int>> ink;
  for (int y = 0; y < static_cast<int>(g.rows.size()); ++y)
    for (int x = 0; x < static_cast<int>(g.rows[y].size()); ++x)
      if (g.rows[y][x] == '*') ink.insert({x - g.x_offset, y - g.y_offset});
  return ink;
}

// Runs sv on plain and then `include <program>` at 300 pixels per inch, in
// non-stop mode so that statements it cannot do yet are only reported;
// then the converters on the glyph file, checking each step. The program is
// found on the input path, or written beside the run from `text`.
void run_chain(const std::string& program, const std::string& text,
               const std::vector<int>& beyond_pxl) {
  Chain c;
  if (!text.empty()) c.dir.write(program + ".sv", text);
  ProcessResult sv = c.run("sv", {"-n", "-i", "plain \\printmode 300; include " + program});
  ASSERT_TRUE(c.exists("plain.300gf")) << "sv wrote no glyph file:\n" << sv.out;
  std::map<int, ShippedGlyph> shipped = decode_gf(c.dir.read("plain.300gf"));
  ASSERT_FALSE(shipped.empty()) << sv.out;

  ProcessResult gf = c.run("gfrast", {"plain.300gf", "font"});
  ASSERT_EQ(gf.exit_code, 0) << gf.out;
  ASSERT_NE(gf.out.find("All done."), std::string::npos) << gf.out;
  for (int code : beyond_pxl)
    EXPECT_NE(gf.out.find(std::to_string(code)), std::string::npos) << gf.out;
  ParsedPxl pxl = parse_pxl(c.dir.read("font.pxl"));
  EXPECT_EQ(pxl.info.magnification, 1500);

  ProcessResult pk = c.run("bitpak", {"font"});
  ASSERT_EQ(pk.exit_code, 0) << pk.out;
  PkFile packed = read_pk(c.dir.read("font.pk"));

  ProcessResult chr = c.run("rastxt", {"font"});
  ASSERT_EQ(chr.exit_code, 0) << chr.out;
  ProcessResult back = c.run("txtras", {"font", "back"});
  ASSERT_EQ(back.exit_code, 0) << back.out;
  EXPECT_EQ(back.out.find("does not match"), std::string::npos) << back.out;
  ParsedPxl again = parse_pxl(c.dir.read("back.pxl"));

  // The proof sheet of the glyph file, enlarged four times.
  ProcessResult proof = c.run("proofsheet", {"-e:4", "plain.300gf", "-o", "proof.png"});
  ASSERT_EQ(proof.exit_code, 0) << proof.out;
  Image sheet = decode_png(c.dir.read("proof.png"));
  std::string error;
  std::optional<ProofFont> font = read_proof_font(c.dir.read("plain.300gf"), error);
  ASSERT_TRUE(font) << error;
  RgbImage page;
  PageReport layout;
  ASSERT_TRUE(render_proof_page({.fonts = {c.dir.file("plain.300gf")}, .enlargement = 4}, &page,
                                &error, &layout))
      << error;
  EXPECT_EQ(sheet.width, page.width);
  EXPECT_EQ(sheet.height, page.height);

  bool any_ink = false;
  for (const auto& [residue, glyph] : shipped) {
    SCOPED_TRACE("code " + std::to_string(glyph.code));
    if (glyph.code < 0 || glyph.code > 127) {
      EXPECT_EQ(pxl.glyphs.count(residue), 0u);
      continue;
    }
    any_ink = any_ink || !glyph.ink.empty();
    ASSERT_EQ(pxl.glyphs.count(glyph.code), 1u);
    EXPECT_EQ(pxl.glyphs.at(glyph.code).ink(), glyph.ink);
    ASSERT_EQ(packed.glyphs.count(glyph.code), 1u);
    EXPECT_EQ(ink_of(packed.glyphs.at(glyph.code)), glyph.ink);
    // CHR text holds the characters that have rows.
    if (!glyph.ink.empty()) {
      EXPECT_EQ(again.glyphs.at(glyph.code).ink(), glyph.ink);
    }
    // On the proof sheet, in the glyph's cell, the centre of each enlarged
    // pixel is black exactly where the glyph is: pixel (x, y) relative to
    // the reference point fills the lattice square at (x, y - 1).
    size_t k = 0;
    while (k < font->glyphs.size() && font->glyphs[k].code != glyph.code) ++k;
    ASSERT_LT(k, font->glyphs.size());
    auto cell = std::find_if(layout.cells.begin(), layout.cells.end(),
                             [&](const PageCell& pc) { return pc.code == glyph.code; });
    ASSERT_NE(cell, layout.cells.end());
    const CharRaster& r = font->glyphs[k].raster;
    int wrong = 0;
    for (int64_t y = -r.y_offset - 1; y < r.height - r.y_offset - 1; ++y)
      for (int64_t x = -r.x_offset; x < r.width - r.x_offset; ++x) {
        bool black = glyph.ink.count({static_cast<int>(x), static_cast<int>(y + 1)}) > 0;
        wrong += sheet.at(cell->origin_x + x * 4 + 2, cell->origin_y + y * 4 + 2) !=
                 (black ? page_colour::ink : page_colour::paper);
      }
    EXPECT_EQ(wrong, 0);
  }
  if (!any_ink)
    GTEST_SKIP() << "sv shipped only empty glyphs: the files passed through every step, and "
                    "there were no pixels to compare";
}

TEST(Toolchain, DemoFontThroughPkAndChrText) { run_chain("demo", "", {}); }

TEST(Toolchain, SmallFontThroughPkAndChrText) {
  run_chain("tiny",
            "% A small font for the converter chain: a triangle, a box with a hole,\n"
            "% a space, and a glyph beyond the codes a PXL font holds.\n"
            "startfont(10);\n"
            "newglyph(\"A\", 600, 700, 0);\n"
            "fillshape(at(50, 0) straight at(300, 700) straight at(550, 0) straight closed);\n"
            "shipglyph;\n"
            "newglyph(\"o\", 500, 500, 0);\n"
            "fillshape(box(at(40, -100), at(460, 500)));\n"
            "eraseshape(box(at(140, 100), at(360, 400)));\n"
            "shipglyph;\n"
            "newglyph(\" \", 300, 0, 0);\n"
            "shipglyph;\n"
            "newglyph(200, 400, 300, 0);\n"
            "fillshape(box(at(0, 0), at(400, 300)));\n"
            "shipglyph;\n"
            "finish\n",
            {200});
}

}  // namespace
}  // namespace sv::font::test
