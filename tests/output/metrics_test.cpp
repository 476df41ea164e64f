// The metric statements seen from inside: each statement runs from a line
// and the tables it fills are inspected, with every error it can give and
// the repair that follows.
#include <gtest/gtest.h>

#include <string>

#include "interp/interpreter.h"
#include "tests/output/output_fixture.h"

namespace sv::test {
namespace {

// Runs metric statements from a line of text and looks directly at the tables they fill: tags and
// links per glyph, ligature and kern steps, recipes, header bytes, font parameters and dimensions.
// A tag says how the link of a glyph is read: as the next glyph of a chain, the first step of a
// program or the index of a recipe. Each statement adds to the tables left by the one before, so
// cases that need a fresh start call init_metrics(). No metric file is written; some tests place
// table entries by hand to reach a state that would take a very long program.
class MetricsTest : public OutputTest {
 protected:
  const Metrics& m() { return in.metrics; }
  const LigKernStep& step(int k) { return in.metrics.lig_kern_steps[k]; }
};

TEST_F(MetricsTest, SizeChainLinksEachGlyphToTheNext) {
  // A chain of three codes tags two glyphs: 60 links to 61 and 61 to 'c'. The second statement
  // starts a separate chain.
  run("sizechain 60: 61: \"c\"; sizechain 200: 201;");
  EXPECT_EQ(m().char_tag_code[60], TagSizeChain);
  EXPECT_EQ(m().char_link[60], 61);
  EXPECT_EQ(m().char_link[61], 'c');
  EXPECT_EQ(m().char_tag_code['c'], TagNone) << "the last of a chain has no successor";
  EXPECT_EQ(m().char_link[200], 201);
  EXPECT_EQ(in.errors.run_history, history_clean);
}

TEST_F(MetricsTest, AGlyphCanBeTaggedOnlyOnce) {
  struct Case {
    const char* second;
    const char* message;
  } cases[] = {
      {"sizechain 200: 5;", "! Glyph code 200 is already in a sizechain"},
      {"stackable 65: 1, 2, 3, 4;", "! Glyph A is already in a sizechain"},
  };
  // Both glyphs get their first tag here. The messages name a glyph by its character where it has
  // a printable one, so 65 shows as A and 100 as d, while 200 shows as a number.
  run("sizechain 200: 201; sizechain 65: 66;");
  for (const Case& c : cases) {
    new_log();
    run(c.second);
    EXPECT_NE(new_log().find(c.message), std::string::npos) << c.second;
  }
  EXPECT_EQ(m().char_link[200], 201) << "the first tag stays";
  EXPECT_EQ(m().char_tag_code[65], TagSizeChain);
  new_log();
  run("ligkern \"z\": \"a\" kerning 1; stackable \"z\": 1, 2, 3, 4;");
  EXPECT_NE(new_log().find("! Glyph z is already in a ligkern program"), std::string::npos);
  run("stackable 100: 1, 2, 3, 4; sizechain 100: 101;");
  EXPECT_NE(new_log().find("! Glyph d is already stackable"), std::string::npos);
}

TEST_F(MetricsTest, InvalidCodesBecomeZero) {
  for (const char* text : {"sizechain 256: 7;", "sizechain -1: 7;", "sizechain \"ab\": 7;"}) {
    // Each bad code ends up as glyph 0. Without the reset the second round would find glyph 0
    // already tagged and be refused for that reason.
    in.metrics.init_metrics();
    new_log();
    run(text);
    EXPECT_NE(new_log().find("! Invalid code has been replaced by 0"), std::string::npos) << text;
    EXPECT_EQ(m().char_link[0], 7) << text;
  }
  in.metrics.init_metrics();
  // 6.4 rounds to 6, and 255.4999 is just low enough to round to 255 and not to 256, which the
  // loop above shows to be invalid.
  run("sizechain 6.4: 255.4999;");
  EXPECT_EQ(m().char_link[6], 255) << "codes are rounded";
}

TEST_F(MetricsTest, LigKernStepsWithSharedKernsAndTheLastStepMarked) {
  run("ligkern \"f\": \"i\" == 12, \"l\" <==>:: 13, \"f\" kerning 2, \"a\" kerning -1.5,"
      " \"b\" kerning 2;");
  EXPECT_EQ(m().char_tag_code['f'], TagLigKern);
  EXPECT_EQ(m().char_link['f'], 0);
  ASSERT_EQ(m().lig_count, 5);
  EXPECT_EQ(step(0).next, 'i');
  EXPECT_EQ(step(0).op, LigReplaceBoth);
  EXPECT_EQ(step(0).remainder, 12);
  EXPECT_EQ(step(1).op, LigKeepBothSkipTwo);
  EXPECT_EQ(step(2).op, 128);
  // An op of 128 marks a kern, and remainder is then an index into kern_values. The kerns 2, -1.5,
  // 2 store two values, so the three steps hold 0, 1 and 0.
  EXPECT_EQ(step(2).remainder, 0);
  EXPECT_EQ(step(3).remainder, 1);
  EXPECT_EQ(step(4).remainder, 0) << "an equal kern shares its entry";
  ASSERT_EQ(m().kern_count, 2);
  EXPECT_EQ(m().kern_values[1], -3 * unity / 2);
  // A skip of 0 goes on to the very next step; 128 ends the program.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(step(k).skip, 0) << k;
  EXPECT_EQ(step(4).skip, 128) << "the program's last step";
  EXPECT_EQ(m().label_count, 1);
  // Labels are stored from index 1, so entry 1 is the first one.
  EXPECT_EQ(m().label_position[1], 0);
  EXPECT_EQ(m().label_code[1], 'f');
}

TEST_F(MetricsTest, SeveralLabelsAndTheBoundaryLabel) {
  run("ligkern \"a\": \"b\": boundary \"c\" kerning 1; ligkern \"d\": \"e\" kerning 1;");
  EXPECT_EQ(m().char_link['a'], 0);
  EXPECT_EQ(m().char_link['b'], 0);
  EXPECT_EQ(m().boundary_label, 0);
  EXPECT_EQ(m().char_link['d'], 1);
  // The glyph labels a, b and d are counted; the boundary label is kept in a field of its own. The
  // first program has a single step, so d starts at step 1.
  EXPECT_EQ(m().label_count, 3);
}

TEST_F(MetricsTest, JumpsLandAtTheirLabel) {
  // Two steps jump to label 7; the label comes three and one steps later.
  run("ligkern \"a\": \"x\" kerning 1, jumpto 7;"
      " ligkern \"b\": \"y\" kerning 1, jumpto 7;"
      " ligkern \"c\": \"z\" kerning 3, 7 |: \"w\" kerning 4;");
  ASSERT_EQ(m().lig_count, 4);
  EXPECT_EQ(step(0).skip, 2) << "from step 0 to step 3 passes over two";
  EXPECT_EQ(step(1).skip, 1);
  EXPECT_EQ(step(2).skip, 0) << "a step of the program, not a jump";
  EXPECT_EQ(step(3).skip, 128);
  // While a label is awaited, skip_target names the last step that jumps to it. Once the label is
  // reached the entry is cleared, and the number can be used again.
  EXPECT_EQ(m().skip_target[7], Metrics::undefined_label);
  EXPECT_EQ(in.errors.run_history, history_clean);
}

TEST_F(MetricsTest, AJumpOfMoreThan128StepsIsRefused) {
  // 130 steps from the jump to its label.
  in.metrics.lig_count = 1;
  in.metrics.lig_kern_steps[0] = LigKernStep{0, 'x', 128, 0};
  in.metrics.skip_target[9] = 0;
  // Raising the count puts the label at step 130, while the waiting jump is step 0. A skip is the
  // distance less one and must stay below 128, the end mark, so a distance of 128 is the longest
  // that fits.
  in.metrics.lig_count = 130;
  run("ligkern 9 |: \"a\" kerning 1;");
  EXPECT_NE(new_log().find("! Too far to jump"), std::string::npos);
  EXPECT_EQ(step(0).skip, 128) << "the jump becomes the end of its program";
  EXPECT_EQ(m().skip_target[9], Metrics::undefined_label);

  in.metrics.lig_kern_steps[130] = LigKernStep{0, 'x', 128, 0};
  in.metrics.skip_target[9] = 130;
  // Here a second jump, not the label, comes too late: the new step is 260 and the waiting one
  // 130. The old jump is given up and the new one waits alone, which its skip of 0 expresses.
  in.metrics.lig_count = 260;
  run("ligkern \"q\": \"r\" kerning 1, jumpto 9;");
  EXPECT_NE(new_log().find("! Too far to jump"), std::string::npos);
  EXPECT_EQ(step(130).skip, 128);
  EXPECT_EQ(step(260).skip, 0) << "a fresh chain starts at the new jump";
  EXPECT_EQ(m().skip_target[9], 260);
}

TEST_F(MetricsTest, AnIllegalStepStopsTheProgram) {
  run("ligkern \"a\": \"b\";");
  EXPECT_NE(new_log().find("! Illegal ligkern step"), std::string::npos);
  ASSERT_EQ(m().lig_count, 1);
  // 129 differs from the 128 of a regular last step, so a step without a valid operation can be
  // told apart from one that merely ends its program.
  EXPECT_EQ(step(0).skip, 129);
  run("ligkern \"a\": \"b\" kerning \"x\";");
  EXPECT_NE(new_log().find("! Improper kerning has been replaced by 0"), std::string::npos);
  EXPECT_EQ(m().kern_values[0], 0);
}

TEST_F(MetricsTest, StackableRecipes) {
  run("stackable \"(\": 1, 2, 3, 4; stackable \")\": 5, 6, 7, 8;");
  EXPECT_EQ(m().recipe_count, 2);
  EXPECT_EQ(m().char_tag_code[')'], TagStackable);
  // The link is the index of the recipe, counted from 0, so the second statement gets 1. The four
  // codes are given with top first and repeater last.
  EXPECT_EQ(m().char_link[')'], 1);
  EXPECT_EQ(m().recipe[1].top, 5);
  EXPECT_EQ(m().recipe[1].repeater, 8);
  run("stackable 50: 1; 2, 3, 4;");
  EXPECT_NE(new_log().find("! Missing ','"), std::string::npos);
}

TEST_F(MetricsTest, HeaderBytesAndFontParameters) {
  // Values fill consecutive places from the given location: bytes 9 to 11 and parameters 2 and 3.
  // Byte 12 stays -1, the mark of a byte never set.
  run("headerbytes 9: \"A\", 66, \"C\"; fontparam 2: 3.5, -1;");
  EXPECT_EQ(m().header_bytes[9], 'A');
  EXPECT_EQ(m().header_bytes[10], 66);
  EXPECT_EQ(m().header_bytes[11], 'C');
  EXPECT_EQ(m().header_bytes[12], -1);
  ASSERT_EQ(m().font_param_count, 3);
  EXPECT_EQ(m().font_params[1], 0) << "parameters below the first given are 0";
  EXPECT_EQ(m().font_params[2], 7 * unity / 2);
  EXPECT_EQ(m().font_params[3], -unity);
  // Setting a lower parameter later fills its place and leaves the count at 3.
  run("fontparam 1: 0.25;");
  EXPECT_EQ(m().font_param_count, 3);
  EXPECT_EQ(m().font_params[1], unity / 4);
}

TEST_F(MetricsTest, LocationErrors) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"headerbytes 0.4: 1;", "! Improper location"},
      {"fontparam \"x\": 1;", "! Improper location"},
      {"headerbytes 20 5;", "! Missing ':' has been inserted"},
      {"fontparam 2: \"x\";", "! Improper font parameter has been replaced by 0"},
  };
  for (const Case& c : cases) {
    run(c.text);
    EXPECT_NE(new_log().find(c.message), std::string::npos) << c.text;
  }
  EXPECT_EQ(m().header_bytes[1], -1) << "an improper location sets nothing";
  EXPECT_EQ(m().header_bytes[20], 5) << "the colon is assumed";
  EXPECT_EQ(m().font_params[2], 0);
}

