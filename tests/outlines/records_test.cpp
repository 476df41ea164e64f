// The records beside the raster: an image built by filling, moving,
// flipping, swapping, adding, erasing and negating gives, when its records
// are filled again, the very weights of its raster (an erasure inside its
// black; one beyond it leaves weights below 0 that a flattening can only
// clear pixel by pixel); a stroke's envelope
// gives its pixels but for a few along the joins; a sift the records cannot
// follow makes the image raster only; copies, clears and frees keep the side
// table in step.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "interp/geometry/outlines.h"
#include "interp/interpreter.h"
#include "tests/support/interpreter_fixture.h"

namespace sv::test {
namespace {

using Weights = std::map<std::pair<int32_t, int32_t>, int32_t>;

class RecordsTest : public InterpreterTest {
 protected:
  RecordsTest() { ready_all(); }

  // A closed polygon through the corners, filled into h as augment does
  // it: the spec recorded, then filled without a nib or swept with `pen` (as
  // a stroke when `stroke`). The corners are whole pixels moved by `off`.
  void fill(WordPtr h, const std::vector<std::pair<int32_t, int32_t>>& corners, int32_t weight,
            WordPtr pen = empty_pen, bool stroke = false, Scaled off = 0) {
    KnotNodes k{in.memory};
    WordPtr first = no_word, last = no_word;
    for (auto [x, y] : corners) {
      const WordPtr knot = k.new_knot(x * unity + off, y * unity + off);
      k.set_in_kind(knot, fixed_controls);
      k.set_out_kind(knot, fixed_controls);
      for (int w = 3; w <= 6; ++w) k.set_word(knot, w, k.word(knot, w == 3 || w == 5 ? 1 : 2));
      if (last != no_word) k.set_next(last, knot);
      if (first == no_word) first = knot;
      last = knot;
    }
    k.set_next(last, first);
    in.edges.current_picture = h;
    const Fill fill{h, pen, weight, stroke};
    const WordPtr spec = in.octants.build_spec(first, in.pens.nodes.extent(pen), 0, fill);
    in.outlines.capture_spec(h, spec, pen, weight, stroke);
    if (in.pens.nodes.extent(pen) == 0)
      in.digitizer.fill_contour(spec, fill);
    else
      in.envelopes.sweep_pen_outline(spec, fill);
  }

  Weights weights(WordPtr h) {
    EdgeNodes& n = in.edges.nodes;
    Weights out;
    int32_t row = n.row_min(h) - zero_offset;
    for (WordPtr r = n.lowest_row(h); r != h; r = n.row_up(r), ++row) {
      if (n.new_edges(r) > edges_unchanged) in.edges.sort_row(r);
      int32_t w = 0;
      int32_t column = 0;
      for (WordPtr e = n.sorted_edges(r); e != list_sentinel; e = n.next_entry(e)) {
        const int32_t c = entry_key(n.code(e)) - n.col_offset(h);
        for (int32_t m = column; w != 0 && m < c; ++m) out[{m, row}] = w;
        column = c;
        w += entry_change(n.code(e));
      }
    }
    return out;
  }

  // The weights of h's records filled again.
  Weights refilled(WordPtr h) {
    const WordPtr again = in.outlines.refill(h);
    Weights w = weights(again);
    in.edges.free_picture(again);
    return w;
  }

