// The metric file from inside: the compression of the values, the design
// size and the check sum, and whole files written from the tables and read
// back with a reader of the published format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "interp/interpreter.h"
#include "tests/output/output_fixture.h"
#include "tests/output/tfm_reader.h"

namespace sv::test {
namespace {

// Fixture that calls the metric writer's routines directly. Tests either look at the value list
// that sort_into_list() builds, or set up glyphs and let write_and_read() produce job.tfm and
// decode it.
class TfmTest : public OutputTest {
 protected:
  void TearDown() override {
    free_list();
    release_metric_nodes();
    OutputTest::TearDown();
  }

  // Sorts the values into a fresh list and compresses it to at most m
  // groups; returns the values each input became, in input order.
  std::vector<Scaled> compress(const std::vector<Scaled>& values, int32_t m, int32_t* groups) {
    // The nodes are kept because compress() changes the values inside them; reading them
    // afterwards in this order pairs each result with its input.
    const std::vector<WordPtr> nodes = sort_into_list(values);
    *groups = in.tfm.compress(m);
    std::vector<Scaled> out;
    for (WordPtr p : nodes) out.push_back(in.memory.whole(WordPtr(p + 1)));
    return out;
  }

  // A fresh list of the values; the node of each, in input order.
  std::vector<WordPtr> sort_into_list(const std::vector<Scaled>& values) {
    // Nodes of an earlier list are not freed here. They stay in list_nodes_ until free_list()
    // returns them.
    in.tfm.clear_value_list();
    std::vector<WordPtr> nodes;
    for (Scaled v : values) nodes.push_back(in.tfm.sort_values(v));
    // Equal values can share a node, and a node listed twice would be given back twice.
    for (WordPtr p : nodes)
      if (std::find(list_nodes_.begin(), list_nodes_.end(), p) == list_nodes_.end())
        list_nodes_.push_back(p);
    return nodes;
  }

  void free_list() {
    for (WordPtr p : list_nodes_) in.memory.give_block(p, value_node_size);
    list_nodes_.clear();
  }

  // A glyph with the given metrics.
  void glyph(int c, Scaled w, Scaled h = 0, Scaled d = 0, Scaled i = 0) {
    Metrics& m = in.metrics;
    m.char_present[c] = true;
    m.first_char = std::min(m.first_char, c);
    m.last_char = std::max(m.last_char, c);
    m.char_width[c] = w;
    m.char_height[c] = h;
    m.char_depth[c] = d;
    m.char_italic[c] = i;
  }

  // The whole metric file as the end of the run writes it, read back.
  TfmFile write_and_read() {
    // Widths and then the other dimensions are settled before writing, and the stream is closed
    // before the file is read, so that no output is still held in a buffer.
    settle_widths();
    in.tfm.compress_heights_depths_italics();
    in.tfm.write_tfm();
    in.files.close_stream(in.tfm.tfm_file);
    TfmFile f = decode_tfm(file_contents("job.tfm"));
    // front() is evaluated only when the expectation fails, thus never on an empty vector.
    EXPECT_TRUE(f.problems.empty()) << f.problems.front();
    return f;
  }

