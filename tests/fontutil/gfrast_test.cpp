// The GF to PXL conversion: GF files spelt command by command in every form,
// whole fonts in two encodings checked pixel by pixel and on through the PK
// converter, the faults of damaged files, and gfrast as a built program.
#include <gtest/gtest.h>

#include <filesystem>

#include "fontutil/gf_reader.h"
#include "fontutil/gf_to_pxl.h"
#include "fontutil/pk_writer.h"
#include "tests/fontutil/font_samples.h"
#include "tests/fontutil/gf_samples.h"
#include "tests/fontutil/pk_reader.h"
#include "tests/fontutil/programs.h"
#include "tests/support/process.h"

namespace sv::font::test {
namespace {

Converted to_pxl(const std::string& gf) { return convert(convert_gf_to_pxl, gf); }

// Rows of '*' and '.' from black pixels given as (column m, row n) in GF
// coordinates, over the box of columns min_m.. and rows max_n down.
std::vector<std::string> rows_of(const std::set<std::pair<int, int>>& black, int min_m, int max_m,
                                 int min_n, int max_n) {
  std::vector<std::string> rows;
  for (int n = max_n; n >= min_n; --n) {
    std::string row;
    for (int m = min_m; m <= max_m; ++m) row += black.count({m, n}) ? '*' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(Gfrast, ReadsEveryCommandForm) {
  GfWriter gf;
  gf.special("one", 1);
  gf.special(std::string(300, 'x'), 2);
  gf.special("three", 3);
  gf.special("four", 4);
  gf.numeric_special(-5 << 16);
  gf.no_op();
  // Code 65 in a box wider and deeper than its pixels.
  gf.boc(65, -2, 200, -6, 5);
  gf.paint(2);      // white to column 0
  gf.paint(3);      // paint_3: black 0..2 of row 5
  gf.paint(10, 1);  // paint1: white
  gf.paint(1, 2);   // paint2: black 13
  gf.new_row(0);    // row 4 from column -2, black
  gf.paint(1);      // -2
  gf.paint(0);      // paint_0: a white run of nothing
  gf.paint(1, 3);   // paint3: -1, the same black run
  gf.new_row(164);  // row 3 from column 162
  gf.paint(1);
  gf.skip(0);  // skip0: row 2, white from the left edge
  gf.paint(5);
  gf.paint(1);  // 3
  gf.special("inside", 1);
  gf.numeric_special(7);
  gf.no_op();
  gf.skip(1, 1);  // skip1: row 1 white, on to row 0
  gf.paint(0);
  gf.paint(63);   // paint_63: -2 .. 60
  gf.skip(0, 2);  // skip2 of no rows: row -1
  gf.paint(4);
  gf.paint(2);    // 2, 3
  gf.skip(1, 3);  // skip3: row -3
  gf.paint(2);
  gf.paint(1);  // 0
  gf.eoc();
  // Code 66 twice: the last one shipped counts.
  gf.boc1(66, 0, 0, 0, 0);
  gf.paint(1);
  gf.eoc();
  gf.boc(66, 0, 1, 0, 1);
  gf.paint(1, 1);
  gf.paint(1);
  gf.paint(1);
  gf.new_row(0);
  gf.paint(2);
  gf.eoc();
  // An empty character, codes PXL cannot hold, a character without a
  // locator, and one with negative minima in the short form.
  gf.boc1(32, 0, 0, 0, 0);
  gf.eoc();
  gf.boc1(200, 0, 0, 0, 0);
  gf.paint(1);
  gf.eoc();
  gf.boc(256 + 67, 0, 0, 0, 0);
  gf.paint(1);
  gf.eoc();
  gf.boc1(71, 0, 0, 0, 0);
  gf.paint(1);
  gf.eoc();
  gf.boc1(72, 4, 1, 3, 2);  // columns -3..1, rows -1..2
  gf.skip(2, 1);
  gf.paint(4);
  gf.paint(1);  // column 1 of row -1
  gf.eoc();
  gf.special("after", 1);
  gf.finish({{65, 12 << 16 | 0x8000, 0, 1 << 20},
             {66, 3 << 16, 0, 2 << 20, -2, true},
             {32, 4 << 16, 0, 3 << 20, -2, true},
             {200, 1 << 16, 0, 5, -2, true},
             {67, 1 << 16, 1 << 16, 6},
             {70, 1 << 16, 0, 7, -1, true},
             {72, 2 << 16, 0, 8 << 20, -2, true}},
            9 << 20, static_cast<int32_t>(0xDEADBEEF), 272046);

  Converted c = to_pxl(gf.bytes);
  EXPECT_EQ(c.say,
            std::to_string(gf.bytes.size()) +
                " bytes read from GF file.\n"
                "Character 70 has a width in the postamble but no raster in the file; left out.\n"
                "Character 71 has no locator in the postamble; its TFM width is taken as 0.\n"
                "Characters 323 and 200 left out: a PXL font holds the codes 0 to 127 only.\n"
                "5 characters, " +
                std::to_string(c.out.size()) +
                " bytes written to pixel file.\n"
                "All done.\n");
  GfWriter one;
  one.boc1(65, 0, 0, 0, 0);
  one.paint(1);
  one.eoc();
  one.finish({{65, 1 << 16, 0, 1 << 20}});
  EXPECT_NE(to_pxl(one.bytes).say.find("\n1 character, "), std::string::npos);
  ParsedPxl p = parse_pxl(c.out);
  EXPECT_EQ(p.info.checksum, static_cast<int32_t>(0xDEADBEEF));
  EXPECT_EQ(p.info.design_size, 9 << 20);
  EXPECT_EQ(p.info.magnification, 1500);
  EXPECT_EQ(p.info.first_id, 1001);
  EXPECT_EQ(p.info.last_id, 1001);
  ASSERT_EQ(p.glyphs.size(), 5u);

  std::set<std::pair<int, int>> a;
  for (int m : {0, 1, 2, 13}) a.insert({m, 5});
  a.insert({-2, 4});
  a.insert({-1, 4});
  a.insert({162, 3});
  a.insert({3, 2});
  for (int m = -2; m <= 60; ++m) a.insert({m, 0});
  a.insert({2, -1});
  a.insert({3, -1});
  a.insert({0, -3});
  const Glyph& g65 = p.glyphs.at(65);
  EXPECT_EQ(g65.rows, rows_of(a, -2, 162, -3, 5));
  EXPECT_EQ(g65.x_offset, 2);
  EXPECT_EQ(g65.y_offset, 5);
  EXPECT_EQ(g65.tfm_width, 1 << 20);
  EXPECT_EQ(p.glyphs.at(66).rows, (std::vector<std::string>{".*", "**"}));
  EXPECT_EQ(p.glyphs.at(66).y_offset, 1);
  EXPECT_EQ(p.glyphs.at(66).tfm_width, 2 << 20);
  EXPECT_EQ(p.glyphs.at(32).w(), 0);  // a space: no rows, but a character
  EXPECT_EQ(p.glyphs.at(32).tfm_width, 3 << 20);
  EXPECT_EQ(p.glyphs.at(71).tfm_width, 0);
  const Glyph& g72 = p.glyphs.at(72);
  EXPECT_EQ(g72.rows, (std::vector<std::string>{"*"}));  // column 1 of row -1
  EXPECT_EQ(g72.x_offset, -1);
  EXPECT_EQ(g72.y_offset, -1);
}

TEST(Gfrast, WholeFontsInBothEncodingsGoOnThroughBitpak) {
  std::vector<Glyph> font = sample_font();
  // The GF file takes turns between the compact and the plain encoding;
  // a second file with the glyphs in another order swaps them.
  std::vector<Glyph> reversed(font.rbegin(), font.rend());
  for (const std::vector<Glyph>* glyphs : {&font, &reversed}) {
    Converted c = to_pxl(build_gf(*glyphs));
    ASSERT_NE(c.say.find("All done."), std::string::npos) << c.say;
    ParsedPxl p = parse_pxl(c.out);
    PkFile pk = read_pk(convert(convert_pxl_to_pk, c.out).out);
    for (const Glyph& g : *glyphs) {
      SCOPED_TRACE("code " + std::to_string(g.code));
      const Glyph& r = p.glyphs.at(g.code);
      EXPECT_EQ(r.ink(), g.ink());
      EXPECT_EQ(r.tfm_width, g.tfm_width);
      // Cut to the box of its black pixels.
      if (!g.ink().empty()) {
        EXPECT_NE(r.rows.front().find('*'), std::string::npos);
        EXPECT_NE(r.rows.back().find('*'), std::string::npos);
      }
      const PkGlyph& k = pk.glyphs.at(g.code);
      EXPECT_EQ(k.rows, r.rows);
      EXPECT_EQ(k.x_offset, r.x_offset);
      EXPECT_EQ(k.y_offset, r.y_offset);
    }
  }
}

// A character whose box lies around its black pixels with the margins
// given (the box taken as the commands paint it, rows begun with skip0,
// white margins of any size skipped with skip3 and paint3).
std::string boxed_gf(const std::vector<std::string>& rows, int64_t left, int64_t right, int64_t top,
                     int64_t bottom) {
  const int64_t width = static_cast<int64_t>(rows[0].size());
  const int64_t height = static_cast<int64_t>(rows.size());
  GfWriter gf;
  gf.boc(65, 3 - left, 3 + width - 1 + right, 5 - height + 1 - bottom, 5 + top);
  if (top > 0) gf.skip(top - 1, 3);
  for (size_t y = 0; y < rows.size(); ++y) {
    if (y > 0) gf.skip(0);
    int64_t at = -left;  // columns from the left of the black
    for (int64_t x = 0; x < width;) {
      if (rows[y][x] != '*') {
        ++x;
        continue;
      }
      int64_t end = x;
      while (end < width && rows[y][end] == '*') ++end;
      gf.paint(x - at, x - at > 63 ? 3 : -1);
      gf.paint(end - x);
      at = x = end;
    }
  }
  gf.eoc();
  gf.finish({{65, 1 << 16, 0, 1 << 20}});
  return gf.bytes;
}

TEST(Gfrast, PixelsAreCutToTheirBlackWhereverTheBoxLies) {
  // Rows of several words, one of them white, black at both edges.
  std::vector<std::string> rows(4, std::string(70, '.'));
  rows[0][0] = rows[0][69] = '*';
  for (int x = 10; x <= 40; ++x) rows[0][x] = '*';
  for (int x : {33, 34, 35, 36, 64, 65, 66, 67, 68, 69}) rows[2][x] = '*';
  rows[3][0] = '*';
  struct Box {
    int64_t left, right, top, bottom;
  } boxes[] = {{0, 0, 0, 0},
               {1, 0, 0, 0},
               {31, 2, 1, 3},
               {32, 0, 0, 0},
               {45, 40, 2, 0},
               {100, 7, 0, 5},
               {64, 33, 9, 9},
               // Far too large to hold as a raster: the pixels are kept as runs.
               {10000000, 10000000, 10000000, 10000000}};
  for (const Box& b : boxes) {
    SCOPED_TRACE(testing::Message()
                 << "margins " << b.left << " " << b.right << " " << b.top << " " << b.bottom);
    const std::string gf = boxed_gf(rows, b.left, b.right, b.top, b.bottom);
    Converted c = to_pxl(gf);
    ASSERT_NE(c.say.find("All done."), std::string::npos) << c.say;
    const ParsedPxl p = parse_pxl(c.out);
    const Glyph& g = p.glyphs.at(65);
    EXPECT_EQ(g.rows, rows);
    EXPECT_EQ(g.x_offset, -3);
    EXPECT_EQ(g.y_offset, 5);
    // The proof sheet's way to the same raster.
    std::string error, why;
    std::optional<GfFont> font = read_gf(gf, error);
    ASSERT_TRUE(font) << error;
    std::optional<CharRaster> r = tight_raster(*font->chars[65], why);
    ASSERT_TRUE(r) << why;
    std::vector<std::string> seen(static_cast<size_t>(r->height), std::string(r->width, '.'));
    for (int32_t y = 0; y < r->height; ++y)
      for (int32_t x = 0; x < r->width; ++x)
        if (r->black(x, y)) seen[y][x] = '*';
    EXPECT_EQ(seen, rows);
  }
}

TEST(Gfrast, CharactersPxlCannotHoldAreLeftOut) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int64_t left, right;
    std::string said;
  } cases[] = {
      {"wider than 65535, in a box held as a raster",
       {"*" + std::string(65534, '.') + "*"},
       0,
       0,
       "its pixels fill a box of 65536 by 1, too large for a PXL font"},
      {"wider than 65535, in a box held as runs",
       {"*" + std::string(69999, '.') + "*"},
       0,
       20000000,
       "its pixels fill a box of 70001 by 1, too large for a PXL font"},
      {"its reference point too far to the left",
       {std::string(40000, '.') + "*"},
       0,
       0,
       "its pixels lie too far from its reference point for a PXL font"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Converted out = to_pxl(boxed_gf(c.rows, c.left, c.right, 0, 0));
    EXPECT_NE(out.say.find("Character 65 left out: " + c.said + ".\n"), std::string::npos)
        << out.say;
    EXPECT_NE(out.say.find("0 characters, "), std::string::npos) << out.say;
  }
}

TEST(Gfrast, Magnification) {
  EXPECT_EQ(magnification_of(272046), 1500);  // 300 pixels per inch
  EXPECT_EQ(magnification_of(0), 0);
  EXPECT_EQ(magnification_of(-272046), -1500);
  EXPECT_EQ(magnification_of(65536), 361);  // 72.27 per inch, 361.35
  EXPECT_EQ(magnification_of(INT32_MAX), 11840717);
}

// A good file to damage: two characters and their locators.
std::string good_gf() {
  GfWriter gf;
  gf.boc1(65, 2, 2, 1, 1);
  gf.paint(0);
  gf.paint(3);
  gf.new_row(1);
  gf.paint(1);
  gf.eoc();
  gf.boc1(66, 0, 0, 0, 0);
  gf.paint(1);
  gf.eoc();
  gf.finish({{65, 3 << 16, 0, 1 << 20}, {66, 1 << 16, 0, 1 << 20}});
  return gf.bytes;
}

TEST(Gfrast, DamagedFilesAreRefusedWithNoOutput) {
  std::string good = good_gf();
  ASSERT_NE(to_pxl(good).say.find("All done."), std::string::npos);
  auto with = [&](size_t at, std::string bytes) {
    std::string damaged = good;
    damaged.replace(at, bytes.size(), bytes);
    return damaged;
  };
  auto chars = [](void (*body)(GfWriter&)) {
    GfWriter gf;
    body(gf);
    gf.finish({});
    return gf.bytes;
  };
  size_t q_at = good.size() - 4 - 1 - 4;  // the postamble pointer
  struct Case {
    const char* name;
    std::string gf;
    std::string said;
  } cases[] = {
      {"empty", "", "This is not a GF file"},
      {"a PXL file", build_pxl({}), "This is not a GF file"},
      {"wrong id", with(1, "\x82"), "This is not a GF file"},
      {"cut short in a character", good.substr(0, 20), "it is cut short or damaged"},
      {"cut short in the postamble", good.substr(0, good.size() - 20), "cut short or damaged"},
      {"three fill bytes", good.substr(0, good.size() - 1), "cut short or damaged"},
      {"postamble pointer outside", with(q_at, "\x7f\xff\xff\xff"),
       "The postamble pointer 2147483647 lies outside the file."},
      {"postamble pointer negative", with(q_at, "\xff\xff\xff\xfe"),
       "The postamble pointer -2 lies outside the file."},
      {"postamble pointer at a character", with(q_at, std::string("\0\0\0\x0d", 4)),
       "The postamble pointer 13 does not point to a postamble."},
      {"paint right of the box", chars([](GfWriter& g) {
         g.boc1(65, 2, 2, 0, 0);
         g.paint(1);
         g.paint(3);
         g.eoc();
       }),
       "Character 65 paints outside its box at byte 19: columns 1 to 3 of row 0, where the box "
       "is columns 0 to 2, rows 0 to 0."},
      {"paint below the box", chars([](GfWriter& g) {
         g.boc(66, 0, 5, -1, 0);
         g.skip(1, 1);
         g.paint(0);
         g.paint(1);
       }),
       "Character 66 paints outside its box"},
      {"paint outside a character", chars([](GfWriter& g) { g.paint(1); }),
       "Command 1 at byte 12 stands outside any character."},
      {"undefined command", chars([](GfWriter& g) { g.op(250); }),
       "Command 250 at byte 12 does not belong between the preamble and the postamble."},
      {"a locator among the characters", chars([](GfWriter& g) { g.op(246); }),
       "Command 246 at byte 12 does not belong"},
      {"a character inside a character", chars([](GfWriter& g) {
         g.boc1(1, 0, 0, 0, 0);
         g.boc1(2, 0, 0, 0, 0);
       }),
       "A character begins at byte 18 inside the one that began at byte 12."},
      {"no end of character", chars([](GfWriter& g) { g.boc1(1, 0, 0, 0, 0); }),
       "The character that begins at byte 12 has no end before the postamble."},
      {"a special running into the postamble", chars([](GfWriter& g) {
         g.op(242);
         g.u(1000, 4);
       }),
       "The command at byte 12 runs on past byte"},
      {"a back pointer outside the file", chars([](GfWriter& g) {
         g.boc(5, 0, 0, 0, 0, 100000);
         g.eoc();
       }),
       "The back pointer of character 5 points outside the file, to byte 100000."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Converted out = to_pxl(c.gf);
    EXPECT_EQ(out.out, "");
    EXPECT_NE(out.say.find(" bytes read from GF file.\nGF file is bad: "), std::string::npos)
        << out.say;
    EXPECT_NE(out.say.find(c.said), std::string::npos) << out.say;
    EXPECT_NE(out.say.find("No PXL file written.\n"), std::string::npos);
  }
  // Faults of the postamble's locators.
  GfWriter twice;
  twice.boc1(65, 0, 0, 0, 0);
  twice.eoc();
  twice.finish({{65, 0, 0, 0}, {65, 0, 0, 0}});
  EXPECT_NE(to_pxl(twice.bytes).say.find("The postamble locates character 65 twice."),
            std::string::npos);
  GfWriter outside;
  outside.finish({{9, 0, 0, 0, 5000}});
  EXPECT_NE(to_pxl(outside.bytes)
                .say.find("The locator of character 9 points outside the file, to byte 5000."),
            std::string::npos);
  GfWriter foreign;
  foreign.finish({});
  foreign.bytes.insert(foreign.bytes.size() - 10, 1, '\x45');  // an eoc in the postamble
  EXPECT_NE(to_pxl(foreign.bytes).say.find("Command 69 at byte"), std::string::npos);
}

TEST(Gfrast, ProgramFrontEnd) {
  sv::test::TempDir dir;
  dir.write("font.gf", good_gf());
  dir.write("bad.gf", good_gf().substr(0, 30));
  auto run = [&](std::vector<std::string> args, const std::string& input = "") {
    return run_in(dir, "gfrast", std::move(args), input);
  };
  sv::test::ProcessResult r = run({"font"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.substr(0, 31), "This is Gfrast, Version 1 [1f]\n");
  EXPECT_NE(r.out.find("All done.\nThe PXL font is in font.pxl.\n"), std::string::npos) << r.out;
  EXPECT_EQ(parse_pxl(dir.read("font.pxl")).glyphs.at(65).rows,
            (std::vector<std::string>{"***", ".*."}));
  sv::test::ProcessResult asked = run({}, "font.gf\nsecond\n");
  EXPECT_EQ(asked.exit_code, 0);
  EXPECT_NE(asked.out.find("Input file = Output file [font.pxl] = "), std::string::npos);
  EXPECT_EQ(dir.read("second.pxl"), dir.read("font.pxl"));
  sv::test::ProcessResult bad = run({"bad"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.out.find("GF file is bad"), std::string::npos);
  EXPECT_EQ(bad.out.find("The PXL font is in"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.file("bad.pxl")));
  EXPECT_EQ(run({"font", "nul"}).exit_code, 0);
  EXPECT_EQ(run({"missing"}).exit_code, 3);
  sv::test::ProcessResult help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: gfrast [input[.gf] [output[.pxl]]]"), std::string::npos);
}

}  // namespace
}  // namespace sv::font::test
