// The proof page: the fonts it reads in the three formats (the PK reader
// against bitpak's output), the TFM reader and the typesetter, the page
// decoded from its PNG and checked pixel by pixel against the fonts and
// their metrics, the metrics table, and proofsheet as a built program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "fontutil/lig_kern.h"
#include "fontutil/pk_writer.h"
#include "fontutil/proof_font.h"
#include "fontutil/proof_metrics.h"
#include "fontutil/proof_page.h"
#include "fontutil/tfm_reader.h"
#include "tests/fontutil/font_samples.h"
#include "tests/fontutil/gf_samples.h"
#include "tests/fontutil/png_image.h"
#include "tests/fontutil/programs.h"
#include "tests/fontutil/tfm_samples.h"
#include "tests/support/process.h"

namespace sv::font::test {
namespace {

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

// --- the typesetter ---------------------------------------------------------

TfmFont tfm_of(const TfmSample& sample) {
  std::string error;
  std::optional<TfmFont> font = read_tfm(build_tfm(sample), error);
  if (!font) throw std::runtime_error(error);
  return *font;
}

// A set line spelled out: glyphs as their characters, kerns as <k>, blanks
// as _.
std::string spelled(const SetLine& line) {
  std::string s;
  for (const SetPiece& p : line.pieces)
    s += p.kind == SetPiece::Kern    ? std::string("<k>")
         : p.kind == SetPiece::Space ? std::string("_")
                                     : std::string(1, static_cast<char>(p.code));
  return s;
}

constexpr uint8_t stop = 128;
uint8_t kern_op(int index) { return static_cast<uint8_t>(128 + index / 256); }

TEST(Typesetter, EveryKindOfLigatureAsTheProgramSaysItGoesOn) {
  // a b makes the ligature L; a kerns with L and L with b, so the spelling
  // shows which characters the program looks at after the ligature.
  struct Case {
    int op;
    const char* set;
  } cases[] = {{0, "L"},  {1, "L<k>b"}, {2, "a<k>L"},  {3, "a<k>L<k>b"},
               {5, "Lb"}, {6, "aL"},    {7, "aL<k>b"}, {11, "aLb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("op " + std::to_string(c.op));
    TfmSample t;
    t.chars = {{'a', {px(5), 0, 0, 0, 1, 0}}, {'b', {px(4)}}, {'L', {px(8), 0, 0, 0, 1, 2}}};
    t.program = {{0, 'b', static_cast<uint8_t>(c.op), 'L'},
                 {stop, 'L', kern_op(0), 0},
                 {stop, 'b', kern_op(0), 0}};
    t.kerns = {-px(1)};
    EXPECT_EQ(spelled(set_line(tfm_of(t), "ab", 0)), c.set);
  }
}

TEST(Typesetter, BoundariesSpacesMissingCharactersAndLoops) {
  TfmSample t;
  t.chars = {{'a', {px(5), 0, 0, 0, 1, 3}}, {'b', {px(4), 0, 0, 0, 1, 1}}, {'L', {px(8)}}};
  t.program = {{255, 0, 0, 0},              // the right boundary character is 0
               {stop, 0, kern_op(0), 0},    // b: a kern at the end of a word
               {stop, 'a', kern_op(1), 1},  // the left boundary: a kern before an a
               {stop, 0, 0, 'L'},           // a: with the end of the word, the ligature L
               {255, 0, 0, 2}};             // the left boundary's program
  t.kerns = {-px(1), px(2)};
  t.params = {0, px(6)};
  TfmFont font = tfm_of(t);
  EXPECT_EQ(font.boundary_char, 0);
  EXPECT_EQ(font.boundary_program, 2);
  SetLine line = set_line(font, "ab ba", 0);
  EXPECT_EQ(spelled(line), "<k>ab<k>_bL");
  // Where each piece stands: the advances one after another.
  int64_t x = 0;
  std::vector<int32_t> advances = {px(2), px(5), px(4), -px(1), px(6), px(4), px(8)};
  ASSERT_EQ(line.pieces.size(), advances.size());
  for (size_t i = 0; i < advances.size(); ++i) {
    EXPECT_EQ(line.pieces[i].x, x) << i;
    EXPECT_EQ(line.pieces[i].amount, advances[i]) << i;
    x += advances[i];
  }
  EXPECT_EQ(line.width, x);
  // A character the metrics lack is set at the width given and listed once.
  SetLine missing = set_line(font, "bzz", px(3));
  EXPECT_EQ(spelled(missing), "bzz");
  EXPECT_EQ(missing.missing, std::vector<int>{'z'});
  EXPECT_EQ(missing.pieces[1].amount, px(3));
  // A program past step 255 is reached through a first step that redirects.
  TfmSample far;
  far.chars = {{'a', {px(5), 0, 0, 0, 1, 0}}, {'b', {px(4)}}};
  far.program.assign(261, {stop, 0, 0, 0});
  far.program[0] = {200, 0, 1, 4};  // to 256 + 4
  far.program[260] = {stop, 'b', kern_op(0), 0};
  far.kerns = {-px(1)};
  EXPECT_EQ(spelled(set_line(tfm_of(far), "ab", 0)), "a<k>b");
  // A program that makes a character of itself without end is cut off.
  TfmSample loop;
  loop.chars = {{'x', {px(3), 0, 0, 0, 1, 0}}};
  loop.program = {{stop, 'x', 3, 'x'}};
  SetLine looped = set_line(tfm_of(loop), "xx", 0);
  EXPECT_TRUE(looped.looped);
}

TEST(TfmReader, RefusesFilesWhoseTablesDisagree) {
  TfmSample t;
  t.chars = {{'a', {px(5), 0, 0, 0, 1, 0}}};
  t.program = {{stop, 'b', kern_op(0), 0}};
  t.kerns = {px(1)};
  std::string good = build_tfm(t);
  std::string error;
  ASSERT_TRUE(read_tfm(good, error)) << error;
  std::string long_claim = good;
  long_claim[1] = static_cast<char>(long_claim[1] + 1);
  std::string bad_kern = good;
  bad_kern[bad_kern.size() - 4 - 4 + 3] = 5;  // the kern index of the only step
  std::string bad_start = good;
  bad_start[24 + 8 + 3] = 9;  // a's program starts past the table
  for (const std::string* f : {&long_claim, &bad_kern, &bad_start}) {
    EXPECT_FALSE(read_tfm(*f, error));
    EXPECT_EQ(error.rfind("This is not a usable TFM file: ", 0), 0u) << error;
  }
  EXPECT_FALSE(read_tfm(good.substr(0, 20), error));
  // A program that runs off the end of its table (a run cut short in the
  // middle of one leaves it so) ends there, with a note.
  std::string open_end = good;
  open_end[open_end.size() - 8] = 0;  // the only step no longer stops
  std::optional<TfmFont> read = read_tfm(open_end, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->notes,
            std::vector<std::string>{
                "The ligature program of character 97 runs past the end of its table."});
}

// --- the page -----------------------------------------------------------------

// A GF font at 300 dpi, 10 pt: f, i, their ligature (code 12), and the
// metrics: i kerns with f, f and i make the ligature, the space is 4 pixels.
struct PageFixture {
  sv::test::TempDir dir;
  std::vector<Glyph> glyphs = {
      drawn('f', 0, 4, px(5), {".**", "*..", "***", "*..", "*.."}),
      drawn('i', -1, 4, px(3), {"*", ".", "*", "*", "*"}),
      drawn(12, 0, 4, px(8), {".**.*", "*....", "***.*", "*...*", "*...*"})};
  TfmSample metrics() const {
    TfmSample t;
    t.chars = {{'f', {px(5), px(5), 0, 0, 1, 0}},
               {'i', {px(3), px(5), 0, 0, 1, 1}},
               {'j', {px(3), px(5)}},  // metrics, but no glyph
               {12, {px(8), px(5)}}};
    t.program = {{stop, 'i', 0, 12}, {stop, 'f', kern_op(0), 0}};
    t.kerns = {-px(2)};
    t.params = {0, px(4)};
    return t;
  }
  PageFixture() {
    GfWriter gf;
    for (const Glyph& g : glyphs) {
      if (g.code == 'f') {
        gf.special("title Letter f");
        gf.special("label p1");
        gf.numeric_special(2 << 16);
        gf.numeric_special(3 << 16);
      }
      write_glyph(gf, g, true);
    }
    std::vector<GfWriter::Locator> locators;
    for (const Glyph& g : glyphs) locators.push_back({g.code, g.w() << 16, 0, g.tfm_width});
    gf.finish(locators);
    dir.write("font.300gf", gf.bytes);
    dir.write("font.tfm", build_tfm(metrics()));
  }
  // The page drawn, written as a PNG and read back.
  Image page(const PageRequest& request, PageReport& report) {
    RgbImage image;
    std::string error;
    EXPECT_TRUE(render_proof_page(request, &image, &error, &report)) << error;
    EXPECT_TRUE(write_png(image, dir.file("page.png"), &error)) << error;
    return decode_png(dir.read("page.png"));
  }
};

// Pixels per design-size fraction of the fixture: 10 pt at 272046/65536
// pixels per point.
int64_t pixels_of(int64_t fix) { return std::llround(fix / 1048576.0 * 10 * (272046 / 65536.0)); }

TEST(ProofPage, TextIsSetAtTheWidthsAndKernsOfTheTfm) {
  PageFixture fx;
  PageRequest request;
  request.fonts = {fx.dir.file("font.300gf")};
  request.texts = {"fi if xj"};
  request.enlargement = 3;
  request.glyph_grid = false;
  PageReport report;
  Image image = fx.page(request, report);
  EXPECT_EQ(report.missing, std::vector<std::string>{"font.300gf lacks characters: x j"});
  // The ligature in place of f i; i, the kern, f; x missing.
  int64_t space = px(4), w12 = px(8), wi = px(3), kern = -px(2);
  struct At {
    int code;
    int64_t x;
  } expected[] = {{12, 0}, {'i', w12 + space}, {'f', w12 + space + wi + kern}};
  int64_t missing_x = w12 + space + wi + kern + px(5) + space;
  ASSERT_EQ(report.lines.size(), 2u);
  for (const PageLine& line : report.lines) {
    int s = line.scale;
    SCOPED_TRACE("scale " + std::to_string(s));
    std::set<std::pair<int64_t, int64_t>> ink;  // sheet pixels
    for (const At& a : expected) {
      const Glyph& g = *std::find_if(fx.glyphs.begin(), fx.glyphs.end(),
                                     [&](const Glyph& gl) { return gl.code == a.code; });
      for (auto [x, y] : g.ink())
        for (int dy = 0; dy < s; ++dy)
          for (int dx = 0; dx < s; ++dx)
            ink.insert(
                {line.left + (pixels_of(a.x) + x) * s + dx, line.baseline + (y - 1) * s + dy});
    }
    // Every pixel of the band of the line is ink exactly where a glyph
    // put it.
    for (int64_t y = line.baseline - 5 * s; y < line.baseline; ++y)
      for (int64_t x = 0; x < image.width; ++x)
        ASSERT_EQ(image.at(x, y) == page_colour::ink, ink.count({x, y}) == 1) << x << "," << y;
    // The missing x: an empty box half an em wide, up from the baseline.
    int64_t bx = line.left + pixels_of(missing_x) * s;
    EXPECT_EQ(image.at(bx, line.baseline - 1), page_colour::missing);
    EXPECT_EQ(image.at(bx, line.baseline - 5 * s), page_colour::missing);
    EXPECT_EQ(image.at(bx + pixels_of(1 << 19) * s - 1, line.baseline - 2), page_colour::missing);
    EXPECT_EQ(image.at(bx + 2 * s, line.baseline - 2 * s), page_colour::paper);
    // The j of the metrics, without a glyph: a box of its width.
    int64_t jx = line.left + pixels_of(missing_x + (1 << 19)) * s;
    EXPECT_EQ(image.at(jx, line.baseline - 1), page_colour::missing);
    EXPECT_EQ(image.at(jx + pixels_of(px(3)) * s - 1, line.baseline - 1), page_colour::missing);
  }
}

TEST(ProofPage, TitlesCaptionAndLabelsMarkTheirPoints) {
  PageFixture fx;
  std::string error;
  ProofFont font = read_font(fx.dir.read("font.300gf"));
  ASSERT_EQ(font.glyphs.size(), 3u);
  const ProofGlyph& f_glyph = font.glyphs[1];  // in code order: 12, f, i
  EXPECT_EQ(f_glyph.title, "Letter f");
  ASSERT_EQ(f_glyph.marks.size(), 1u);
  EXPECT_EQ(f_glyph.marks[0].label, "p1");
  EXPECT_EQ(f_glyph.marks[0].x, 2 << 16);
  EXPECT_TRUE(font.glyphs[0].marks.empty());
  EXPECT_TRUE(font.glyphs[2].title.empty());
  for (int e : {5, 2}) {
    SCOPED_TRACE("enlarged " + std::to_string(e));
    PageRequest request;
    request.fonts = {fx.dir.file("font.300gf")};
    request.enlargement = e;
    PageReport report;
    Image image = fx.page(request, report);
    auto cell = std::find_if(report.cells.begin(), report.cells.end(),
                             [](const PageCell& c) { return c.code == 'f'; });
    ASSERT_NE(cell, report.cells.end());
    // The point (2, 3) above and right of the reference point.
    EXPECT_EQ(image.at(cell->origin_x + 2 * e, cell->origin_y - 3 * e), page_colour::label);
    // The reference point's lines and the escapement of 3 pixels.
    EXPECT_EQ(image.at(cell->origin_x + 1, cell->origin_y), page_colour::reference);
    EXPECT_EQ(image.at(cell->origin_x, cell->origin_y - 5 * e + 1), page_colour::reference);
    EXPECT_EQ(image.at(cell->origin_x + 3 * e, cell->origin_y - 1), page_colour::escapement);
    // The ink of an enlarged glyph (i: no label lies over it), its column 0
    // one pixel right of the reference point.
    auto i_cell = std::find_if(report.cells.begin(), report.cells.end(),
                               [](const PageCell& c) { return c.code == 'i'; });
    ASSERT_NE(i_cell, report.cells.end());
    const Glyph& i = fx.glyphs[1];
    int inset = e >= 4 ? 1 : 0;
    for (int y = 0; y < i.h(); ++y)
      EXPECT_EQ(image.at(i_cell->origin_x + e + inset, i_cell->origin_y + (y - 5) * e + inset) ==
                    page_colour::ink,
                i.black(0, y))
          << y;
    EXPECT_EQ(report.enlargement, e);
  }
}

TEST(ProofPage, DefaultScaleComesFromDesignSizeAndResolution) {
  PageFixture fx;
  // The same size and resolution, other glyphs: the same scale.
  GfWriter gf;
  Glyph big = drawn('W', 0, 30, px(40), {std::string(40, '*')});
  write_glyph(gf, big, true);
  gf.finish({{'W', 40 << 16, 0, px(40)}});
  fx.dir.write("big.300gf", gf.bytes);
  PageReport a, b;
  RgbImage image;
  std::string error;
  ASSERT_TRUE(render_proof_page({.fonts = {fx.dir.file("font.300gf")}}, &image, &error, &a));
  ASSERT_TRUE(render_proof_page({.fonts = {fx.dir.file("big.300gf")}}, &image, &error, &b));
  EXPECT_EQ(a.enlargement, 6);  // an em of 41.5 pixels, shown some 256 large
  EXPECT_EQ(b.enlargement, a.enlargement);
  // One glyph in focus: alone, some 480 pixels large.
  ASSERT_TRUE(
      render_proof_page({.fonts = {fx.dir.file("big.300gf")}, .focus = 'W'}, &image, &error, &b));
  ASSERT_EQ(b.cells.size(), 1u);
  EXPECT_EQ(b.enlargement, 480 / 40);
  ASSERT_TRUE(
      render_proof_page({.fonts = {fx.dir.file("font.300gf")}, .focus = 'i'}, &image, &error, &b));
  ASSERT_EQ(b.cells.size(), 1u);
  EXPECT_EQ(b.cells[0].code, 'i');
  // Two fonts: line under line, one scale.
  PageRequest both{.fonts = {fx.dir.file("font.300gf"), fx.dir.file("big.300gf")},
                   .texts = {"fi", "W"}};
  ASSERT_TRUE(render_proof_page(both, &image, &error, &a)) << error;
  ASSERT_EQ(a.lines.size(), 8u);
  for (size_t i = 1; i < a.lines.size(); ++i)
    EXPECT_GT(a.lines[i].baseline, a.lines[i - 1].baseline);
  EXPECT_EQ(a.lines[2].font, 1);
  EXPECT_EQ(a.lines[4].text, 1);
  EXPECT_EQ(a.missing.size(), 2u);  // W in the first font, f and i in the second
  EXPECT_FALSE(render_proof_page({.fonts = {fx.dir.file("font.tfm")}}, &image, &error));
  EXPECT_NE(error.find("This is not a font in GF, PK or PXL form."), std::string::npos);
}
TEST(ProofPage, PagesTooLargeAndFontsWithoutGlyphsAreRefused) {
  sv::test::TempDir dir;
  dir.write("wide.pxl", build_pxl({drawn(1, 0, 0, 0, {std::string(20000, '*')})}));
  dir.write("empty.pxl", build_pxl({}));
  RgbImage image;
  PageReport report;
  std::string error;
  EXPECT_FALSE(
      render_proof_page({.fonts = {dir.file("wide.pxl")}, .enlargement = 64}, &image, &error));
  EXPECT_NE(error.find("The page would be"), std::string::npos) << error;
  EXPECT_TRUE(render_proof_page({.fonts = {dir.file("wide.pxl")}, .enlargement = 2}, &image, &error,
                                &report))
      << error;
  EXPECT_FALSE(render_proof_page({.fonts = {dir.file("empty.pxl")}}, &image, &error));
  EXPECT_EQ(error, "The font has no characters to show.");
  // With text to set, an empty font still gives a page: the text as boxes.
  EXPECT_TRUE(render_proof_page({.fonts = {dir.file("empty.pxl")}, .texts = {"ab"}}, &image, &error,
                                &report))
      << error;
  EXPECT_EQ(report.missing.size(), 1u);
}

TEST(Proofsheet, CommandLineExitCodesAndTheFileWritten) {
  PageFixture fx;
  fx.dir.write("junk.gf", "nothing like a font");
  auto run = [&](std::vector<std::string> args, const std::string& input = "") {
    return run_in(fx.dir, "proofsheet", std::move(args), input);
  };
  // The default name: the font's own and .png, never the job's image.
  sv::test::ProcessResult r = run({"-e:1", "/c:1", "-t", "fi x", "font.300gf"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("font.300gf: a GF font of 3 characters, metrics from font.tfm.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("font.300gf lacks a character: x.\n"), std::string::npos) << r.out;
  EXPECT_NE(
      r.out.find(" pixels: 1 column, enlarged once.\nProof sheet written on font.300gf.png.\n"),
      std::string::npos)
      << r.out;
  EXPECT_NO_THROW(decode_png(fx.dir.read("font.300gf.png")));
  EXPECT_FALSE(std::filesystem::exists(fx.dir.file("font.png")));
  // A TFM named for the font, an output named.
  r = run({"-f:font.tfm", "font.300gf", "-o", "sheet.png"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Proof sheet written on sheet.png.\n"), std::string::npos) << r.out;
  // A name in DOS form finds the font and its TFM whatever their case.
  r = run({"FONT.300GF", "-t", "fi", "CAPS.PNG"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("metrics from FONT.tfm"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("lacks"), std::string::npos) << r.out;
  // Refused input: exit 2, and nothing written.
  sv::test::ProcessResult junk = run({"junk.gf"});
  EXPECT_EQ(junk.exit_code, 2);
  EXPECT_NE(junk.out.find("No proof sheet written."), std::string::npos) << junk.out;
  EXPECT_FALSE(std::filesystem::exists(fx.dir.file("junk.gf.png")));
  EXPECT_EQ(run({"font.tfm"}).exit_code, 2);
  sv::test::ProcessResult unwritable = run({"font.300gf", "-o", "no/such/dir/x.png"});
  EXPECT_EQ(unwritable.exit_code, 2);
  EXPECT_NE(unwritable.out.find("No proof sheet written: cannot create no/such/dir/x.png"),
            std::string::npos)
      << unwritable.out;
  EXPECT_EQ(run({"absent.gf"}).exit_code, 2);
  // Bad command lines: exit 1, the option named, nothing read.
  for (const char* bad : {"-x", "--versio", "-e:0", "-e:65", "-c:x", "-e:3.5", "-t"}) {
    sv::test::ProcessResult b = run({"font.300gf", bad});
    EXPECT_EQ(b.exit_code, 1) << bad;
    EXPECT_NE(b.out.find("(\"proofsheet --help\" lists the options)."), std::string::npos) << b.out;
    EXPECT_NE(b.out.find(bad), std::string::npos) << b.out;
  }
  EXPECT_NE(run({"-x", "font.300gf"}).out.find("Unknown option -x"), std::string::npos);
  sv::test::ProcessResult version = run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "proofsheet (SCRIVELLE) " SV_VERSION "\n");
  sv::test::ProcessResult help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: proofsheet [options] font... [-o sheet.png]"), std::string::npos);
  EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos);
  // Asked for the font; the end of the input at the question is status 3.
  EXPECT_EQ(run({}, "").exit_code, 3);
  sv::test::ProcessResult asked = run({}, "font.300gf\n");
  EXPECT_EQ(asked.exit_code, 0) << asked.out;
  EXPECT_NE(asked.out.find("Font file = "), std::string::npos);
}

TEST(Proofsheet, MetricsTableAgainstTheTfmAndTheGlyphBoxes) {
  PageFixture fx;
  sv::test::ProcessResult r = run_in(fx.dir, "proofsheet", {"-m", "font.300gf"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_FALSE(std::filesystem::exists(fx.dir.file("font.300gf.png")));
  // The columns line up under the heading.
  auto line_from = [&](const std::string& start) {
    size_t at = r.out.find(start);
    return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
  };
  std::string heading = line_from("code  char  name");
  std::string f_line = line_from(" 102  f  ");
  ASSERT_FALSE(heading.empty()) << r.out;
  ASSERT_FALSE(f_line.empty()) << r.out;
  // f: 5 pixels wide (px(5) of a 10 point font) and as high, its program
  // the ligature with i; the numbers end under the ends of their headings.
  auto under = [&](const char* column, size_t length) {
    size_t end = heading.find(column) + std::strlen(column);
    return f_line.substr(end - length, length);
  };
  char expected[20];
  std::snprintf(expected, sizeof expected, "%.3f", px(5) / 1048576.0 * 10);
  EXPECT_EQ(under("width", 5), expected) << heading << "\n" << f_line;
  EXPECT_EQ(under("height", 5), expected) << heading << "\n" << f_line;
  EXPECT_EQ(under("left", 1), "0") << heading << "\n" << f_line;
  EXPECT_NE(f_line.find("Letter f"), std::string::npos) << f_line;
  EXPECT_NE(f_line.find("i =: #12"), std::string::npos) << f_line;
  EXPECT_NE(r.out.find(" 106  j     (no glyph)"), std::string::npos) << r.out;
  sv::test::ProcessResult csv = run_in(fx.dir, "proofsheet", {"--csv", "font.300gf"});
  ASSERT_EQ(csv.exit_code, 0);
  EXPECT_EQ(csv.out.find("code,char,name,width,height,depth,italic,left,right,pairs\n"), 0u)
      << csv.out;
  EXPECT_NE(csv.out.find("\n105,i,,0.714,1.190,0.000,0.000,1,1.0,f -0.476\n"), std::string::npos)
      << csv.out;
}

// The tutorial's letter with its points labelled, a kern to a glyph never
// made, and a ligature making one.
constexpr const char* labelled_letter =
    "startfont(10);\n"
    "usepen(roundpen(90));\n"
    "newglyph(\"A\", 660, 700, 0); \"Letter A\";\n"
    "p1 = at(75, 45); p2 = at(330, 655); p3 = at(585, 45);\n"
    "sweep(p1 straight p2 straight p3);\n"
    "labels(p1, p2, p9, p3);\n"
    "shipglyph;\n"
    "pairs \"A\": kernnext(\"V\", -60), kernnext(\"T\", -60), ligaturenext(\"A\", 200);\n"
    "finish\n";

sv::test::ProcessResult run_sv(const sv::test::TempDir& dir, const std::string& first_line) {
  sv::test::ProcessSpec spec;
  spec.program = "sv";
  spec.args = {first_line};
  spec.cwd = dir.path();
  spec.env = {{"SOURCE_DATE_EPOCH", "1700000000"}, {"SV_SCREEN", "none"}};
  return sv::test::run_process(spec);
}

TEST(ProofMode, TheRunEndsWithAProofSheetAndKernsToNoGlyphAreSaid) {
  sv::test::TempDir dir;
  dir.write("letter.sv", labelled_letter);
  sv::test::ProcessResult proof = run_sv(dir, "\\proofmode; include letter");
  ASSERT_EQ(proof.exit_code, 0) << proof.out << proof.err;
  const std::string warning = "Warning: kerns or ligatures name glyphs never made: T, V, #200.";
  size_t at = proof.out.find(warning);
  EXPECT_NE(at, std::string::npos) << proof.out;
  EXPECT_EQ(proof.out.find(warning, at + 1), std::string::npos) << "warned twice";
  EXPECT_NE(proof.out.find("Proof sheet written on letter.proof.png."), std::string::npos)
      << proof.out;
  EXPECT_NE(dir.read("letter.log").find("Proof sheet written on letter.proof.png."),
            std::string::npos);
  Image sheet = decode_png(dir.read("letter.proof.png"));
  // The sheet is the page of the glyph file with its metrics, labels and title.
  RgbImage page;
  PageReport report;
  std::string error;
  ASSERT_TRUE(render_proof_page({.fonts = {dir.file("letter.2400gf")}}, &page, &error, &report))
      << error;
  EXPECT_EQ(sheet.width, page.width);
  EXPECT_EQ(sheet.height, page.height);
  ProofFont font = read_font(dir.read("letter.2400gf"));
  ASSERT_EQ(font.glyphs.size(), 1u);
  EXPECT_EQ(font.glyphs[0].title, "Letter A");
  ASSERT_EQ(font.glyphs[0].marks.size(), 3u);
  EXPECT_EQ(font.glyphs[0].marks[1].label, "p2");
  ASSERT_EQ(report.cells.size(), 1u);
  auto [x, y] = std::pair{std::llround(font.glyphs[0].marks[1].x / 65536.0),
                          std::llround(font.glyphs[0].marks[1].y / 65536.0)};
  EXPECT_EQ(sheet.at(report.cells[0].origin_x + x, report.cells[0].origin_y - y),
            page_colour::label);
  // The TFM itself holds the kerns as written: the table shows them flagged.
  sv::test::ProcessResult table = run_in(dir, "proofsheet", {"-m", "letter.2400gf"});
  EXPECT_NE(table.out.find("V -0.600 (no glyph), T -0.600 (no glyph)"), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("3 kerns and ligatures name a code with no glyph:"), std::string::npos)
      << table.out;
  // In a print mode: the same warning, no labels, no sheet.
  sv::test::TempDir print;
  print.write("letter.sv", labelled_letter);
  sv::test::ProcessResult printed = run_sv(print, "\\printmode 300; include letter");
  ASSERT_EQ(printed.exit_code, 0) << printed.out;
  EXPECT_NE(printed.out.find(warning), std::string::npos) << printed.out;
  EXPECT_EQ(printed.out.find("Proof sheet"), std::string::npos) << printed.out;
  EXPECT_FALSE(std::filesystem::exists(print.file("letter.proof.png")));
  EXPECT_TRUE(read_font(print.read("letter.300gf")).glyphs[0].marks.empty());
}

TEST(ProofMode, DemoFontMetricsTableAgainstItsTfmAndGlyphBoxes) {
  sv::test::TempDir dir;
  std::string demo;
  ASSERT_TRUE(read_file(std::string(SV_SOURCE_DIR) + "/examples/demo.sv", demo));
  dir.write("demo.sv", demo);
  sv::test::ProcessResult made = run_sv(dir, "\\printmode 600; include demo");
  ASSERT_EQ(made.exit_code, 0) << made.out;
  EXPECT_EQ(made.out.find("never made"), std::string::npos) << made.out;
  sv::test::ProcessResult csv = run_in(dir, "proofsheet", {"--csv", "demo.600gf"});
  ASSERT_EQ(csv.exit_code, 0) << csv.out;
  std::string error;
  std::optional<TfmFont> tfm = read_tfm(dir.read("demo.tfm"), error);
  ASSERT_TRUE(tfm) << error;
  ProofFont gf = read_font(dir.read("demo.600gf"));
  double points = tfm->design_size / 1048576.0, ppp = gf.hppp / 65536.0;
  std::istringstream lines(csv.out);
  std::string line;
  std::getline(lines, line);  // the heading
  size_t records = 0;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string v; std::getline(fields, v, ',');) f.push_back(v);
    ASSERT_GE(f.size(), 9u) << line;
    int code = std::stoi(f[0]);
    SCOPED_TRACE(line);
    const TfmChar& c = tfm->chars[static_cast<size_t>(code)];
    ASSERT_TRUE(c.exists);
    EXPECT_NEAR(std::stod(f[3]), c.width / 1048576.0 * points, 0.0005);
    EXPECT_NEAR(std::stod(f[4]), c.height / 1048576.0 * points, 0.0005);
    EXPECT_NEAR(std::stod(f[5]), c.depth / 1048576.0 * points, 0.0005);
    auto g = std::find_if(gf.glyphs.begin(), gf.glyphs.end(),
                          [&](const ProofGlyph& pg) { return pg.code == code; });
    ASSERT_NE(g, gf.glyphs.end());
    // The ink box from the GF file against the advance.
    EXPECT_EQ(std::stoi(f[7]), -g->raster.x_offset);
    double advance = c.width / 1048576.0 * points * ppp;
    EXPECT_NEAR(std::stod(f[8]), advance - (g->raster.width - g->raster.x_offset), 0.051);
    ++records;
  }
  EXPECT_EQ(records, 36u);
}

TEST(ProofMode, ProgramsPastStep255ReadBackFromTheTfmSvWrites) {
  // 402 kerns come before A's program, so sv's TFM reaches it through a
  // redirecting word at the start of the table.
  sv::test::TempDir dir;
  dir.write("far.sv",
            "startfont(10); usepen(roundpen(90));\n"
            "loop c = \"A\", \"B\", \"C\":\n"
            "  newglyph(c, 500, 700, 0); dot(at(250, 350)); shipglyph;\n"
            "endloop\n"
            "pairs \"B\": loop i = 1 by 1 through 200: i kerning 0.01, endloop \"A\" kerning "
            "0.02;\n"
            "pairs \"C\": loop i = 1 by 1 through 200: i kerning 0.03, endloop \"B\" kerning "
            "0.04;\n"
            "pairs \"A\": kernnext(\"B\", -60);\n"
            "finish\n");
  ASSERT_EQ(run_sv(dir, "\\printmode 300; include far").exit_code, 0);
  std::string error;
  std::optional<TfmFont> tfm = read_tfm(dir.read("far.tfm"), error);
  ASSERT_TRUE(tfm) << error;
  EXPECT_GT(tfm->program.size(), 400u);
  EXPECT_TRUE(tfm->notes.empty());
  EXPECT_EQ(spelled(set_line(*tfm, "ABCBA", 0)), "A<k>B<k>C<k>B<k>A");
}

}  // namespace
}  // namespace sv::font::test