  std::vector<WordPtr> list_nodes_;
};

TEST_F(TfmTest, FewDistinctValuesStayAsTheyAre) {
  int32_t groups = 0;
  const std::vector<Scaled> in_values = {5 * unity, -unity, 5 * unity, 0, 77};
  EXPECT_EQ(compress(in_values, 255, &groups), in_values);
  EXPECT_EQ(groups, 4);
  EXPECT_EQ(in.tfm.nudge, 0);
}

TEST_F(TfmTest, NearlyEqualValuesMergeInPairsIntoTheirMidpoints) {
  // 257 widths one unit (1/65536pt) apart, from 10pt, for 255 places: the
  // first two pairs merge, each into its lower value (the midpoint rounds
  // down).
  std::vector<Scaled> values;
  for (int k = 0; k < 257; ++k) values.push_back(10 * unity + k);
  int32_t groups = 0;
  const std::vector<Scaled> out = compress(values, 255, &groups);
  EXPECT_EQ(groups, 255);
  EXPECT_EQ(out[0], values[0]);
  EXPECT_EQ(out[1], values[0]);
  EXPECT_EQ(out[2], values[2]);
  EXPECT_EQ(out[3], values[2]);
  // The two merges leave 2 + 253 = 255 groups, so the values from the fifth on keep their places.
  for (int k = 4; k < 257; ++k) ASSERT_EQ(out[k], values[k]) << k;
  EXPECT_EQ(in.tfm.nudge, 1);
  new_log();
  in.tfm.warn_if_nudged(int_glyph_width);
  EXPECT_EQ(new_log(), "") << "a move of 1/65536pt is not worth a warning";

  // Values two units apart move by one, to the exact midpoint.
  for (Scaled& v : values) v = 10 * unity + 2 * (&v - values.data());
  // 256 values need a single merge: 10pt and the value two units above it both become 10pt plus
  // one unit.
  values.pop_back();
  const std::vector<Scaled> two = compress(values, 255, &groups);
  EXPECT_EQ(groups, 255);
  EXPECT_EQ(two[0], values[0] + 1);
  EXPECT_EQ(two[1], values[0] + 1);
  EXPECT_EQ(two[2], values[2]);
}

TEST_F(TfmTest, ManyValuesAreGroupedWithAWarning) {
  // 40 heights a point apart compressed to 15.
  std::vector<Scaled> values;
  for (int k = 1; k <= 40; ++k) values.push_back(k * unity);
  int32_t groups = 0;
  // Pairs would leave 20 groups, too many. Groups of three need 14 (thirteen and a single value),
  // and their outer values move 1pt to the midpoint, the amount in the warning.
  const std::vector<Scaled> out = compress(values, 15, &groups);
  EXPECT_LE(groups, 15);
  Scaled largest = 0;
  for (size_t k = 0; k < values.size(); ++k)
    largest = std::max(largest, std::abs(out[k] - values[k]));
  EXPECT_EQ(in.tfm.nudge, largest) << "nudge is the largest move";
  std::vector<Scaled> distinct = out;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(static_cast<int32_t>(distinct.size()), groups);
  new_log();
  in.tfm.warn_if_nudged(int_glyph_height);
  EXPECT_NE(new_log().find("(some glyphheight values had to be adjusted by as much as 1pt)"),
            std::string::npos);
}

TEST_F(TfmTest, TheDesignSizeRules) {
  // Zero gives 128pt without a message; half a point and metric_limit itself give it with one. 1pt
  // is still accepted.
  struct Case {
    Scaled given, settled;
    bool message;
  } cases[] = {
      {0, 128 * unity, false},
      {unity / 2, 128 * unity, true},
      {Metrics::metric_limit, 128 * unity, true},
      {unity, unity, false},
      {10 * unity, 10 * unity, false},
  };
  for (const Case& c : cases) {
    // settle_design_size() leaves header bytes that are already set, so without this reset the
    // second case would still see those of the first.
    in.metrics.init_metrics();
    set_internal(int_nominal_size, c.given);
    new_log();
    in.tfm.settle_design_size();
    EXPECT_EQ(in.symbols.internal[int_nominal_size], c.settled) << c.given;
    EXPECT_EQ(
        new_log().find("(illegal nominalsize has been replaced by 128pt)") != std::string::npos,
        c.message)
        << c.given;
    const Scaled d = c.settled;
    // The size goes out in units of 2^-20 pt, high byte first, which is 16 times the Scaled value:
    // 10pt is 655360, giving the bytes 0, 160, 0, 0.
    EXPECT_EQ(in.metrics.header_bytes[5], d >> 20) << c.given;
    EXPECT_EQ(in.metrics.header_bytes[6], (d >> 12) & 255);
    EXPECT_EQ(in.metrics.header_bytes[7], (d >> 4) & 255);
    EXPECT_EQ(in.metrics.header_bytes[8], (d & 15) << 4);
    // For 10pt the subtracted quotient is 0 and the limit is 10485760, or 160pt.
    EXPECT_EQ(in.tfm.largest_dimension, std::min(16 * d - d / 2097152, Metrics::metric_limit - 1));
  }
  // Header bytes 5 to 8 given by the program stay.
  in.metrics.init_metrics();
  // One given byte is enough to keep the whole word from being filled in; byte 5 stays at -1, the
  // mark of an unset byte.
  in.metrics.header_bytes[7] = 9;
  set_internal(int_nominal_size, 10 * unity);
  in.tfm.settle_design_size();
  EXPECT_EQ(in.metrics.header_bytes[5], -1);
  EXPECT_EQ(in.metrics.header_bytes[7], 9);
}

TEST_F(TfmTest, TheCheckSumOfOneGlyphOfWidthZero) {
  glyph(65, 0);
  set_internal(int_nominal_size, 10 * unity);
  settle_widths();
  const int32_t x = 69 * 4194304;
  const auto& h = in.metrics.header_bytes;
  EXPECT_EQ(h[1], (65 + 65 + x) % 255);
  EXPECT_EQ(h[2], (65 + 65 + x) % 253);
  EXPECT_EQ(h[3], (65 + 65 + x) % 251);
  EXPECT_EQ(h[4], (65 + 65 + x) % 247);
}

TEST_F(TfmTest, AGivenCheckSumIsKeptAndCompletedWithZeros) {
  glyph(65, unity);
  // A single given byte turns the computation off, and the three others become 0 instead of parts
  // of a check sum.
  in.metrics.header_bytes[2] = 7;
  settle_widths();
  const auto& h = in.metrics.header_bytes;
  EXPECT_EQ(h[1], 0);
  EXPECT_EQ(h[2], 7);
  EXPECT_EQ(h[3], 0);
  EXPECT_EQ(h[4], 0);
}

TEST_F(TfmTest, AFileWithEveryTable) {
  set_internal(int_nominal_size, 10 * unity);
  set_internal(int_boundary_glyph, -unity);
  // Chosen so that values repeat: 7pt is the width of A and 200, 6pt the height of A and B, and C
  // has width and height zero.
  glyph('A', 7 * unity, 6 * unity, 0, unity / 2);
  glyph('B', 6 * unity, 6 * unity, unity, 0);
  glyph('C', 0, 0, 2 * unity, 0);
  glyph(200, 7 * unity, -unity, 0, 0);
  run("sizechain \"A\": \"B\"; stackable \"C\": 200, 65, 66, 200;"
      " ligkern \"B\": \"A\" kerning -0.5, \"B\" == 200; headerbytes 9: 3, 4, 5;"
      " fontparam 1: 0.25, 2.5, -1;");
  const TfmFile f = write_and_read();
  EXPECT_EQ(f.bc, 'A');
  EXPECT_EQ(f.ec, 200);
  EXPECT_EQ(f.lh, 3) << "header bytes up to 11 make three words";
  EXPECT_EQ(f.header[8], 3);
  EXPECT_EQ(f.header[10], 5);
  EXPECT_EQ(f.header[11], 0) << "unset header bytes are 0";
  EXPECT_EQ(f.design_size(), 10 << 20);
  // The check sum the writer computed is the one in the header.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(f.header[k], in.metrics.header_bytes[k + 1]) << k;
  EXPECT_EQ(f.nw, 4) << "0, 0 for C, 6pt and 7pt";
  EXPECT_EQ(f.nh, 3) << "zero heights use entry 0";
  EXPECT_EQ(f.nd, 3);
  EXPECT_EQ(f.ni, 2);
  // Points in units of the design size (10pt) times 2^20, rounded.
  auto fix = [](double pt) { return static_cast<int32_t>(std::lround(pt * (1 << 20) / 10)); };
  EXPECT_EQ(f.width_of('A'), fix(7));
  EXPECT_EQ(f.width_of('A'), f.width_of(200));
  EXPECT_EQ(f.width_of('C'), 0);
  // Index 0 is reserved for codes without a glyph, so a zero width needs an entry of its own.
  EXPECT_NE(f.glyph('C')->width_index, 0) << "a zero width is a width like any other";
  EXPECT_EQ(f.height[f.glyph('A')->height_index], fix(6));
  EXPECT_EQ(f.glyph('C')->height_index, 0);
  EXPECT_EQ(f.height[f.glyph(200)->height_index], fix(-1));
  EXPECT_EQ(f.glyph('D'), nullptr) << "codes in the range without a glyph are zero words";
  EXPECT_EQ(f.glyph('A')->tag, 2);
  EXPECT_EQ(f.glyph('A')->remainder, 'B');
  EXPECT_EQ(f.glyph('C')->tag, 3);
  ASSERT_EQ(f.ne, 1);
  EXPECT_EQ(f.recipes[0], (std::array<int, 4>{200, 65, 66, 200}));
  EXPECT_EQ(f.glyph('B')->tag, 1);
  ASSERT_EQ(f.nl, 2) << "no boundary glyph, no redirection";
  EXPECT_EQ(f.program_start('B'), 0);
  EXPECT_EQ(f.lig_kern[0].op, 128);
  EXPECT_EQ(f.kern[0], fix(-0.5));
  EXPECT_EQ(f.lig_kern[1].skip, 128);
  EXPECT_EQ(f.lig_kern[1].remainder, 200);
  ASSERT_EQ(f.np, 3);
  EXPECT_EQ(f.param[0], unity * 4) << "the slant is written times 16, not in points";
  EXPECT_EQ(f.param[1], fix(2.5));
  EXPECT_EQ(f.param[2], fix(-1));
}

TEST_F(TfmTest, AnEmptyFont) {
  set_internal(int_boundary_glyph, -unity);
  const TfmFile f = write_and_read();
  EXPECT_EQ(f.bc, 1);
  EXPECT_EQ(f.ec, 0);
  EXPECT_EQ(f.nw, 1);
  EXPECT_EQ(f.nh, 1);
  EXPECT_EQ(f.nd, 1);
  EXPECT_EQ(f.ni, 1);
  // Six words of sizes, two of header, no glyph words (0 - 1 + 1), and one entry in each of the
  // four dimension tables.
  EXPECT_EQ(f.lf, 6 + 2 + 4);
}

TEST_F(TfmTest, TheBoundaryGlyphTakesTheFirstStep) {
  set_internal(int_boundary_glyph, 32 * unity);
  glyph('a', unity);
  // The boundary program is made first, at step 0, and the one for a at step 1; the step put in
  // front makes them 1 and 2.
  run("ligkern boundary \"a\" kerning 1; ligkern \"a\": \"b\" kerning 2;");
  const TfmFile f = write_and_read();
  ASSERT_EQ(f.nl, 4) << "the boundary step, two steps, the boundary program's start";
  EXPECT_EQ(f.lig_kern[0].skip, 255);
  EXPECT_EQ(f.lig_kern[0].next, 32);
  EXPECT_EQ(f.program_start('a'), 2) << "moved by the one step put in front";
  EXPECT_EQ(f.lig_kern[3].skip, 255);
  EXPECT_EQ(256 * f.lig_kern[3].op + f.lig_kern[3].remainder, 1)
      << "the boundary program starts where it was made, moved by one";
}

TEST_F(TfmTest, LabelsPastStep255AreReachedByRedirections) {
  set_internal(int_boundary_glyph, -unity);
  glyph('a', unity);
  glyph('b', unity);
  glyph('c', unity);
  // 300 steps of other programs first, then three labels at 300 and 301.
  in.metrics.lig_count = 300;
  // Planted directly, as a label must lie past 255 before the one byte of `remainder` cannot hold
  // it.
  for (int k = 0; k < 300; ++k) in.metrics.lig_kern_steps[k] = LigKernStep{128, 'x', 128, 0};
  // The planted steps refer to kern 0, which must exist for the reader's check to pass.
  in.metrics.kern_count = 1;
  run("ligkern \"a\": \"b\": \"x\" kerning 1; ligkern \"c\": \"y\" kerning 2;");
  const TfmFile f = write_and_read();
  ASSERT_EQ(f.nl, 302 + 2) << "two redirections in front";
  EXPECT_EQ(f.glyph('c')->remainder, 0) << "the last label gets the first redirection";
  EXPECT_EQ(f.glyph('a')->remainder, 1);
  EXPECT_EQ(f.glyph('b')->remainder, 1) << "labels at one step share a redirection";
  EXPECT_EQ(f.lig_kern[0].skip, 254) << "no boundary glyph";
  // 303 does not fit in a byte, so the step holds op 1 and remainder 47.
  EXPECT_EQ(f.program_start('c'), 301 + 2);
  EXPECT_EQ(f.program_start('a'), 300 + 2);
  EXPECT_EQ(f.lig_kern[f.program_start('c')].next, 'y');
  EXPECT_EQ(f.lig_kern[f.program_start('a')].next, 'x');
}

TEST_F(TfmTest, DimensionsTooLargeAreCountedOnce) {
  set_internal(int_nominal_size, 10 * unity);  // the largest dimension is about 160pt
  set_internal(int_boundary_glyph, -unity);
  // a and b share one width, which is reduced and counted once; the height of c is the second.
  glyph('a', 200 * unity);
  glyph('b', 200 * unity);
  glyph('c', unity, 300 * unity);
  new_log();
  const TfmFile f = write_and_read();
  EXPECT_EQ(f.width_of('a'), TfmWriter::overflow_dimension);
  EXPECT_NE(new_log().find("(2 font metric dimensions had to be reduced)"), std::string::npos)
      << "one width and one height";
}

TEST_F(TfmTest, AMissingLabelOfAJumpIsReported) {
  set_internal(int_boundary_glyph, -unity);
  glyph('a', unity);
  run("ligkern \"a\": \"b\" kerning 1, jumpto 5;");
  // The message is expected from writing the file, so the log is emptied after the program has
  // run.
  new_log();
  const TfmFile f = write_and_read();
  EXPECT_NE(new_log().find("(local label 5 |: was missing)"), std::string::npos);
  EXPECT_EQ(f.lig_kern[0].skip, 128) << "the jump ends the program instead";
}

// The threshold as first written: from d, one nudge at a time.
Scaled stepped_threshold(TfmWriter& t, int32_t m) {
  // A threshold of 0 is the answer when m groups are already enough without one.
  if (t.cover_count(0) <= m) return 0;
  Scaled d;
  // Each cover_count() call leaves in `nudge` the next threshold to try, so it has to be read
  // before another call. The first loop moves up quickly until twice d is enough; the second goes
  // on from d until d itself is.
  do d = t.nudge;
  while (t.cover_count(d + d) > m);
  while (t.cover_count(d) > m) d = t.nudge;
  return d;
}

TEST_F(TfmTest, TheThresholdFoundByHalvingIsTheOneFoundByStepping) {
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round) {
    const int n = 2 + static_cast<int>(random() % 400);
    // Each third round draws from at most 50 numbers, so that long lists repeat values and have
    // small gaps; the others spread over up to 3000000.
    const int32_t spread = 1 + static_cast<int32_t>(random() % (round % 3 == 0 ? 50 : 3000000));
    std::vector<Scaled> values;
    for (int k = 0; k < n; ++k) values.push_back(static_cast<Scaled>(random() % spread));
    sort_into_list(values);
    TfmWriter& t = in.tfm;
    for (int32_t m : {1, 2, 15, 63, 255}) {
      const Scaled stepped = stepped_threshold(t, m);
      ASSERT_EQ(t.cover_threshold(m), stepped) << "round " << round << ", m " << m;
    }
    free_list();
  }
}

}  // namespace
}  // namespace sv::test
