// The demo font of examples/ at 600 dots per inch, through the installed
// base: a clean run that ships every digit and capital, a glyph file and a
// metric file that decode, and every glyph drawn inside its box.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "tests/base/base_support.h"
#include "tests/output/gf_reader.h"
#include "tests/output/tfm_reader.h"

namespace sv::test {
namespace {

// The glyphs of the font: code, width, height and depth in design units.
struct DemoGlyph {
  char code;
  int width, height, depth;
};
std::vector<DemoGlyph> demo_glyphs() {
  std::vector<DemoGlyph> glyphs;
  for (char c = '0'; c <= '9'; ++c) glyphs.push_back({c, 560, 700, 0});
  const std::map<char, int> widths = {
      {'A', 660}, {'B', 620}, {'C', 660}, {'D', 680}, {'E', 560}, {'F', 530}, {'G', 700},
      {'H', 700}, {'I', 240}, {'J', 460}, {'K', 620}, {'L', 500}, {'M', 820}, {'N', 700},
      {'O', 740}, {'P', 580}, {'Q', 740}, {'R', 620}, {'S', 580}, {'T', 580}, {'U', 680},
      {'V', 640}, {'W', 920}, {'X', 620}, {'Y', 600}, {'Z', 580}};
  for (const auto& [c, w] : widths) glyphs.push_back({c, w, 700, c == 'Q' ? 60 : 0});
  return glyphs;
}

class DemoFontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = std::make_unique<TempDir>();
    dir->write("demo.sv", read_file(SV_SOURCE_DIR "/examples/demo.sv"));
    run = run_sv_in(dir->path(), {"\\printmode 600; include demo"});
  }
  static void TearDownTestSuite() { dir.reset(); }
  static std::unique_ptr<TempDir> dir;
  static ProcessResult run;
};
std::unique_ptr<TempDir> DemoFontTest::dir;
ProcessResult DemoFontTest::run;

TEST_F(DemoFontTest, RunsCleanlyAndWritesBothFiles) {
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(has(run.out, "Output written on demo.600gf (36 glyphs")) << run.out;
  EXPECT_TRUE(has(run.out, "demo.tfm")) << run.out;
}

TEST_F(DemoFontTest, EveryGlyphIsShippedWithBlackInsideItsBox) {
  const GfFile gf = decode_gf(read_file(dir->file("demo.600gf")));
  EXPECT_TRUE(gf.problems.empty()) << gf.problems.front();
  const double px_per_unit = 10 * 600 / 72.27 / 1000;
  for (const DemoGlyph& g : demo_glyphs()) {
    const GfGlyph* glyph = gf.glyph(g.code);
    ASSERT_NE(glyph, nullptr) << g.code;
    const int w = static_cast<int>(std::lround(g.width * px_per_unit));
    const int h = static_cast<int>(std::lround(g.height * px_per_unit));
    const int d = static_cast<int>(std::lround(g.depth * px_per_unit));
    int inside = 0, outside = 0;
    for (const auto& [m, n] : glyph->black) {
      // A pixel's column m spans m to m + 1, its row n spans n to n + 1.
      if (m >= 0 && m < w && n >= -d && n < h)
        ++inside;
      else if (m < -1 || m > w || n < -d - 1 || n > h)
        ++outside;  // more than a pixel outside the box
    }
    // At least a stem's worth: four pixels across, the whole height.
    EXPECT_GE(inside, 4 * h) << g.code << ": " << inside << " black pixels inside";
    EXPECT_EQ(outside, 0) << g.code;
    const GfLocator* loc = gf.locator(g.code);
    ASSERT_NE(loc, nullptr) << g.code;
    EXPECT_EQ(loc->dx, w * 65536) << g.code;  // the escapement is the rounded width
  }
  EXPECT_EQ(gf.glyphs.size(), demo_glyphs().size());
}

TEST_F(DemoFontTest, MetricFileDecodesWithWidthsKernsAndParameters) {
  const TfmFile tfm = decode_tfm(read_file(dir->file("demo.tfm")));
  ASSERT_TRUE(tfm.problems.empty()) << tfm.problems.front();
  EXPECT_EQ(tfm.design_size(), 10 << 20);
  for (const DemoGlyph& g : demo_glyphs()) {
    ASSERT_NE(tfm.glyph(g.code), nullptr) << g.code;
    // Widths in units of the design size, times 2^20: units / 1000.
    EXPECT_NEAR(tfm.width_of(g.code), g.width * 1048576.0 / 1000, 64) << g.code;
  }
  // A's program kerns V closer by 60 units.
  const TfmGlyph* a = tfm.glyph('A');
  ASSERT_EQ(a->tag, 1);
  bool kern_av = false;
  for (int k = tfm.program_start('A'); k < static_cast<int>(tfm.lig_kern.size()); ++k) {
    const TfmStep& s = tfm.lig_kern[k];
    if (s.next == 'V' && s.op >= 128)
      kern_av = std::abs(tfm.kern[256 * (s.op - 128) + s.remainder] + 60 * 1048576 / 1000) < 64;
    if (s.skip >= 128) break;
  }
  EXPECT_TRUE(kern_av);
  // Slant, space, stretch, shrink, x-height, quad, extra space.
  ASSERT_EQ(tfm.np, 7);
  const int expected[] = {0, 280, 140, 90, 500, 1000, 90};
  for (int k = 1; k < 7; ++k)
    EXPECT_NEAR(tfm.param[k], expected[k] * 1048576.0 / 1000, 64) << "parameter " << k + 1;
  // The coding scheme in the header: its length, then its letters.
  ASSERT_GE(tfm.header.size(), 48u);
  EXPECT_EQ(std::string(tfm.header.begin() + 9, tfm.header.begin() + 9 + tfm.header[8]),
            "DEMO CAPITALS");
}

}  // namespace
}  // namespace sv::test
