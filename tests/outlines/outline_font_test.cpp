// The outline font end to end: sv in plain's outline mode writes <job>.ufo
// beside the glyph file; fontTools' ufoLib and FontForge read it with its
// names, widths, kerns and ligatures; fontmake compiles it (through
// tools/outline-fonts) and FreeType renders the OpenType font, whose pixels
// must agree with the glyph file of the same run and, more loosely, with a
// run at 600 dots per inch. A glyph whose image is raster only is named in
// the transcript and left out. Tests that need /usr/bin/python3 with
// fontTools and FontForge, or fontmake, skip without them.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fontutil/gf_reader.h"
#include "tests/support/process.h"

namespace sv::test {
namespace {

namespace fs = std::filesystem;

bool shell_succeeds(const std::string& command) {
  ProcessResult r = run_process({.program = "/bin/sh", .args = {"-c", command}});
  return r.exit_code == 0;
}

bool have_font_readers() {
  return shell_succeeds("/usr/bin/python3 -c 'import fontTools.ufoLib, fontforge' 2>/dev/null");
}

bool have_fontmake() { return shell_succeeds("command -v fontmake >/dev/null"); }

// A run of sv in a fresh directory; the directory stays for the checks.
struct FontRun {
  TempDir dir;
  ProcessResult result;
  std::string log;
};

void run_sv(FontRun& run, const std::string& first_line) {
  run.result = run_process({.program = "sv",
                            .args = {first_line},
                            .cwd = run.dir.path(),
                            .env = {{"SOURCE_DATE_EPOCH", "1700000000"}}});
}

// Glyphs made every way the outlines must follow: an outline with its
// counter erased, straight and S-shaped strokes, an image flipped, moved
// and added to itself with a hole erased from its bar, one stretched and
// one turned, one sifted to its overlaps and one erased beyond its black,
// which only pixels can say.
const char* fixture_program = R"(outlinemode;
startfont(10);
fontxheight(500);
usepen(roundpen(90));
image part;
newglyph("O", 600, 700, 0);
fillshape(oval(at(300, 350), 500du, 700du)); eraseshape(oval(at(300, 350), 320du, 520du));
shipglyph;
newglyph("I", 300, 700, 0);
sweep(at(150, 45) straight at(150, 655));
shipglyph;
newglyph("S", 600, 700, 0);
sweep(at(500, 600) {west} ~~ at(300, 655) {west} ~~ at(100, 500) {south} ~~ at(300, 350) {east}
  ~~ at(500, 200) {south} ~~ at(300, 45) {west} ~~ at(100, 100));
shipglyph;
newglyph("H", 600, 700, 0);
part := blankimage; augment part stroke at(100, 45) straight at(100, 655) usingnib currentnib;
canvas := part + (part xresized -1 moved (600du, 0));
sweep(at(100, 350) straight at(500, 350));
eraseshape(box(at(250, 330), at(350, 370)));
shipglyph;
newglyph("L", 500, 700, 0);
part := blankimage; augment part stroke at(50, 23) straight at(50, 327) usingnib roundpen(45);
canvas := part resized 2;
part := blankimage; augment part stroke at(0, 0) straight at(0, 300) usingnib currentnib;
canvas := canvas + (part turned -90 moved at(100, 45));
shipglyph;
newglyph("X", 600, 700, 0);
sweep(at(100, 45) straight at(500, 655)); sweep(at(100, 655) straight at(500, 45));
sift canvas retaining (2, 4095);
shipglyph;
newglyph("T", 600, 700, 0);
sweep(at(300, 45) straight at(300, 655)); eraseshape(box(at(200, 600), at(400, 800)));
shipglyph;
pairs "H": kernnext("O", -30), ligaturenext("I", "L");
finish
)";

// --- Pixels --------------------------------------------------------------------------

// Black pixels by (column, row), rows counting up as in the glyph file,
// with a grid over their box for looking them up.
struct Pixels {
  std::vector<std::pair<int64_t, int64_t>> black;
  int64_t left = 0, bottom = 0, width = 0, height = 0;
  std::vector<uint8_t> grid;
  void sort() {
    if (black.empty()) return;
    int64_t right = black[0].first, top = black[0].second;
    left = right;
    bottom = top;
    for (auto [m, n] : black) {
      left = std::min(left, m);
      right = std::max(right, m);
      bottom = std::min(bottom, n);
      top = std::max(top, n);
    }
    width = right - left + 1;
    height = top - bottom + 1;
    grid.assign(size_t(width * height), 0);
    for (auto [m, n] : black) grid[size_t((n - bottom) * width + (m - left))] = 1;
  }
  bool has(int64_t m, int64_t n) const {
    if (m < left || m >= left + width || n < bottom || n >= bottom + height) return false;
    return grid[size_t((n - bottom) * width + (m - left))] != 0;
  }
};

// Through the reader's raster of the character, whichever way it holds
// the pixels.
Pixels gf_pixels(const font::GfChar& ch) {
  Pixels p;
  std::string why;
  std::optional<font::CharRaster> r = font::tight_raster(ch, why);
  EXPECT_TRUE(r.has_value()) << why;
  if (!r) return p;
  for (int32_t y = 0; y < r->height; ++y)
    for (int32_t x = 0; x < r->width; ++x)
      if (r->black(x, y)) p.black.push_back({x - r->x_offset, r->y_offset - y});
  p.sort();
  return p;
}

Pixels bitmap_pixels(const FT_Bitmap& b, int64_t left, int64_t top) {
  Pixels p;
  for (unsigned j = 0; j < b.rows; ++j)
    for (unsigned i = 0; i < b.width; ++i)
      if (b.buffer[j * b.pitch + i / 8] & (0x80 >> (i % 8)))
        p.black.push_back({left + int64_t(i), top - 1 - int64_t(j)});
  p.sort();
  return p;
}

// A pixel is black when its centre is inside: the outline as the font has
// it, flattened finely (at large sizes FreeType would otherwise flatten
// curves to half a pixel). The fonts carry no hints; a TrueType glyph is
// loaded unhinted (hinted, FreeType would round its points to whole
// pixels), an OpenType one through the charstrings' own loader, which moves
// nothing without hints and keeps the fractions of a unit (the unhinted
// path reads whole units, a fraction cut off).
Pixels ft_pixels(FT_Face face, FT_UInt index) {
  const bool charstrings = std::string(FT_Get_Font_Format(face)) == "CFF";
  const FT_Int32 load = charstrings ? FT_LOAD_TARGET_MONO : FT_LOAD_NO_HINTING;
  if (FT_Load_Glyph(face, index, load | FT_LOAD_NO_BITMAP) != 0) return {};
  face->glyph->outline.flags |= FT_OUTLINE_HIGH_PRECISION;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return {};
  return bitmap_pixels(face->glyph->bitmap, face->glyph->bitmap_left, face->glyph->bitmap_top);
}

// The contours of a glyph file of the outline font folder, rendered as
// they stand (in 64ths of a unit, a unit being a pixel).
Pixels glif_pixels(FT_Library library, const std::string& glif) {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  std::istringstream in(glif);
  std::vector<std::pair<FT_Vector, char>> contour;
  for (std::string line; std::getline(in, line);) {
    if (line.find("<contour>") != std::string::npos) contour.clear();
    if (line.find("<point") != std::string::npos) {
      auto number = [&](const char* key) {
        const size_t at = line.find(key) + std::string(key).size();
        return FT_Pos(std::llround(std::stod(line.substr(at)) * 64));
      };
      const bool on = line.find("type=") != std::string::npos;
      contour.push_back(
          {{number("x=\""), number("y=\"")}, char(on ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CUBIC)});
    }
    if (line.find("</contour>") != std::string::npos && !contour.empty()) {
      // The last point closes the contour: it goes first.
      points.push_back(contour.back().first);
      tags.push_back(contour.back().second);
      for (size_t k = 0; k + 1 < contour.size(); ++k) {
        points.push_back(contour[k].first);
        tags.push_back(contour[k].second);
      }
      ends.push_back(short(points.size() - 1));
    }
  }
  if (points.empty()) return {};
  FT_Outline outline{};
  outline.n_points = short(points.size());
  outline.n_contours = short(ends.size());
  outline.points = points.data();
  outline.tags = tags.data();
  outline.contours = ends.data();
  outline.flags = FT_OUTLINE_HIGH_PRECISION;
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  const int64_t left = box.xMin >> 6, bottom = box.yMin >> 6;
  const int64_t right = (box.xMax + 63) >> 6, top = (box.yMax + 63) >> 6;
  FT_Outline_Translate(&outline, -left * 64, -bottom * 64);
  FT_Bitmap b;
  FT_Bitmap_Init(&b);
  b.rows = unsigned(top - bottom);
  b.width = unsigned(right - left);
  b.pitch = int((b.width + 7) / 8);
  b.pixel_mode = FT_PIXEL_MODE_MONO;
  std::vector<unsigned char> buffer(size_t(b.pitch) * b.rows);
  b.buffer = buffer.data();
  if (FT_Outline_Get_Bitmap(library, &outline, &b) != 0) return {};
  return bitmap_pixels(b, left, top);
}

// The pixels black in one and white in the other, against the boundary
// pixels of the first: those of either colour with a neighbour of the
// other.
struct Agreement {
  size_t differing = 0, boundary = 0;
  double share() const { return boundary == 0 ? 0 : double(differing) / double(boundary); }
};

Agreement agreement(const Pixels& a, const Pixels& b) {
  Agreement g;
  const std::pair<int64_t, int64_t> around[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  std::vector<std::pair<int64_t, int64_t>> white_edge;
  for (auto [m, n] : a.black) {
    if (!b.has(m, n)) ++g.differing;
    bool edge = false;
    for (auto [dm, dn] : around)
      if (!a.has(m + dm, n + dn)) {
        edge = true;
        white_edge.push_back({m + dm, n + dn});
      }
    g.boundary += edge ? 1 : 0;
  }
  std::sort(white_edge.begin(), white_edge.end());
  g.boundary += size_t(std::unique(white_edge.begin(), white_edge.end()) - white_edge.begin());
  for (auto [m, n] : b.black)
    if (!a.has(m, n)) ++g.differing;
  return g;
}

class FreeTypeFont {
 public:
  explicit FreeTypeFont(const std::string& path = "") {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    if (library_ != nullptr && !path.empty() && FT_New_Face(library_, path.c_str(), 0, &face_) != 0)
      face_ = nullptr;
  }
  ~FreeTypeFont() {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  FT_Library library() const { return library_; }
  FT_Face face() const { return face_; }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// The largest and the middle share of differing pixels over the glyphs
// compared (those without a limit of their own).
struct Shares {
  double worst = 0, median = 0;
};

std::ostream& operator<<(std::ostream& out, const Shares& s) {
  return out << "worst share " << s.worst << ", median " << s.median;
}

// Each glyph of the glyph file that `render` gives pixels for is compared
// with them: the share of differing pixels is at most the limit, or the
// glyph's own limit.
template <typename Render>
Shares expect_agreement(const font::GfFont& gf, Render render, double limit, size_t expected_glyphs,
                        const std::map<int, double>& own_limits = {}) {
  size_t compared = 0;
  std::vector<double> shares;
  for (int code = 0; code < 256; ++code) {
    if (!gf.chars[code]) continue;
    std::optional<Pixels> rendered = render(code);
    if (!rendered) continue;
    ++compared;
    const Agreement g = agreement(gf_pixels(*gf.chars[code]), *rendered);
    EXPECT_GT(g.boundary, 0u) << "glyph " << code << " has no black pixels";
    const auto own = own_limits.find(code);
    if (own == own_limits.end()) shares.push_back(g.share());
    EXPECT_LE(g.share(), own == own_limits.end() ? limit : own->second)
        << "glyph " << code << ": " << g.differing << " of " << g.boundary
        << " boundary pixels differ";
  }
  EXPECT_EQ(compared, expected_glyphs);
  if (shares.empty()) return {};
  std::sort(shares.begin(), shares.end());
  return {shares.back(), shares[shares.size() / 2]};
}

// The compiled font at ppem (in 64ths).
auto compiled_glyphs(const FreeTypeFont& font, FT_F26Dot6 ppem) {
  EXPECT_NE(font.face(), nullptr);
  if (font.face() != nullptr) {
    EXPECT_EQ(FT_Set_Char_Size(font.face(), 0, ppem, 72, 72), 0);
  }
  return [&font](int code) -> std::optional<Pixels> {
    if (font.face() == nullptr) return std::nullopt;
    const FT_UInt index = FT_Get_Char_Index(font.face(), FT_ULong(code));
    if (index == 0) return std::nullopt;
    return ft_pixels(font.face(), index);
  };
}

// The glyph files of the folder, rendered as they stand.
auto folder_glyphs(const FreeTypeFont& ft, const std::string& ufo) {
  return [&ft, ufo](int code) -> std::optional<Pixels> {
    const std::string name =
        code >= '0' && code <= '9'
            ? std::vector<std::string>{"zero", "one", "two",   "three", "four",
                                       "five", "six", "seven", "eight", "nine"}[code - '0']
            : std::string(1, char(code)) + "_";
    std::ifstream in(ufo + "/glyphs/" + name + ".glif");
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return glif_pixels(ft.library(), text.str());
  };
}

std::optional<font::GfFont> read_glyph_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string error;
  std::optional<font::GfFont> gf = font::read_gf(bytes.str(), error);
  EXPECT_TRUE(gf.has_value()) << path << ": " << error;
  return gf;
}

std::string compile_fonts(const TempDir& dir, const std::string& job) {
  ProcessResult r = run_process({.program = std::string(SV_SOURCE_DIR) + "/tools/outline-fonts",
                                 .args = {job + ".ufo"},
                                 .cwd = dir.path(),
                                 .timeout_seconds = 120});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(fs::exists(dir.file(job + ".ttf")));
  return dir.file(job + ".otf");
}

// --- The fixture -------------------------------------------------------------------

class OutlineFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new FontRun;
    run_->dir.write("fixture.sv", fixture_program);
    // An outline font of an earlier run, which the new one replaces whole.
    fs::create_directories(run_->dir.file("fixture.ufo/glyphs"));
    run_->dir.write("fixture.ufo/glyphs/Z_.glif", "an old glyph");
    run_sv(*run_, "\\include fixture");
    run_->log = run_->dir.read("fixture.log");
  }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  static FontRun* run_;
};

FontRun* OutlineFixture::run_ = nullptr;

TEST_F(OutlineFixture, WritesTheFolderAndLeavesOutTheRasterOnlyGlyph) {
  EXPECT_EQ(run_->result.exit_code, 0) << run_->result.out;
  const std::string glyphs = run_->dir.file("fixture.ufo/glyphs");
  for (const char* file : {"O_.glif", "I_.glif", "S_.glif", "H_.glif", "L_.glif"})
    EXPECT_TRUE(fs::exists(glyphs + "/" + file)) << file;
  EXPECT_FALSE(fs::exists(glyphs + "/X_.glif"));
  EXPECT_FALSE(fs::exists(glyphs + "/T_.glif"));
  EXPECT_FALSE(fs::exists(glyphs + "/Z_.glif")) << "the earlier folder is not replaced whole";
  EXPECT_NE(run_->log.find("The outline font leaves out glyph 88: its image went through a sift"),
            std::string::npos)
      << run_->log;
  EXPECT_NE(run_->log.find("The outline font leaves out glyph 84: an erasure reached beyond"),
            std::string::npos)
      << run_->log;
  EXPECT_NE(run_->result.out.find("Outline font written on fixture.ufo (5 glyphs)."),
            std::string::npos)
      << run_->result.out;
  // Only the finished folder is there, no temporary beside it.
  for (const auto& e : fs::directory_iterator(run_->dir.path()))
    EXPECT_EQ(e.path().filename().string().rfind(".fixture.ufo", 0), std::string::npos);
  // The glyph file still has every glyph, the raster-only one included.
  std::optional<font::GfFont> gf = read_glyph_file(run_->dir.file("fixture.7227gf"));
  ASSERT_TRUE(gf);
  EXPECT_TRUE(gf->chars['X'].has_value());
  EXPECT_TRUE(gf->chars['T'].has_value());
}

TEST_F(OutlineFixture, FontToolsAndFontForgeReadNamesWidthsKernsAndLigatures) {
  if (!have_font_readers()) GTEST_SKIP() << "/usr/bin/python3 lacks fontTools or fontforge";
  ProcessResult r =
      run_process({.program = "/usr/bin/python3",
                   .args = {std::string(SV_SOURCE_DIR) + "/tests/outlines/read_outline_font.py",
                            run_->dir.file("fixture.ufo")}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string& o = r.out;
  for (const char* line :
       {"ufolib glyph H 0048 600 ", "ufolib glyph I 0049 300 1", "ufolib glyph O 004F 600 2",
        "ufolib glyph S 0053 600 1", "ufolib glyph L 004C 500 ", "ufolib kern H O -30",
        "ufolib info unitsPerEm 1000", "ufolib info ascender 700", "ufolib info descender 0",
        "ufolib info xHeight 500", "ufolib info capHeight 700", "fontforge glyph H 0048 600",
        "fontforge glyph L 004C 500", "fontforge kern H O -30", "fontforge liga L H I"})
    EXPECT_NE(o.find(line), std::string::npos) << line << "\n" << o;
  EXPECT_EQ(o.find(" X "), std::string::npos) << o;
  EXPECT_EQ(o.find(" T "), std::string::npos) << o;
}

// The folder's contours agree with the glyph file closely, and so does the
// OpenType font compiled from them, which keeps their fractions of a unit.
TEST_F(OutlineFixture, OutlinesAgreeWithTheGlyphFileOfTheSameRun) {
  std::optional<font::GfFont> gf = read_glyph_file(run_->dir.file("fixture.7227gf"));
  ASSERT_TRUE(gf);
  gf->chars['X'].reset();  // not in the outline font
  gf->chars['T'].reset();
  // The L was stretched from a glyph of half its size: its glyph file has
  // blocks of 2 by 2 pixels along the boundary where the outline runs
  // smoothly.
  FreeTypeFont ft;
  std::cout << "folder, "
            << expect_agreement(*gf, folder_glyphs(ft, run_->dir.file("fixture.ufo")), 0.01, 5,
                                {{'L', 0.5}})
            << "\n";
  if (!have_fontmake()) GTEST_SKIP() << "fontmake is not installed";
  FreeTypeFont otf(compile_fonts(run_->dir, "fixture"));
  // An em of 1000 pixels: the outline mode's ppem.
  std::cout << "compiled, "
            << expect_agreement(*gf, compiled_glyphs(otf, 1000 * 64), 0.01, 5, {{'L', 0.5}})
            << "\n";
}

// --- The demo font -------------------------------------------------------------------

// The 36 glyphs' folder agrees with the glyph file of its run within 1% of
// the boundary pixels; compiled, the fonts have them all by name, and agree
// with the same glyph file (the TrueType font loosely) and, loosely, with
// one of 600 dpi.
TEST(DemoOutlineFont, ThirtySixGlyphsAgreeWithTheOutlineAndThe600DpiGlyphFiles) {
  FontRun outline, print;
  const std::string demo = std::string(SV_SOURCE_DIR) + "/examples/demo.sv";
  fs::copy_file(demo, outline.dir.file("demo.sv"));
  fs::copy_file(demo, print.dir.file("demo.sv"));
  run_sv(outline, "\\outlinemode; include demo");
  run_sv(print, "\\printmode 600; include demo");
  ASSERT_EQ(outline.result.exit_code, 0) << outline.result.out;
  ASSERT_EQ(print.result.exit_code, 0) << print.result.out;
  EXPECT_NE(outline.result.out.find("(36 glyphs)"), std::string::npos) << outline.result.out;
  std::optional<font::GfFont> same = read_glyph_file(outline.dir.file("demo.7227gf"));
  std::optional<font::GfFont> at600 = read_glyph_file(print.dir.file("demo.600gf"));
  ASSERT_TRUE(same && at600);
  FreeTypeFont ft;
  std::cout << "folder, "
            << expect_agreement(*same, folder_glyphs(ft, outline.dir.file("demo.ufo")), 0.01, 36)
            << "\n";
  if (!have_fontmake()) GTEST_SKIP() << "fontmake is not installed";
  FreeTypeFont otf(compile_fonts(outline.dir, "demo"));
  ASSERT_NE(otf.face(), nullptr);
  EXPECT_EQ(otf.face()->num_glyphs, 37);  // and .notdef
  if (have_font_readers()) {
    ProcessResult names =
        run_process({.program = "/usr/bin/python3",
                     .args = {"-c",
                              "import fontforge, sys\n"
                              "f = fontforge.open(sys.argv[1])\n"
                              "print(f.familyname, ' '.join(g.glyphname for g in f.glyphs()))\n",
                              outline.dir.file("demo.otf")}});
    EXPECT_NE(names.out.find("DEMOSANS .notdef zero one two three four five six seven eight "
                             "nine A B C D E F G H I J K L M N O P Q R S T U V W X Y Z"),
              std::string::npos)
        << names.out << names.err;
  }
  // Why these limits: the folder's contours rendered as they stand differ
  // in at most 0.85% of the boundary pixels (median 0.40%), where the
  // glyph file's own pixel decisions on the edges differ from FreeType's;
  // FreeType gives the OpenType points in 64ths of a pixel, cut towards the
  // lower left, which makes it 1.32% for the curved 2 and 3 (median 0.47%).
  // Points rounded to whole units, as fontmake does by default, made it 19%
  // (median 6.6%).
  const Shares otf_same = expect_agreement(*same, compiled_glyphs(otf, 1000 * 64), 0.015, 36);
  std::cout << "OpenType, " << otf_same << "\n";
  EXPECT_LE(otf_same.median, 0.006);
  // The TrueType font has whole units only: the nibs' corners on half
  // pixels all move half a pixel up and right, and with them one side of
  // each stroke. Measured: at most 19.2% (the V), median 6.6%.
  FreeTypeFont ttf(outline.dir.file("demo.ttf"));
  const Shares ttf_same = expect_agreement(*same, compiled_glyphs(ttf, 1000 * 64), 0.21, 36);
  std::cout << "TrueType, " << ttf_same << "\n";
  EXPECT_LE(ttf_same.median, 0.075);
  // 10 points at 600 dots per inch: 83.02 pixels to the em. The glyph file
  // has the round nib of 7.47 pixels as a polygon of half-pixel vertices, 7
  // pixels across, where the outline's stems are 7.47 pixels wide (the I's
  // covers 8 pixel centres). The folder's contours rendered at this size
  // differ as much as the compiled font: at most 21.7% (the I), median 5.8%.
  const Shares at_600 = expect_agreement(
      *at600, compiled_glyphs(otf, FT_F26Dot6(10 * 600 * 64 / 72.27 + 0.5)), 0.24, 36);
  std::cout << "600 dpi, " << at_600 << "\n";
  EXPECT_LE(at_600.median, 0.065);
}

}  // namespace
}  // namespace sv::test