TEST_F(MetricsTest, TheCapacitiesEndTheRun) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"headerbytes 100: 1, 2;", "! Capacity exceeded [headerbytes=100]"},
      {"fontparam 50: 1, 2;", "! Capacity exceeded [fontparam=50]"},
  };
  for (const Case& c : cases) {
    // run() is not used because EndOfRun leaves its loop before the closing clear(); the loop is
    // repeated here and clear() called afterwards, so the next case starts from a clean input.
    set_line(c.text);
    EXPECT_THROW(
        {
          do in.statements.run_statement();
          while (in.input.tok_cmd != FinishCmd);
        },
        EndOfRun)
        << c.text;
    EXPECT_NE(new_log().find(c.message), std::string::npos) << c.text;
    clear();
  }
  EXPECT_EQ(m().header_bytes[100], 1) << "the bytes before the limit are kept";
}

TEST_F(MetricsTest, MetricsAreTakenFromTheInternalsAndCheckedAtDelivery) {
  set_internal(int_glyph_width, 12 * unity);
  // 3000 lies beyond the limit of 2048 on either side, so height and depth are cut to the nearest
  // accepted values, metric_limit - 1 and its negative.
  set_internal(int_glyph_height, 3000 * unity);
  set_internal(int_glyph_depth, -3000 * unity);
  set_internal(int_glyph_italic, Metrics::metric_limit - 1);
  set_internal(int_glyph_dx, 5 * unity);
  set_internal(int_glyph_dy, -unity);
  // store_char_metrics() is called outside a statement here, so a line is set and one token read
  // first to give its error messages a current input.
  set_line(";");
  in.input.read_expanded_token();
  in.metrics.store_char_metrics(200);
  const std::string log = new_log();
  EXPECT_NE(log.find("! Enormous glyphheight has been reduced"), std::string::npos);
  EXPECT_NE(log.find("! Enormous glyphdepth has been reduced"), std::string::npos);
  EXPECT_EQ(log.find("glyphitalic"), std::string::npos) << "just below 2048pt is accepted";
  EXPECT_TRUE(m().char_present[200]);
  // Only one glyph has metrics, so it is both the first and the last of the range.
  EXPECT_EQ(m().first_char, 200);
  EXPECT_EQ(m().last_char, 200);
  EXPECT_EQ(m().char_width[200], 12 * unity);
  EXPECT_EQ(m().char_height[200], Metrics::metric_limit - 1);
  EXPECT_EQ(m().char_depth[200], 1 - Metrics::metric_limit);
  EXPECT_EQ(m().char_dx[200], 5 * unity);
  EXPECT_EQ(m().char_dy[200], -unity);
}

}  // namespace
}  // namespace sv::test