  void transform(WordPtr h, Scaled txx, Scaled txy, Scaled tyx, Scaled tyy, Scaled tx, Scaled ty) {
    in.edges.current_picture = h;
    in.edges.transform_picture(txx, txy, tyx, tyy, tx, ty);
  }
};

const std::vector<std::pair<int32_t, int32_t>> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const std::vector<std::pair<int32_t, int32_t>> slant = {{2, 1}, {17, 4}, {9, 13}};

TEST_F(RecordsTest, MappedImagesRefillToTheirRaster) {
  struct Case {
    const char* what;
    Scaled txx, txy, tyx, tyy, tx, ty;
  };
  const Case cases[] = {
      {"moved", unity, 0, 0, unity, 3 * unity, -2 * unity},
      {"flipped across", -unity, 0, 0, unity, 0, 0},
      {"flipped up", unity, 0, 0, -unity, 5 * unity, 0},
      {"axes swapped", 0, unity, unity, 0, 0, 0},
      {"turned a quarter", 0, -unity, unity, 0, 0, 0},
      {"stretched", 2 * unity, 0, 0, 3 * unity, 0, 0},
  };
  for (const Case& c : cases) {
    // Corners off the lattice: a reflected raster decides the pixels where
    // an edge meets a lattice point as the reflected edge would not.
    const WordPtr h = in.edges.new_picture();
    fill(h, slant, 1, empty_pen, false, 19661);
    transform(h, c.txx, c.txy, c.tyx, c.tyy, c.tx, c.ty);
    const Weights raster = weights(h);
    EXPECT_FALSE(raster.empty()) << c.what;
    if (c.txx == 2 * unity) {
      // A stretched raster is made of blocks the refilled records do not
      // have; its outline is still the stretched triangle.
      EXPECT_EQ(in.outlines.state_of(h), OutlineState::exact);
      EXPECT_GT(in.outlines.nonzero_agreement(h).coarseness, 1);
    } else {
      EXPECT_EQ(refilled(h), raster) << c.what;
    }
    in.edges.free_picture(h);
  }
}

TEST_F(RecordsTest, SumsErasuresAndNegationRefillToTheirRaster) {
  const WordPtr a = in.edges.new_picture();
  fill(a, square, 1);
  const WordPtr b = in.edges.copy_picture(a);
  transform(b, -unity, 0, 0, unity, 14 * unity, 4 * unity);  // overlapping a
  in.edges.current_picture = a;
  in.edges.merge_picture(b);
  in.edges.free_picture(b);
  EXPECT_EQ(refilled(a), weights(a)) << "a sum with weights 1 and 2";
  // Flattened (weights 2 become 1: a union), erased and flattened again,
  // as plain erases: the records keep the union's black.
  in.edges.cull_picture(1, 4095, 0, 1);
  EXPECT_EQ(in.outlines.state_of(a), OutlineState::united);
  fill(a, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}, -1);
  in.edges.current_picture = a;
  in.edges.cull_picture(1, 4095, 0, 1);
  EXPECT_EQ(in.outlines.nonzero_agreement(a).differing, 0);
  // An image of weights 0 and 1 stays exact through the same erasure, and
  // its negation refills to the negated weights.
  const WordPtr c = in.edges.new_picture();
  fill(c, square, 1);
  in.edges.current_picture = c;
  in.edges.cull_picture(1, 4095, 0, 1);
  fill(c, {{2, 2}, {8, 3}, {5, 8}}, -1);
  in.edges.current_picture = c;
  in.edges.cull_picture(1, 4095, 0, 1);
  EXPECT_EQ(in.outlines.state_of(c), OutlineState::exact);
  EXPECT_EQ(refilled(c), weights(c));
  in.edges.negate_picture(c);
  EXPECT_EQ(refilled(c), weights(c));
  in.edges.free_picture(a);
  in.edges.free_picture(c);
}

TEST_F(RecordsTest, StrokeEnvelopeGivesThePixelsButAlongItsJoins) {
  KnotNodes k{in.memory};
  const WordPtr vertices = k.new_knot(-2 * unity, -2 * unity);
  const std::vector<std::pair<int32_t, int32_t>> corners = {{2, -2}, {2, 2}, {-2, 2}};
  WordPtr last = vertices;
  for (auto [x, y] : corners) {
    const WordPtr v = k.new_knot(x * unity, y * unity);
    k.set_next(last, v);
    last = v;
  }
  k.set_next(last, vertices);
  const WordPtr pen = in.pens.polygon_pen(vertices);
  k.free_knot_list(vertices);
  const WordPtr h = in.edges.new_picture();
  fill(h, {{0, 0}, {30, 20}}, 1, pen, true);  // a stroke along one line
  const Outlines::Agreement g = in.outlines.nonzero_agreement(h);
  EXPECT_GT(g.boundary, 0);
  EXPECT_LE(g.differing * 20, g.boundary) << g.differing << " of " << g.boundary;
  // The point nib's two sides cancel: nothing is recorded.
  const WordPtr p = in.edges.new_picture();
  fill(p, {{0, 0}, {30, 20}}, 1, empty_pen, true);
  EXPECT_TRUE(in.outlines.records_of(p).empty());
  in.edges.free_picture(h);
  in.edges.free_picture(p);
  in.pens.drop_pen_reference(pen);
}

TEST_F(RecordsTest, SiftsTheRecordsCannotFollowMakeTheImageRasterOnly) {
  struct Case {
    const char* what;
    int32_t lo, hi, w_out, w_in;
    OutlineState state;
  };
  // Over an image of weights 0, 1 and 2.
  const Case cases[] = {
      {"the weights from 1 up, a union", 1, 4095, 0, 1, OutlineState::united},
      {"nothing changes", 1, 2, 0, 1, OutlineState::united},
      {"only the overlap", 2, 4095, 0, 1, OutlineState::raster_only},
      {"dropping the zeros", 0, 0, 1, 0, OutlineState::united},
      {"keeping exactly 1", 1, 1, 0, 1, OutlineState::raster_only},
      {"everything black", -4095, 0, 1, 1, OutlineState::raster_only},
  };
  for (const Case& c : cases) {
    const WordPtr h = in.edges.new_picture();
    fill(h, square, 1);
    fill(h, slant, 1);
    in.edges.current_picture = h;
    in.edges.cull_picture(c.lo, c.hi, c.w_out, c.w_in);
    EXPECT_EQ(in.outlines.state_of(h), c.state) << c.what;
    in.edges.free_picture(h);
  }
  // Clearing starts afresh; an image the table never saw is raster only
  // once it has pixels (as a loaded base's are).
  const WordPtr h = in.edges.new_picture();
  fill(h, square, 1);
  fill(h, slant, 1);
  in.edges.current_picture = h;
  in.edges.cull_picture(2, 4095, 0, 1);
  in.edges.clear_picture(h);
  EXPECT_EQ(in.outlines.state_of(h), OutlineState::exact);
  // Erased beyond its black, an image has weights below 0, which no
  // outline can take away: flattened, only its pixels say what is left.
  fill(h, square, 1);
  fill(h, slant, -1);
  in.edges.current_picture = h;
  in.edges.cull_picture(1, 4095, 0, 1);
  EXPECT_EQ(in.outlines.state_of(h), OutlineState::raster_only);
  EXPECT_EQ(in.outlines.reason_of(h), RasterReason::erased_beyond);
  in.edges.clear_picture(h);
  fill(h, square, 1);
  in.outlines.forget_all();
  EXPECT_EQ(in.outlines.state_of(h), OutlineState::raster_only);
  EXPECT_EQ(in.outlines.reason_of(h), RasterReason::loaded);
  in.edges.free_picture(h);
}

TEST_F(RecordsTest, CopiesCarryTheRecordsAndFreedHeadersForgetThem) {
  const WordPtr h = in.edges.new_picture();
  fill(h, slant, 2);
  const WordPtr c = in.edges.copy_picture(h);
  ASSERT_EQ(in.outlines.records_of(c).size(), 1u);
  EXPECT_EQ(in.outlines.records_of(c)[0].weight, 2);
  EXPECT_EQ(refilled(c), weights(h));
  in.edges.free_picture(c);
  // A new image on the freed header knows nothing of the old records.
  const WordPtr d = in.edges.new_picture();
  EXPECT_TRUE(in.outlines.records_of(d).empty());
  in.edges.free_picture(d);
  in.edges.free_picture(h);
}

}  // namespace
}  // namespace sv::test
