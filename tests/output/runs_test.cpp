// Whole runs of sv that make font files: the glyph file and the metric file
// named after the job in the current directory, what the terminal and the
// transcript say about them, files that cannot be written (another name is
// asked for, or the run ends when nobody can be asked), a run cut short by a
// fatal error that still closes its glyph file, the capacity errors of the
// metric tables, and a font editor that opens our files when one is
// installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/output/gf_reader.h"
#include "tests/output/output_fixture.h"
#include "tests/output/tfm_reader.h"
#include "tests/support/process.h"
#include "tests/support/sv_run.h"

namespace sv::test {
namespace {

// A run of prog.sv in a directory that stays for the test to look into.
struct FontRun {
  TempDir dir;
  ProcessResult result;
  std::string log() const { return dir.read("prog.log"); }
  std::string file(const std::string& name) const { return file_contents(dir.file(name)); }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }
};

// An empty program runs the prog.sv already in the directory.
void run_font(FontRun& run, const std::string& program, std::vector<std::string> options,
              const std::string& typed = "") {
  if (!program.empty()) run.dir.write("prog.sv", program);
  options.push_back("prog");
  run.result = run_process({.program = "sv",
                            .args = options,
                            .input = typed,
                            .cwd = run.dir.path(),
                            .env = {{"SOURCE_DATE_EPOCH", "1700000000"}}});
}

// Two glyphs with their metrics, a kern between them, and the metric file
// asked for.
const std::string two_glyphs =
    "nominalsize := 10; xdensity := 1; ydensity := 1;\n"
    "glyphcode := 65; glyphwidth := 5; glyphheight := 7; glyphdepth := 1; glyphdx := 6;\n"
    "deliver blankimage;\n"
    "glyphcode := 66; glyphwidth := 6; glyphheight := 7; glyphdepth := 0; glyphdx := 7;\n"
    "deliver blankimage;\n"
    "ligkern \"A\": \"B\" kerning -0.5; fontparam 1: 0, 3;\n"
    "writemetrics := 1;\n";

TEST(FontRuns, AGlyphFileAndAMetricFileNamedAfterTheJob) {
  FontRun run;
  run_font(run, two_glyphs + "finish\n", {"-i", "-trap", "-n"});
  EXPECT_EQ(run.result.exit_code, 0) << run.result.out;
  const std::string& out = run.result.out;
  EXPECT_TRUE(has(out, "(prog.sv [65] [66] )")) << out;
  EXPECT_TRUE(has(out, "\nFont metrics written on prog.tfm.\n")) << out;
  EXPECT_TRUE(has(out, "\nOutput written on prog.72gf (2 glyphs, ")) << out;
  EXPECT_TRUE(has(out, "\nTranscript written on prog.log.")) << out;

  const GfFile gf = decode_gf(run.file("prog.72gf"));
  ASSERT_TRUE(gf.problems.empty()) << gf.problems.front();
  ASSERT_EQ(gf.glyphs.size(), 2u);
  EXPECT_EQ(gf.comment, " SCRIVELLE output 2023.11.14:2213");
  EXPECT_EQ(gf.locator('A')->dx, 6 * 65536);
  EXPECT_EQ(gf.design_size, 10 << 20);

  const TfmFile tfm = decode_tfm(run.file("prog.tfm"));
  ASSERT_TRUE(tfm.problems.empty()) << tfm.problems.front();
  EXPECT_EQ(tfm.bc, 'A');
  EXPECT_EQ(tfm.ec, 'B');
  EXPECT_EQ(tfm.width_of('A'), 1 << 19) << "5pt of 10pt";
  EXPECT_EQ(gf.locator('A')->width, tfm.width_of('A'));
  EXPECT_EQ(gf.locator('B')->width, tfm.width_of('B'));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(gf.check_sum[k], tfm.header[k]) << k;
  EXPECT_EQ(tfm.design_size(), 10 << 20);
  EXPECT_EQ(tfm.depth[tfm.glyph('B')->depth_index], 0);
  EXPECT_EQ(tfm.kern[tfm.lig_kern[tfm.program_start('A')].remainder], -52429)
      << "-0.05 of the design size";
  EXPECT_EQ(tfm.np, 2);
}

TEST(FontRuns, TheStatisticsOfTheRunInTheTranscript) {
  FontRun run;
  run_font(run, two_glyphs + "logstats := 1;\nfinish\n", {"-i", "-trap", "-n"});
  const std::string log = run.log();
  EXPECT_TRUE(has(log, "Here is how much of SCRIVELLE's memory you used:\n")) << log;
  EXPECT_TRUE(has(log, " words of memory out of 65531\n")) << log;
  EXPECT_TRUE(has(log,
                  "(You used 3w,2h,2d,1i,1l,1k,0e,2p metric file positions\n"
                  "  out of 256w,16h,16d,64i,5000l,500k,256e,50p)\n"))
      << log;
}

TEST(FontRuns, NoMetricFileUnlessAskedAndNoGlyphFileWhenNothingWasDelivered) {
  FontRun glyphs_only;
  run_font(glyphs_only, "xdensity := 0; deliver blankimage; finish\n", {"-i", "-trap", "-n"});
  EXPECT_TRUE(glyphs_only.exists("prog.gf"));
  EXPECT_FALSE(glyphs_only.exists("prog.tfm"));
  EXPECT_TRUE(has(glyphs_only.result.out, "Output written on prog.gf (1 glyph, "))
      << glyphs_only.result.out;
  FontRun nothing;
  run_font(nothing, "x = 1; finish\n", {"-i", "-trap", "-n"});
  EXPECT_FALSE(nothing.exists("prog.gf"));
  EXPECT_FALSE(has(nothing.result.out, "Output written")) << nothing.result.out;
  // With proof marks negative glyphs keep their metrics but are not drawn.
  FontRun metrics_only;
  run_font(metrics_only, "proofmarks := -1; writemetrics := 1; deliver blankimage; finish\n",
           {"-i", "-trap", "-n"});
  EXPECT_FALSE(metrics_only.exists("prog.gf"));
  const TfmFile tfm = decode_tfm(metrics_only.file("prog.tfm"));
  EXPECT_NE(tfm.glyph(0), nullptr);
}

TEST(FontRuns, ARunCutShortStillClosesItsGlyphFile) {
  // The input ends without the end command: a fatal error in batch mode.
  FontRun run;
  run_font(run, "deliver blankimage; glyphcode := 1; deliver blankimage;\n", {"-i", "-trap", "-b"});
  EXPECT_EQ(run.result.exit_code, 3);
  const GfFile gf = decode_gf(run.file("prog.gf"));
  EXPECT_TRUE(gf.problems.empty()) << gf.problems.front();
  EXPECT_EQ(gf.glyphs.size(), 2u);
  EXPECT_EQ(gf.locators.size(), 2u);
  EXPECT_TRUE(has(run.log(), "Output written on prog.gf (2 glyphs, ")) << run.log();
}

TEST(FontRuns, AGlyphFileThatCannotBeWrittenAsksForAnotherName) {
  FontRun run;
  std::filesystem::create_directory(run.dir.file("prog.gf"));
  run_font(run, "deliver blankimage; finish\n", {"-i", "-trap", "-s"}, "other\n");
  const std::string& out = run.result.out;
  EXPECT_TRUE(has(out, "! Cannot write file 'prog.gf'.")) << out;
  EXPECT_TRUE(has(out, "Please type another glyph file name: ")) << out;
  EXPECT_TRUE(has(out, "Output written on other.gf (1 glyph, ")) << out;
  const GfFile gf = decode_gf(run.file("other.gf"));
  EXPECT_TRUE(gf.problems.empty()) << gf.problems.front();
}

TEST(FontRuns, InBatchModeAFileThatCannotBeWrittenEndsTheRun) {
  FontRun gf_blocked;
  std::filesystem::create_directory(gf_blocked.dir.file("prog.gf"));
  run_font(gf_blocked, "writemetrics := 1; deliver blankimage; finish\n", {"-i", "-trap", "-b"});
  EXPECT_EQ(gf_blocked.result.exit_code, 3);
  std::string log = gf_blocked.log();
  EXPECT_TRUE(has(log, "! Cannot write file 'prog.gf'.")) << log;
  EXPECT_TRUE(has(log, "this mode cannot ask")) << log;
  // The metric file is still written; the transcript is closed properly.
  EXPECT_TRUE(has(log, "Font metrics written on prog.tfm.")) << log;
  EXPECT_NE(decode_tfm(gf_blocked.file("prog.tfm")).glyph(0), nullptr);
  EXPECT_EQ(log.back(), '\n');

  FontRun tfm_blocked;
  std::filesystem::create_directory(tfm_blocked.dir.file("prog.tfm"));
  run_font(tfm_blocked, "writemetrics := 1; deliver blankimage; finish\n", {"-i", "-trap", "-b"});
  EXPECT_EQ(tfm_blocked.result.exit_code, 3);
  log = tfm_blocked.log();
  EXPECT_TRUE(has(log, "! Cannot write file 'prog.tfm'.")) << log;
  EXPECT_EQ(count(log, "! Cannot write"), 1u) << "asked once, not again" << log;
  EXPECT_TRUE(has(log, "Output written on prog.gf (1 glyph, ")) << log;
  const GfFile gf = decode_gf(tfm_blocked.file("prog.gf"));
  EXPECT_TRUE(gf.problems.empty()) << gf.problems.front();
  ASSERT_EQ(gf.locators.size(), 1u);
}

TEST(FontRuns, AReadOnlyDirectory) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write into a read-only directory";
  FontRun run;
  // The transcript cannot be written where the job runs: the terminal names
  // it, and a batch run, which cannot ask for another name, ends there.
  // Nothing is written into the directory, neither the transcript nor the
  // glyph file.
  run.dir.write("prog.sv", "deliver blankimage; finish\n");
  std::filesystem::permissions(
      run.dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  run_font(run, "", {"-i", "-trap", "-b"});
  std::filesystem::permissions(run.dir.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(run.result.exit_code, 3);
  EXPECT_TRUE(has(run.result.out, "! Cannot write file 'prog.log'.")) << run.result.out;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(run.dir.path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"prog.sv"});
}

TEST(FontRuns, TheCapacitiesOfTheMetricTables) {
  struct Case {
    const char* program;
    const char* message;
  } cases[] = {
      {"ligkern loop k = 1 by 1 through 50 * 100 + 1: \"a\" kerning 1, endloop \"a\" kerning 1;",
       "! Capacity exceeded [ligkern table size=5000]"},
      {"ligkern loop k = 1 by 1 through 501: \"a\" kerning k, endloop \"a\" kerning 0;",
       "! Capacity exceeded [kerning=500]"},
      {"loop k = 0 by 1 through 256: stackable k: 1, 2, 3, 4; endloop",
       "! Capacity exceeded [stackable=256]"},
  };
  for (const Case& c : cases) {
    FontRun run;
    run_font(run, std::string(c.program) + "\nfinish\n", {"-i", "-trap", "-b"});
    EXPECT_EQ(run.result.exit_code, 3) << c.program;
    EXPECT_TRUE(has(run.log(), c.message)) << c.program << run.log();
  }
}

// FontForge, when it is installed, must take our files as a font editor
// does: the glyph file gives the character set and the widths, the metric
// file the design size and the heights.
TEST(FontRuns, AFontEditorOpensOurFiles) {
  const char* python = "/usr/bin/python3";
  if (std::system("/usr/bin/python3 -c 'import fontforge' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "FontForge's Python module (python3-fontforge) is not installed";
  FontRun run;
  run_font(run, two_glyphs + "finish\n", {"-i", "-trap", "-n"});
  ASSERT_EQ(run.result.exit_code, 0);
  run.dir.write("check.py",
                "import fontforge\n"
                "f = fontforge.open('prog.72gf')\n"
                "for g in f.glyphs(): print('glyph', g.encoding, g.width)\n"
                "t = fontforge.font()\n"
                "t.encoding = 'UnicodeBmp'\n"
                "for c in (65, 66): t.createChar(c)\n"
                "t.mergeFeature('prog.tfm')\n"
                "print('design', t.design_size)\n"
                "for c in (65, 66): print('height', c, t[c].texheight)\n");
  const ProcessResult r =
      run_process({.program = python, .args = {"check.py"}, .cwd = run.dir.path()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "glyph 65 500\n")) << r.out;
  EXPECT_TRUE(has(r.out, "glyph 66 600\n")) << r.out;
  EXPECT_EQ(count(r.out, "glyph "), 2u) << r.out;
  EXPECT_TRUE(has(r.out, "design 10.0\n")) << r.out;
  EXPECT_TRUE(has(r.out, "height 65 699\n") || has(r.out, "height 65 700\n")) << r.out;
}

// Boxes filled by the program, delivered, and read back pixel by pixel.
TEST(FontRuns, TheGlyphsDrawnByAProgramComeBackPixelForPixel) {
  const std::string program =
      "bracketpair ( );\n"
      "macro box(value a, b, c, d, w) = augment v outline (a,b)~~handles (a,b) andalso"
      " (c,b)~~(c,b)~~handles (c,b) andalso (c,d)~~(c,d)~~handles (c,d) andalso"
      " (a,d)~~(a,d)~~handles (a,d) andalso (a,b)~~closed usingweight w endmacro;\n"
      "image v;\n"
      "v := blankimage; box(0, 0, 10, 5, 1); box(3, -2, 5, 12, 1);"
      " glyphcode := 65; deliver v;\n"
      "v := blankimage; box(0, 0, 20, 20, 1); box(5, 5, 15, 15, -1);"
      " glyphcode := 66; deliver v;\n"
      "v := blankimage; box(-300, 100, -290, 400, 2); box(0, 0, 200, 1, 1);"
      " xshift := 2; yshift := -1; glyphcode := 67; deliver v;\n"
      "finish\n";
  FontRun run;
  run_font(run, program, {"-i", "-trap", "-n"});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out;
  const GfFile gf = decode_gf(run.file("prog.gf"));
  ASSERT_TRUE(gf.problems.empty()) << gf.problems.front();
  // box(a, b, c, d) covers columns a..c-1 of rows b..d-1.
  auto box = [](int32_t a, int32_t b, int32_t c, int32_t d, int32_t w) {
    std::vector<Span> spans;
    for (int32_t row = b; row < d; ++row) spans.push_back({row, a, c, w});
    return spans;
  };
  auto join = [](std::vector<Span> x, const std::vector<Span>& y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
  };
  EXPECT_EQ(gf.glyph(65)->black, black_pixels(join(box(0, 0, 10, 5, 1), box(3, -2, 5, 12, 1))));
  EXPECT_EQ(gf.glyph(66)->black, black_pixels(join(box(0, 0, 20, 20, 1), box(5, 5, 15, 15, -1))));
  EXPECT_EQ(gf.glyph(67)->black,
            black_pixels(join(box(-300, 100, -290, 400, 2), box(0, 0, 200, 1, 1)), 2, -1));
}

}  // namespace
}  // namespace sv::test
