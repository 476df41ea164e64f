// The edge-structure operations against a plain model of pixel weights: each
// operation must move or change the weights exactly as a map of pixels says,
// keep the layout well formed, and free what it no longer holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pool_strings.h"
#include "tests/pictures/edges_fixture.h"

namespace sv::test {
namespace {

// Runs operations on edge structures and compares the pixels read back with a plain map put
// through the same change. A picture is built with make_picture, which also makes it
// current_picture, the one that flips, stretches, shifts and merges work on; a test that builds
// two must therefore point it back itself. Each test frees its pictures, since the fixture checks
// for leaks. The model side goes through mapped, which lets f write into a fresh map, so a moved
// pixel cannot overwrite one still to be read, and drops zero weights because pixels_of never
// reports them.
Pixels mapped(const Pixels& p, auto f) {
  Pixels out;
  for (auto [at, w] : p) f(out, at.first, at.second, w);
  return nonzero(out);
}

// A few pixels with every kind of change: weights from -5 to 5 (changes of
// more than 3 need two entries), gaps inside rows and an empty row.
const Pixels sample = {{{0, 0}, 1},   {{1, 0}, 1}, {{2, 0}, 5}, {{4, 0}, -2}, {{-3, 1}, 2},
                       {{-2, 1}, -5}, {{1, 3}, 3}, {{2, 3}, 1}, {{3, 3}, 1}};

// An empty picture is marked by a lowest row and column above the highest. The operations must
// leave those reversed bounds reversed: scaling, mirroring or shifting them like ordinary numbers
// could make them look like a real range. The clean history shows that none of them reported an
// error.
TEST_F(EdgesTest, EmptyPictureHasTheEmptyBounds) {
  WordPtr h = edges().new_picture();
  EXPECT_TRUE(nodes().has_no_rows(h));
  EXPECT_GT(nodes().row_min(h), nodes().row_max(h));
  EXPECT_GT(nodes().col_min(h), nodes().col_max(h));
  EXPECT_EQ(nodes().col_offset(h), zero_offset);
  EXPECT_EQ(edges().picture_weight(h), 0);
  edges().current_picture = h;
  edges().flip_columns();
  EXPECT_TRUE(edges().stretch_rows(3));
  EXPECT_TRUE(edges().stretch_columns(3));
  edges().transpose_picture();
  EXPECT_TRUE(edges().shift_picture(5, -7));
  EXPECT_TRUE(nodes().has_no_rows(h));
  EXPECT_GT(nodes().col_min(h), nodes().col_max(h));
  EXPECT_EQ(in.errors.run_history, history_clean);
  edges().free_picture(h);
}

// The other tests rest on this one: it shows that make_picture and pixels_of undo each other
// before an operation comes between them.
TEST_F(EdgesTest, BuiltPicturesReadBack) {
  WordPtr h = make_picture(sample);
  expect_well_formed(h);
  EXPECT_EQ(pixels_of(h), nonzero(sample));
  edges().free_picture(h);
}

// Looks at the raw entries, not only the pixels. Mirroring negates each entry's column and its
// change: +1 at 0 and -1 at 1 become -1 at 0 and +1 at -1, which is again one pixel of weight 1,
// now in column -1.
TEST_F(EdgesTest, FlipColumnsOfOnePixel) {
  WordPtr h = make_picture({{{0, 4}, 1}}, false);
  edges().flip_columns();
  WordPtr r = nodes().lowest_row(h);
  std::vector<std::pair<int32_t, int32_t>> entries;
  for (WordPtr e = nodes().new_edges(r); is_entry(e); e = nodes().next_entry(e))
    entries.push_back(
        {entry_key(nodes().code(e)) - nodes().col_offset(h), entry_change(nodes().code(e))});
  // Entries were added column 0 (+1), then column 1 (-1): the front is the
  // last one added.
  EXPECT_EQ(entries, (std::vector<std::pair<int32_t, int32_t>>{{-1, 1}, {0, -1}}));
  EXPECT_EQ(pixels_of(h), (Pixels{{{-1, 4}, 1}}));
  edges().free_picture(h);
}

TEST_F(EdgesTest, FlipsStretchesAndTransposeMoveEveryPixel) {
  struct Case {
    const char* name;
    void (*op)(Edges&);
    void (*model)(Pixels&, int32_t, int32_t, int32_t);
  };
  const Case cases[] = {
      {"flip rows", [](Edges& e) { e.flip_rows(); },
       [](Pixels& o, int32_t m, int32_t n, int32_t w) {
         // Pixel row n covers the strip from n to n+1, so its mirror image runs from -n-1 to -n:
         // row 3 goes to row -4 and row 0 to row -1. Columns follow the same rule.
         o[{m, -1 - n}] = w;
       }},
      {"flip columns", [](Edges& e) { e.flip_columns(); },
       [](Pixels& o, int32_t m, int32_t n, int32_t w) {
         o[{-1 - m, n}] = w;
       }},
      {"stretch rows", [](Edges& e) { EXPECT_TRUE(e.stretch_rows(3)); },
       [](Pixels& o, int32_t m, int32_t n, int32_t w) {
         // One row becomes three equal ones: row 3 fills rows 9, 10 and 11, while the empty row 2
         // must leave rows 6 to 8 empty.
         for (int k = 0; k < 3; ++k) o[{m, 3 * n + k}] = w;
       }},
      {"stretch columns", [](Edges& e) { EXPECT_TRUE(e.stretch_columns(2)); },
       [](Pixels& o, int32_t m, int32_t n, int32_t w) {
         // Column -3 becomes columns -6 and -5, so negative columns must widen to the right as
         // well.
         for (int k = 0; k < 2; ++k) o[{2 * m + k, n}] = w;
       }},
      {"transpose", [](Edges& e) { e.transpose_picture(); },
       [](Pixels& o, int32_t m, int32_t n, int32_t w) {
         o[{n, m}] = w;
       }},
      {"negate", [](Edges& e) { e.negate_picture(e.current_picture); },
       [](Pixels& o, int32_t m, int32_t n, int32_t w) {
         o[{m, n}] = -w;
       }},
      {"shift", [](Edges& e) { EXPECT_TRUE(e.shift_picture(-3, 2)); },
       [](Pixels& o, int32_t m, int32_t n, int32_t w) {
         o[{m - 3, n + 2}] = w;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WordPtr h = make_picture(sample);
    c.op(edges());
    expect_well_formed(h);
    EXPECT_EQ(pixels_of(h), mapped(sample, c.model));
    edges().free_picture(h);
  }
}

// The shift moves the column offset away from 4096; a merge of pictures
// with different offsets, and every operation after it, still agree with
// the model.
TEST_F(EdgesTest, RandomSequencesAgreeWithTheModel) {
  // The fixed seed makes a failing round and step come up again on the next run with the same
  // library.
  std::mt19937 rng(12345);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 60; ++round) {
    Pixels model;
    // A position may be drawn twice, the later weight winning, and a weight may be 0; hence the
    // clean-up below. With no pixels drawn, the round starts from a picture without rows.
    for (int k = pick(0, 12); k > 0; --k) model[{pick(-6, 6), pick(-5, 5)}] = pick(-4, 4);
    model = nonzero(model);
    WordPtr h = make_picture(model);
    for (int step = 0; step < 6; ++step) {
      // Must be set again at every step: the merge case builds a second picture, and the copy case
      // frees the one that was current.
      edges().current_picture = h;
      switch (pick(0, 7)) {
        case 0:
          edges().flip_rows();
          model = mapped(model, [](Pixels& o, int32_t m, int32_t n, int32_t w) {
            o[{m, -1 - n}] = w;
          });
          break;
        case 1:
          edges().flip_columns();
          model = mapped(model, [](Pixels& o, int32_t m, int32_t n, int32_t w) {
            o[{-1 - m, n}] = w;
          });
          break;
        case 2:
          edges().transpose_picture();
          model = mapped(model, [](Pixels& o, int32_t m, int32_t n, int32_t w) { o[{n, m}] = w; });
          break;
        case 3: {
          // Six steps of at most 20 keep the pixels within 150 or so of the origin, far from the
          // limit, so a refused shift is a failure here.
          int dx = pick(-20, 20), dy = pick(-20, 20);
          EXPECT_TRUE(edges().shift_picture(dx, dy));
          Pixels moved;
          for (auto [at, w] : model) moved[{at.first + dx, at.second + dy}] = w;
          model = moved;
          break;
        }
        case 4: {
          Pixels other;
          for (int k = pick(0, 8); k > 0; --k) other[{pick(-8, 8), pick(-7, 7)}] = pick(-3, 3);
          other = nonzero(other);
          WordPtr g = make_picture(other);
          // Here g is current, having just been built, so it is g that moves; this gives the two
          // pictures different column offsets.
          EXPECT_TRUE(edges().shift_picture(pick(-9, 9), 0));
          // Read before the merge, which takes the entries out of g.
          Pixels g_pixels = pixels_of(g);
          edges().current_picture = h;
          edges().merge_picture(g);
          edges().free_picture(g);
          // A position new to the model starts at 0, and weights may cancel, as 2 and -2 do, so
          // zeros are dropped afterwards.
          for (auto [at, w] : g_pixels) model[at] += w;
          model = nonzero(model);
          break;
        }
        case 5:
          edges().negate_picture(h);
          for (auto& [at, w] : model) w = -w;
          break;
        case 6: {
          WordPtr c = edges().copy_picture(h);
          EXPECT_EQ(pixels_of(c), model);
          // The round goes on with the copy after the original is gone, so the copy must not
          // depend on the original's nodes.
          edges().free_picture(h);
          h = c;
          break;
        }
        default:
          // Sorting moves entries from one list to the other and leaves the model as it is. Rows
          // whose new list holds only a mark are passed over.
          for (WordPtr r = nodes().lowest_row(h); r != h; r = nodes().row_up(r))
            if (is_entry(nodes().new_edges(r))) edges().sort_row(r);
          break;
      }
      expect_well_formed(h);
      // Stops the test at the first difference, as later steps would only repeat it.
      ASSERT_EQ(pixels_of(h), model) << "round " << round << " step " << step;
      int32_t total = 0;
      for (auto [at, w] : model) total += w;
      EXPECT_EQ(edges().picture_weight(h), total);
    }
    edges().free_picture(h);
  }
}

TEST_F(EdgesTest, CullKeepsOrDropsByWeight) {
  const Pixels weights = {{{0, 0}, 1}, {{1, 0}, 2}, {{2, 0}, 1}, {{3, 0}, -1},
                          {{0, 2}, 2}, {{5, 3}, 1}, {{6, 3}, 3}};
  // Weights from lo to hi become w_in and the others w_out. Each case sends weight 0 to 0, as the
  // endless empty area around the picture requires: the range 0 to 0 has w_in 0, and the ranges
  // without 0 have w_out 0. The pixel of weight -1 thus vanishes for 1 to 3 but becomes 1 in the
  // third case.
  struct Case {
    int32_t lo, hi, w_out, w_in;
    Pixels expected;
  };
  const Case cases[] = {
      // Keeping exactly the weight-1 pixels.
      {1, 1, 0, 1, {{{0, 0}, 1}, {{2, 0}, 1}, {{5, 3}, 1}}},
      // Keeping 1 to 3 at weight 2.
      {1, 3, 0, 2, {{{0, 0}, 2}, {{1, 0}, 2}, {{2, 0}, 2}, {{0, 2}, 2}, {{5, 3}, 2}, {{6, 3}, 2}}},
      // Dropping (0, 0): every nonzero pixel at weight 1.
      {0,
       0,
       1,
       0,
       {{{0, 0}, 1}, {{1, 0}, 1}, {{2, 0}, 1}, {{3, 0}, 1}, {{0, 2}, 1}, {{5, 3}, 1}, {{6, 3}, 1}}},
      // Keeping what nothing has: empty.
      {7, 9, 0, 1, {}},
  };
  for (const Case& c : cases) {
    WordPtr h = make_picture(weights);
    edges().cull_picture(c.lo, c.hi, c.w_out, c.w_in);
    expect_well_formed(h);
    EXPECT_EQ(pixels_of(h), c.expected) << c.lo << ".." << c.hi;
    if (c.expected.empty()) {
      EXPECT_TRUE(nodes().has_no_rows(h));
    } else {
      // The rows shrink to those that hold pixels, the columns to the
      // entries.
      int32_t nl = 9999, nh = -9999, ml = 9999, mh = -9999;
      for (auto [at, w] : c.expected) {
        nl = std::min(nl, at.second), nh = std::max(nh, at.second);
        // The entry that ends a run stands one column past its last pixel, hence the + 1. When
        // only weight 1 is kept, the last pixel is in column 5 and the highest column is 6, down
        // from 7.
        ml = std::min(ml, at.first), mh = std::max(mh, at.first + 1);
      }
      EXPECT_EQ(nodes().row_min(h) - zero_offset, nl);
      EXPECT_EQ(nodes().row_max(h) - zero_offset, nh);
      EXPECT_EQ(nodes().col_min(h) - zero_offset, ml);
      EXPECT_EQ(nodes().col_max(h) - zero_offset, mh);
    }
    edges().free_picture(h);
  }
}

// The changes in a row sum to zero, so a constant added to all its columns drops out of the
// weight. A row with +1 at 0 and -1 at 2 weighs 2, and still does with the entries at 1000 and
// 1002.
TEST_F(EdgesTest, WeightOfARectangleIgnoresTheOffset) {
  Pixels rect;
  for (int m = 0; m < 2; ++m)
    for (int n = 0; n < 3; ++n) rect[{m, n}] = 1;
  WordPtr h = make_picture(rect);
  EXPECT_EQ(edges().picture_weight(h), 6);
  EXPECT_TRUE(edges().shift_picture(1000, 0));
  // Makes sure that the second weighing really meets a changed offset.
  EXPECT_NE(nodes().col_offset(h), zero_offset);
  EXPECT_EQ(edges().picture_weight(h), 6);
  edges().free_picture(h);
}

TEST_F(EdgesTest, StretchesRefuseToLeaveTheRange) {
  // The error puts the current token back and reads on.
  set_line("; ;");
  in.input.read_expanded_token();
  // Top row 1364: 3 * 1365 = 4095 is accepted; top row 1365 is refused.
  for (int32_t top : {1364, 1365}) {
    WordPtr h = make_picture({{{0, top}, 1}});
    bool ok = edges().stretch_rows(3);
    EXPECT_EQ(ok, top == 1364);
    if (!ok) {
      EXPECT_EQ(nodes().row_max(h) - zero_offset, top) << "left unchanged";
    }
    expect_well_formed(h);
    edges().free_picture(h);
  }
  // Three times column 2000 is 6000, well out of range; the pixels must read back as they were,
  // with no part of the row already stretched.
  WordPtr h = make_picture({{{2000, 0}, 1}});
  EXPECT_FALSE(edges().stretch_columns(3));
  EXPECT_EQ(pixels_of(h), (Pixels{{{2000, 0}, 1}}));
  edges().free_picture(h);
  EXPECT_EQ(in.errors.run_history, history_errors);
}

TEST_F(EdgesTest, SortRowOrdersAndMarks) {
  WordPtr h = make_picture({{{3, 0}, 1}, {{-2, 0}, 2}, {{7, 0}, -1}}, false);
  WordPtr r = nodes().lowest_row(h);
  edges().sort_row(r);
  // With its entries moved to the sorted list, the new list holds a mark that the row was changed,
  // not an entry.
  EXPECT_EQ(nodes().new_edges(r), edges_changed);
  expect_well_formed(h);
  // A row that filling has not touched keeps the unchanged mark.
  edges().extend_bounds(0, 0, 0, 3);
  // The upper row bound is exclusive, as in make_picture, so rows 1 and 2 are new and the highest
  // is row 2.
  WordPtr fresh = nodes().highest_row(h);
  EXPECT_EQ(nodes().new_edges(fresh), edges_unchanged);
  EXPECT_EQ(pixels_of(h), (Pixels{{{3, 0}, 1}, {{-2, 0}, 2}, {{7, 0}, -1}}));
  edges().free_picture(h);
}

// Covers a shared pixel, where 1 and 1 give 2, and a row that the receiving picture lacks: it must
// grow from row 0 to row 5 with the empty rows between linked in. The added picture loses its
// entries but still has to be freed.
TEST_F(EdgesTest, MergeEmptiesTheAddedPicture) {
  WordPtr a = make_picture({{{0, 0}, 1}});
  WordPtr b = make_picture({{{0, 0}, 1}, {{0, 5}, -2}});
  edges().current_picture = a;
  edges().merge_picture(b);
  EXPECT_EQ(pixels_of(a), (Pixels{{{0, 0}, 2}, {{0, 5}, -2}}));
  EXPECT_TRUE(pixels_of(b).empty());
  expect_well_formed(a);
  edges().free_picture(a);
  edges().free_picture(b);
}

TEST_F(EdgesTest, ShiftRefusesToLeaveTheArea) {
  WordPtr h = make_picture({{{0, 0}, 1}});
  EXPECT_FALSE(edges().shift_picture(4096, 0));
  EXPECT_FALSE(edges().shift_picture(0, -4096));
  EXPECT_TRUE(edges().shift_picture(4000, 4000));
  // The limit applies to where the picture would end up, not to the step: 200 is small, but 4000 +
  // 200 is out of range. The refusal must leave the pixel where it was.
  EXPECT_FALSE(edges().shift_picture(200, 0));
  EXPECT_EQ(pixels_of(h), (Pixels{{{4000, 4000}, 1}}));
  edges().free_picture(h);
}

}  // namespace
}  // namespace sv::test
