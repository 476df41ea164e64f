// The glyph file from inside: pictures built run by run are delivered, the
// file is finished as the end of the run finishes it, and a reader of the
// published format decodes it: every glyph's pixels against the picture it
// came from, the commands chosen, the postamble and its pointers.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "interp/interpreter.h"
#include "tests/output/gf_reader.h"
#include "tests/output/output_fixture.h"

namespace sv::test {
namespace {

// Checks the glyph file writer by a round trip: spans or statements go into the interpreter,
// finish_and_read() closes job.gf and decodes it, and the tests compare pixels, opcodes, bounds
// and locators with the input. The metrics of a glyph must be stored before the file is finished,
// because its locator carries the width and escapement; deliver() does both steps. Internals set
// by set_internal stay in force for every later delivery of the same test until they are set
// again. A test that calls finish_gf() directly has to free the metric nodes itself.
class GfTest : public OutputTest {
 protected:
  // Problems found by the reader fail the test without stopping it, so the caller still receives
  // whatever was decoded.
  GfFile finish_and_read() {
    const std::string bytes = finish_glyph_file();
    GfFile f = decode_gf(bytes);
    // The streamed front() is evaluated only when the expectation fails, that is when the list has
    // an entry, so an empty list is never read.
    EXPECT_TRUE(f.problems.empty()) << f.problems.front();
    EXPECT_EQ(bytes.size() % 4, 0u);
    return f;
  }
  // The commands of glyph g (boc to eoc, both left out).
  static std::vector<uint8_t> ops(const GfGlyph* g) { return g->opcodes; }
  // Delivers the spans as glyph ch with its metrics stored, as the
  // deliver statement does.
  void deliver(int ch, const std::vector<Span>& spans) {
    // The metrics are read from the internals at this moment, so a test sets width, dx and dy
    // before it delivers.
    in.metrics.store_char_metrics(ch);
    ship(ch, spans);
  }
};

TEST_F(GfTest, AnEmptyPictureIsAOneByteBoxAtTheOrigin) {
  deliver('a', {});
  const GfFile f = finish_and_read();
  ASSERT_EQ(f.glyphs.size(), 1u);
  const GfGlyph& g = f.glyphs[0];
  EXPECT_TRUE(g.short_boc);
  EXPECT_EQ(g.code, 'a');
  EXPECT_EQ(g.min_m, 0);
  EXPECT_EQ(g.max_m, 0);
  EXPECT_EQ(g.min_n, 0);
  EXPECT_EQ(g.max_n, 0);
  // There is no row to paint, so eoc follows boc directly.
  EXPECT_TRUE(g.opcodes.empty());
  EXPECT_LE(f.min_n, 0);
  EXPECT_GE(f.max_m, 0);
}

TEST_F(GfTest, TheRowsFromTheTopWithTheCommandsThatFit) {
  // Row 10: columns 0-3; row 9: 2-3; row 8: blank; row 7: 1; then rows
  // 500 and 200 apart (skip2 299) and 500, 400 (skip1 99), in two glyphs.
  deliver(1, {{10, 0, 4}, {9, 2, 4}, {7, 1, 2}});
  deliver(2, {{500, 0, 1}, {200, 0, 1}});
  deliver(3, {{500, 0, 1}, {400, 0, 1}});
  // A row whose black starts 165 columns right of the left edge, directly
  // below the row before: skip0 and a paint; at 164, one new_row byte.
  deliver(4, {{1, 0, 1}, {0, 165, 166}});
  deliver(5, {{1, 0, 1}, {0, 164, 165}});
  const GfFile f = finish_and_read();
  const GfGlyph* g = f.glyph(1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->black, black_pixels({{10, 0, 4}, {9, 2, 4}, {7, 1, 2}}));
  EXPECT_EQ(ops(g), (std::vector<uint8_t>{0, 4, 74 + 2, 2, 71, 1, 1, 1}))
      << "paint 0 white, 4 black; new_row_2, 2 black; skip1 past one row; 1 white, 1 black";
  // The 299 blank rows are 1 * 256 + 43, high byte first, so 72 is followed by 1 and 43. Each row
  // after a skip starts in white, hence the white run of 0 before the black one.
  EXPECT_EQ(ops(f.glyph(2)), (std::vector<uint8_t>{0, 1, 72, 1, 43, 0, 1}));
  EXPECT_EQ(ops(f.glyph(3)), (std::vector<uint8_t>{0, 1, 71, 99, 0, 1}));
  // Column 164 is the last one a single new_row byte can name, 74 + 164 = 238. For 165 the row is
  // opened by 70 and the white run is spelled out as 64, 165.
  EXPECT_EQ(ops(f.glyph(4)), (std::vector<uint8_t>{0, 1, 70, 64, 165, 1}));
  EXPECT_EQ(ops(f.glyph(5)), (std::vector<uint8_t>{0, 1, 74 + 164, 1}));
  EXPECT_EQ(f.glyph(3)->min_n, 400);
  EXPECT_EQ(f.glyph(3)->max_n, 500);
}

TEST_F(GfTest, PaintCommandsOfOneTwoAndThreeBytes) {
  deliver(7, {{0, 0, 63}, {1, 0, 255}, {2, 0, 300}});
  const GfFile f = finish_and_read();
  const GfGlyph* g = f.glyph(7);
  // Rows go out from the top, so row 2 comes first: 300 = 1 * 256 + 44 needs 65 and two bytes. Row
  // 1 takes 64 and one byte for 255, and 63 in row 0 is still its own opcode. The 74 between them
  // starts a row that is black from the left edge.
  EXPECT_EQ(ops(g), (std::vector<uint8_t>{0, 65, 1, 44, 74, 64, 255, 74, 63}));
  EXPECT_EQ(g->black, black_pixels({{0, 0, 63}, {1, 0, 255}, {2, 0, 300}}));
}

TEST_F(GfTest, BocOnlyWhenTheOneByteFormCannotHoldIt) {
  deliver(8, {{0, 0, 2}});     // boc1
  deliver(8, {{0, 0, 2}});     // a second glyph of the residue: boc
  deliver(9, {{0, -1, 2}});    // a negative first column still fits: boc1
  deliver(10, {{-3, 0, 2}});   // a negative top row: boc
  deliver(11, {{300, 0, 2}});  // a top row above 255: boc
  set_internal(int_glyph_ext, 2 * unity);
  deliver(12, {{0, 0, 2}});  // the extension makes the code 524: boc
  const GfFile f = finish_and_read();
  ASSERT_EQ(f.glyphs.size(), 6u);
  EXPECT_TRUE(f.glyphs[0].short_boc);
  EXPECT_FALSE(f.glyphs[1].short_boc);
  // Glyphs whose codes agree modulo 256 are chained backwards: the second one points to the boc of
  // the first, and the locator holds the newest, so a reader can walk the chain from there.
  EXPECT_EQ(f.glyphs[1].back, f.glyphs[0].boc_offset);
  EXPECT_TRUE(f.glyphs[2].short_boc);
  EXPECT_EQ(f.glyphs[2].min_m, -1);
  EXPECT_FALSE(f.glyphs[3].short_boc);
  EXPECT_FALSE(f.glyphs[4].short_boc);
  EXPECT_FALSE(f.glyphs[5].short_boc);
  EXPECT_EQ(f.glyphs[5].code, 12 + 256 * 2);
  EXPECT_EQ(f.locator(8)->pointer, f.glyphs[1].boc_offset) << "the locator names the last";
  for (const GfGlyph& g : f.glyphs) EXPECT_FALSE(g.black.empty());
}

TEST_F(GfTest, RandomPicturesComeBackPixelForPixel) {
  std::mt19937 random(17);
  std::vector<std::vector<Span>> pictures;
  for (int c = 0; c < 40; ++c) {
    std::vector<Span> spans;
    const int n = static_cast<int>(random() % 30);
    for (int k = 0; k < n; ++k) {
      // Rows lie in -100..199 and first columns in -150..249, and each span is 1 to 200 pixels
      // wide. Weights run from -4 to 4 with 0 turned into 1, so spans can cancel each other, and a
      // weight of 4 is stored as entries of 3 and 1.
      const int32_t row = static_cast<int32_t>(random() % 300) - 100;
      const int32_t from = static_cast<int32_t>(random() % 400) - 150;
      const int32_t to = from + 1 + static_cast<int32_t>(random() % 200);
      const int32_t w = static_cast<int32_t>(random() % 9) - 4;
      spans.push_back({row, from, to, w == 0 ? 1 : w});
    }
    pictures.push_back(spans);
    // The shifts are whole pixels from -2 to 2. They are drawn after the spans, x before y, and
    // the replay below depends on that order.
    set_internal(int_x_shift, static_cast<Scaled>(random() % 5) * unity - 2 * unity);
    set_internal(int_y_shift, static_cast<Scaled>(random() % 5) * unity - 2 * unity);
    deliver(c, spans);
    set_internal(int_x_shift, 0);
    set_internal(int_y_shift, 0);
  }
  const GfFile f = finish_and_read();
  ASSERT_EQ(f.glyphs.size(), pictures.size());
  // The same seed replays the same sequence, which recovers the shifts without having stored them.
  std::mt19937 again(17);
  for (size_t c = 0; c < pictures.size(); ++c) {
    const int n = static_cast<int>(again() % 30);
    // Each span used four draws (row, from, width, weight), so 4 * n values are passed over to
    // reach the two shifts. A further draw in the loop above would have to be counted here too.
    for (int k = 0; k < 4 * n; ++k) again();
    const int32_t dx = static_cast<int32_t>(again() % 5) - 2;
    const int32_t dy = static_cast<int32_t>(again() % 5) - 2;
    EXPECT_EQ(f.glyphs[c].black, black_pixels(pictures[c], dx, dy)) << "glyph " << c;
  }
  for (const GfGlyph& g : f.glyphs) {
    EXPECT_GE(g.min_m, f.min_m);
    EXPECT_LE(g.max_n, f.max_n);
    // The right and bottom limits of the file are compared with the black pixels themselves, not
    // with the box in the glyph's boc.
    for (const auto& [col, row] : g.black) {
      EXPECT_LE(col, f.max_m);
      EXPECT_GE(row, f.min_n);
    }
  }
}

TEST_F(GfTest, UnboundedBlackIsReported) {
  const WordPtr h = make_picture({});
  in.edges.extend_bounds(0, 5, 0, 1);
  // One edge of weight +1 at column 2 with no matching -1 leaves the row black without an end.
  // make_picture() cannot produce this, since it adds both edges of every span.
  in.edges.add_edge(in.edges.seek_row(0), 2, 1);
  new_log();
  in.gf.ship_char(3, h);
  EXPECT_NE(new_log().find("(unbounded black in a row)"), std::string::npos);
  in.edges.free_picture(h);
  // ship_char was called directly, so the metrics that deliver() would have stored are stored by
  // hand before the file is finished.
  in.metrics.store_char_metrics(3);
  const GfFile f = finish_and_read();
  ASSERT_EQ(f.glyphs.size(), 1u);
}

TEST_F(GfTest, EscapementsAndWidthsInThePostamble) {
  set_internal(int_nominal_size, 10 * unity);
  set_internal(int_glyph_width, 5 * unity);
  set_internal(int_glyph_dx, 12 * unity);
  deliver('a', {{0, 0, 1}});
  // The short locator form takes only a whole dx that fits one byte, with dy 0. Glyph b breaks
  // this with a half pixel, c with a dy of 1, and d with 256, one more than a byte holds.
  set_internal(int_glyph_dx, 12 * unity + unity / 2);
  deliver('b', {{0, 0, 1}});
  set_internal(int_glyph_dx, 3 * unity);
  set_internal(int_glyph_dy, unity);
  deliver('c', {{0, 0, 1}});
  set_internal(int_glyph_dx, 256 * unity);
  set_internal(int_glyph_dy, 0);
  deliver('d', {{0, 0, 1}});
  // A glyph whose metrics are kept but which is not delivered.
  set_internal(int_proof_marks, -unity);
  in.metrics.store_char_metrics('e');
  const GfFile f = finish_and_read();
  ASSERT_EQ(f.locators.size(), 5u);
  EXPECT_TRUE(f.locator('a')->short_form);
  EXPECT_EQ(f.locator('a')->dx, 12 * unity);
  EXPECT_FALSE(f.locator('b')->short_form);
  EXPECT_EQ(f.locator('b')->dx, 12 * unity + unity / 2);
  EXPECT_FALSE(f.locator('c')->short_form);
  EXPECT_EQ(f.locator('c')->dy, unity);
  EXPECT_FALSE(f.locator('d')->short_form);
  // A glyph with metrics but no picture still gets a locator, so there are five for four delivered
  // glyphs; -1 says there is nothing to point at.
  EXPECT_EQ(f.locator('e')->pointer, -1);
  // Widths are fractions of the design size with 20 fraction bits: 5 / 10 * 2^20 = 2^19. The
  // design size itself has 20 fraction bits too, hence the factor 16 over a scaled value.
  EXPECT_EQ(f.locator('a')->width, 1 << 19) << "5pt at a design size of 10pt";
  EXPECT_EQ(f.design_size, 16 * 10 * unity);
  // header_bytes counts from 1, so the check sum lies in entries 1 to 4.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(f.check_sum[k], in.metrics.header_bytes[k + 1]);
}

TEST_F(GfTest, ThePreambleNamesTheMakerAndTheTime) {
  set_internal(int_year, 2023 * unity);
  set_internal(int_month, 11 * unity);
  set_internal(int_day, 4 * unity);
  // The time is in minutes after midnight: 545 is 9 * 60 + 5 and prints as 0905, with hour, minute
  // and day padded to two digits.
  set_internal(int_time, (9 * 60 + 5) * unity);
  deliver(0, {});
  const GfFile f = finish_and_read();
  EXPECT_EQ(f.comment, " SCRIVELLE output 2023.11.04:0905");
}

TEST_F(GfTest, TheLengthIsAMultipleOfFourWithFourToSevenFillBytes) {
  std::set<int> fills;
  for (int k = 0; k < 8; ++k) {
    // All eight files come from one interpreter and replace each other as job.gf, so the writers
    // and the metric tables are put back to their initial state before each round.
    in.gf.init_gf_writer();
    in.metrics.init_metrics();
    in.tfm.init_tfm_writer();
    // Each annotation one byte longer than the one before.
    run("annotate \"" + std::string(k, 'z') + "\";");
    deliver(0, {{0, 0, 1}});
    const GfFile f = finish_and_read();
    // If the length before the fill is 1 modulo 4, seven bytes are needed, as three would be too
    // few; at 0 modulo 4 it is four.
    EXPECT_GE(f.fill_bytes, 4);
    EXPECT_LE(f.fill_bytes, 7);
    fills.insert(f.fill_bytes);
  }
  EXPECT_EQ(fills.size(), 4u) << "every length modulo 4 was met";
}

TEST_F(GfTest, AFileLongerThanTheBufferComesThroughWhole) {
  // Enough glyphs to swap the buffer's halves many times.
  std::vector<Span> spans;
  for (int32_t row = 0; row < 40; ++row) spans.push_back({row, row % 7, 30 + row % 11});
  // Each row costs two bytes, one to reach its first column and one for a black run below 64, so
  // 60 glyphs of 40 rows give about 4800 bytes.
  for (int c = 0; c < 60; ++c) deliver(c, spans);
  const GfFile f = finish_and_read();
  ASSERT_EQ(f.glyphs.size(), 60u);
  for (const GfGlyph& g : f.glyphs) EXPECT_EQ(g.black, black_pixels(spans));
  EXPECT_GT(f.post_offset, 3 * GfWriter::gf_size);
}

TEST_F(GfTest, ShiftsAndAnnotationsForProofSheets) {
  set_internal(int_proof_marks, unity);
  set_internal(int_x_shift, 3 * unity);
  set_internal(int_y_shift, -2 * unity);
  run("annotate \"hello\"; annotatenum 1.5;");
  deliver('x', {{0, 0, 1}});
  std::string long_text(300, 'q');
  // 300 characters do not fit a one-byte length, so this annotation needs a longer form of the
  // command. It is joined from two strings of 150.
  run("annotate \"" + std::string(150, 'q') + "\" & \"" + std::string(150, 'q') + "\";");
  run("\"a title\";");
  const GfFile f = finish_and_read();
  ASSERT_EQ(f.specials.size(), 8u);
  EXPECT_EQ(f.specials[0].text, "hello");
  EXPECT_TRUE(f.specials[1].is_number);
  EXPECT_EQ(f.specials[1].number, 3 * unity / 2);
  EXPECT_EQ(f.specials[2].text, "xshift");
  EXPECT_EQ(f.specials[3].number, 3 * unity);
  EXPECT_EQ(f.specials[4].text, "yshift");
  EXPECT_EQ(f.specials[5].number, -2 * unity);
  EXPECT_EQ(f.specials[6].text, long_text);
  EXPECT_EQ(f.specials[7].text, "title a title");
  const GfGlyph* g = f.glyph('x');
  EXPECT_EQ(g->black, black_pixels({{0, 0, 1}}, 3, -2));
  // When nothing precedes the boc the locator holds the boc offset, as in the boc test above; here
  // the annotations made before the delivery belong to the glyph and move the pointer forward to
  // the first of them.
  EXPECT_EQ(f.locator('x')->pointer, f.specials[0].offset)
      << "the locator points at what comes first for the glyph";
}

TEST_F(GfTest, AnnotationsOfTheWrongTypeAreRefused) {
  run("annotate 3; annotatenum \"x\";");
  const std::string log = new_log();
  size_t errors = 0;
  // Searching again from at + 1 finds the next message, so the loop counts both errors.
  for (size_t at = log.find("! Unsuitable expression"); at != std::string::npos;
       at = log.find("! Unsuitable expression", at + 1))
    ++errors;
  EXPECT_EQ(errors, 2u);
  EXPECT_FALSE(in.gf.is_open()) << "nothing to write, no file";
  set_internal(int_proof_marks, -unity);
  run("annotate 3;");
  EXPECT_EQ(new_log().find("Unsuitable"), std::string::npos)
      << "annotations are not looked at when no glyph file is written";
}

TEST_F(GfTest, TheResolutionGoesIntoTheExtension) {
  // 300 dots per inch: 300 / 72.27 pixels per point.
  set_internal(int_x_density, 272045);
  deliver(0, {});
  // finish_glyph_file() reads job.gf, but the density changes the name, so the file is finished
  // directly and the metric nodes are given back by hand.
  in.gf.finish_gf();
  EXPECT_EQ(text(in.gf.gf_file_name), "job.300gf");
  // file_contents() returns an empty string for a missing file as well, so this also shows that
  // the file exists under that name.
  EXPECT_FALSE(file_contents("job.300gf").empty());
  release_metric_nodes();
}

TEST_F(GfTest, ProgressOnTheTerminal) {
  in.printer.target = to_both;
  const size_t mark = terminal.text().size();
  deliver(65, {});
  set_internal(int_glyph_ext, 3 * unity);
  deliver(66, {});
  in.gf.finish_gf();
  release_metric_nodes();
  const std::string out = terminal.text().substr(mark);
  // The extension is printed after a dot, and only when it is not 0.
  EXPECT_NE(out.find("[65] [66.3]"), std::string::npos) << out;
  EXPECT_NE(out.find("Output written on job.gf (2 glyphs, "), std::string::npos) << out;
}

TEST_F(GfTest, TheDeliverStatement) {
  run("image v; v := blankimage; glyphcode := 70.4; deliver v; glyphcode := -2; deliver v;");
  EXPECT_EQ(type(var("v")), PictureKnown) << "a variable is delivered, not used up";
  run("deliver blankimage;");
  run("deliver 3;");
  EXPECT_NE(new_log().find("! Not a suitable variable"), std::string::npos);
  run("image w; deliver w;");
  EXPECT_NE(new_log().find("! Variable w is the wrong type ("), std::string::npos);
  const GfFile f = finish_and_read();
  // The two refused statements add no glyph. 70.4 rounds to 70, -2 becomes 254, and glyphcode is
  // still -2 when blankimage is delivered.
  ASSERT_EQ(f.glyphs.size(), 3u);
  EXPECT_EQ(f.glyphs[0].code, 70);
  EXPECT_EQ(f.glyphs[1].code, 254) << "codes are taken modulo 256";
  EXPECT_EQ(f.glyphs[2].code, 254);
}

TEST_F(GfTest, ADeliveredImageIsShownWhenOutputIsLogged) {
  set_internal(int_trace_output, unity);
  new_log();
  deliver('q', {{0, 0, 3}});
  EXPECT_NE(new_log().find(" (just delivered)"), std::string::npos);
  // The decoded file is not needed here; the call closes it and returns the metric nodes, so that
  // the memory ends as it began.
  finish_and_read();
}

}  // namespace
}  // namespace sv::test
