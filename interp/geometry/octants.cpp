// Octant subdivision: a closed path becomes a fill spec. The walk first makes
// every cubic monotone in x and y (quadrants, codes 1-4), then splits where
// a piece crosses a diagonal (octants, codes 1-8), removes dead cubics and
// inserts the run boundaries, with empty runs wherever the curve turns past
// more than one octant at a corner. Every piece is the path's own cubic
// between two of its times: the clamps after a split put its ends in order
// (the digitizer stops otherwise) and take back the split's rounding at its
// controls, but a control that the curve itself puts out of order stays.
#include "interp/geometry/octants.h"

#include <cstdlib>

#include "interp/check.h"
#include "interp/geometry/pens.h"
#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

namespace {

// The words of a knot's control points, for the steps that treat x and y
// alike.
constexpr int knot_x = 1, knot_y = 2, knot_in_x = 3, knot_in_y = 4, knot_out_x = 5, knot_out_y = 6;

}  // namespace

Fraction crossing_time(int32_t e0, int32_t e1, int32_t e2) {
  if (e0 < 0) return 0;
  if (e2 >= 0) {
    if (e1 >= 0) {
      if (e2 > 0 || (e0 == 0 && e1 == 0)) return no_crossing;
      return fraction_one;
    }
    if (e0 == 0) return 0;
  } else if (e0 == 0 && e1 <= 0) {
    return 0;
  }
  // Bisection on the halved differences: only additions and halvings. For
  // a fill spec the arguments stay below 2^30 in magnitude and no sum
  // overflows; the path queries may pass anything, and there the sums wrap
  // as 32-bit machine words do.
  int32_t d = 1;
  int32_t x0 = e0, x1 = wrap_sub(e0, e1), x2 = wrap_sub(e1, e2);
  do {
    const int32_t x = wrap_add(x1, x2) / 2;
    if (wrap_sub(x1, x0) > x0) {
      x2 = x;
      x0 = wrap_add(x0, x0);
      d += d;
      continue;
    }
    const int32_t xx = wrap_sub(wrap_add(x1, x), x0);
    if (xx > x0) {
      x2 = x;
      x0 = wrap_add(x0, x0);
      d += d;
    } else {
      x0 = wrap_sub(x0, xx);
      if (x <= x0 && wrap_add(x, x2) <= x0) return no_crossing;
      x1 = x;
      d = d + d + 1;
    }
  } while (d < fraction_one);
  return d - fraction_one;
}

Octants::Octants(Interpreter& in) : in_(in), mem_(in.memory), k_{in.memory} {}

void Octants::init_octants() {
  spec_start = no_word;
  turning_count = 0;
  grain = unity;
  coord_bound = spec_coordinate_limit;
  rounding_count = 0;
  rounding_peak = 0;
}

Scaled Octants::of_the_way(Scaled u, Scaled w, Fraction t) {
  return wrap_sub(u, in_.arith.fraction_product(wrap_sub(u, w), t));
}

void Octants::split_segment(WordPtr p, Fraction t, Scaled xq, Scaled yq) {
  KnotNodes& k = k_;
  const WordPtr q = k.next(p);
  const WordPtr r = mem_.take_block(knot_node_size);
  k.set_next(p, r);
  k.set_next(r, q);
  k.set_in_kind(r, k.in_kind(q));
  k.set_out_kind(r, k.out_kind(p));
  Scaled v = of_the_way(k.out_x(p), k.in_x(q), t);
  k.set_out_x(p, of_the_way(k.x(p), k.out_x(p), t));
  k.set_in_x(q, of_the_way(k.in_x(q), xq, t));
  k.set_in_x(r, of_the_way(k.out_x(p), v, t));
  k.set_out_x(r, of_the_way(v, k.in_x(q), t));
  k.set_x(r, of_the_way(k.in_x(r), k.out_x(r), t));
  v = of_the_way(k.out_y(p), k.in_y(q), t);
  k.set_out_y(p, of_the_way(k.y(p), k.out_y(p), t));
  k.set_in_y(q, of_the_way(k.in_y(q), yq, t));
  k.set_in_y(r, of_the_way(k.out_y(p), v, t));
  k.set_out_y(r, of_the_way(v, k.in_y(q), t));
  k.set_y(r, of_the_way(k.in_y(r), k.out_y(r), t));
}

void Octants::drop_segment(WordPtr p) {
  KnotNodes& k = k_;
  const WordPtr q = k.next(p);
  k.set_out_kind(p, k.out_kind(q));
  k.set_next(p, k.next(q));
  k.set_x(p, k.x(q));
  k.set_y(p, k.y(q));
  k.set_out_x(p, k.out_x(q));
  k.set_out_y(p, k.out_y(q));
  mem_.give_block(q, knot_node_size);
}

void Octants::insert_boundary(WordPtr p, int o) {
  KnotNodes& k = k_;
  const WordPtr q = k.next(p);
  const WordPtr r = mem_.take_block(knot_node_size);
  k.set_next(p, r);
  k.set_next(r, q);
  k.set_in_kind(r, k.in_kind(q));
  k.set_in_x(r, k.in_x(q));
  k.set_in_y(r, k.in_y(q));
  k.set_out_kind(r, 0);
  k.set_in_kind(q, 0);
  k.set_out_x(r, o);
  k.set_out_y(r, 0);
  k.set_in_x(q, k.out_kind(q));
  const Point t = from_octant(k.x(q), k.y(q), k.out_kind(q));
  const Point u = to_octant(t.x, t.y, o);
  k.set_x(r, u.x);
  k.set_y(r, u.y);
}

// --- Building a spec ------------------------------------------------------------

WordPtr Octants::build_spec(WordPtr path, Scaled margin, int32_t tracing, const Fill& fill) {
  if (tracing > 0) in_.display.trace_path(path, P::SpecPathCaption, true);
  coord_bound = spec_coordinate_limit - margin;
  truncate_and_stamp(path);
  spec_start = path;
  split_into_quadrants();
  const int32_t snapping = in_.symbols.internal[int_snapping];
  if (snapping > 0) snap_axis_points(fill);
  split_into_octants();
  if (snapping > unity) snap_diagonal_points(fill);
  remove_dead_cubics();
  insert_octant_boundaries(fill.reversed);
  while (k_.in_kind(spec_start) != 0) spec_start = k_.next(spec_start);
  // The spec is handed over at a run start that names its octant.
  SV_ASSERT(k_.in_x(spec_start) >= 1 && k_.in_x(spec_start) <= 8);
  if (tracing > 0)
    trace_spec(snapping <= 0      ? P::SpecCaptionPlain
               : snapping > unity ? P::SpecCaptionRounded
                                  : P::SpecCaptionEvened);
  return spec_start;
}

// Coordinates beyond coord_bound are cut back to it (reported once); every
// knot but the first gets the number of the segment that ends at it.
void Octants::truncate_and_stamp(WordPtr h) {
  KnotNodes& k = k_;
  bool chopped = false;
  auto bound = [&](WordPtr p, uint16_t word) {
    const WordPtr w = WordPtr(p + word);
    const Scaled v = mem_.whole(w);
    if (v > coord_bound || v < -coord_bound) {
      mem_.set_whole(w, v > 0 ? coord_bound : -coord_bound);
      chopped = true;
    }
  };
  WordPtr p = h;
  int serial = 0;
  do {
    for (uint16_t word : {3, 4, 1, 2, 5, 6}) bound(p, word);
    p = k.next(p);
    serial = serial == 255 ? 1 : serial + 1;
    k.set_in_kind(p, uint8_t(serial));
  } while (p != h);
  if (chopped) {
    Errors& err = in_.errors;
    err.error_head(P::CoordinatesChopped);
    err.set_help({P::HelpChopped1, P::HelpChopped2, P::HelpChopped3, P::HelpChopped4});
    err.error_then_advance();
  }
}

// --- Quadrants -------------------------------------------------------------------

namespace {

// Doubles the three differences (not all 0) until the largest reaches 2^27.
void scale_up(int32_t& d1, int32_t& d2, int32_t& d3) {
  uint32_t m = magnitude(d1);
  if (magnitude(d2) > m) m = magnitude(d2);
  if (magnitude(d3) > m) m = magnitude(d3);
  while (m < uint32_t(fraction_half)) {
    m += m;
    d1 += d1;
    d2 += d2;
    d3 += d3;
  }
}

int32_t first_nonzero(int32_t d1, int32_t d2, int32_t d3) { return d1 != 0 ? d1 : d2 != 0 ? d2 : d3; }

}  // namespace

void Octants::split_into_quadrants() {
  KnotNodes& k = k_;
  const WordPtr h = spec_start;
  const Scaled fx = k.x(h), fy = k.y(h);
  WordPtr p = h;
  for (;;) {
    WordPtr q = k.next(p);
    const Point dest = q == h ? Point{fx, fy} : Point{k.x(q), k.y(q)};
    const bool constant_x = make_monotone(p, q, 1, dest);
    // The y pass runs over the (up to three) pieces of the x pass.
    WordPtr pieces[4];
    int count = 0;
    WordPtr r = p;
    do {
      pieces[count++] = r;
      r = k.next(r);
    } while (r != q);
    pieces[count] = q;
    bool dead = false;
    for (int j = 0; j < count; ++j) {
      if (!y_pass(pieces[j], pieces[j + 1]) || !constant_x) continue;
      dead = true;
    }
    if (dead) {
      // Neither x nor y moves on this cubic.
      if (q != p) {
        const bool was_first = q == h;
        drop_segment(p);
        if (was_first) {
          spec_start = p;
          return;
        }
        continue;  // the same p again, with the cubic that followed q
      }
    }
    if (constant_x) {
      // A vertical move downwards counts as moving left; the y pass may
      // have split the cubic.
      WordPtr pp = p;
      do {
        const WordPtr qq = k.next(pp);
        if (k.out_kind(pp) > 2) {
          k.set_out_kind(pp, uint8_t(k.out_kind(pp) + 1));
          k.set_x(pp, wrap_neg(k.x(pp)));
          k.set_out_x(pp, wrap_neg(k.out_x(pp)));
          k.set_in_x(qq, wrap_neg(k.in_x(qq)));
        }
        pp = qq;
      } while (pp != q);
    }
    p = q;
    if (p == h) break;
  }
}

// Makes coordinate c (1 for x, 2 for y) of the cubic p -> q non-decreasing:
// negated (the code gains c) when it starts downwards, and split where it
// turns back, at most twice; a piece after a turn has the code toggled in c.
// dest is q's point in p's coordinates. True when the coordinate is constant.
bool Octants::make_monotone(WordPtr p, WordPtr q, int c, Point dest) {
  KnotNodes& k = k_;
  const int in = c + 2, out = c + 4;
  Scaled d[2] = {dest.x, dest.y};
  Scaled& dc = d[c - 1];
  int32_t d1 = wrap_sub(k.word(p, out), k.word(p, c));
  int32_t d2 = wrap_sub(k.word(q, in), k.word(p, out));
  int32_t d3 = wrap_sub(dc, k.word(q, in));
  if (d1 == 0 && d2 == 0 && d3 == 0) return true;
  auto negate = [&](WordPtr r, int w) { k.set_word(r, w, wrap_neg(k.word(r, w))); };
  scale_up(d1, d2, d3);
  if (first_nonzero(d1, d2, d3) < 0) {
    negate(p, c);
    negate(p, out);
    negate(q, in);
    d1 = wrap_neg(d1);
    d2 = wrap_neg(d2);
    d3 = wrap_neg(d3);
    dc = wrap_neg(dc);
    k.set_out_kind(p, uint8_t(k.out_kind(p) + c));
  }
  Fraction t = crossing_time(d1, d2, d3);
  if (t >= fraction_one) return false;
  split_segment(p, t, d[0], d[1]);
  const WordPtr r = k.next(p);
  k.set_out_kind(r, uint8_t(((k.out_kind(r) - 1) ^ c) + 1));
  if (k.word(r, c) < k.word(p, c)) k.set_word(r, c, k.word(p, c));
  k.set_word(r, in, k.word(r, c));
  if (k.word(p, out) > k.word(r, c)) k.set_word(p, out, k.word(r, c));
  negate(r, c);
  k.set_word(r, out, k.word(r, c));
  negate(q, in);
  dc = wrap_neg(dc);
  d2 = wrap_sub(d2, in_.arith.fraction_product(wrap_sub(d2, d3), t));
  if (d2 > 0) d2 = 0;
  t = crossing_time(0, wrap_neg(d2), wrap_neg(d3));
  if (t < fraction_one) {
    split_segment(r, t, d[0], d[1]);
    const WordPtr s = k.next(r);
    if (k.word(s, c) < dc) k.set_word(s, c, dc);
    if (k.word(s, c) < k.word(r, c)) k.set_word(s, c, k.word(r, c));
    k.set_out_kind(s, k.out_kind(p));
    k.set_word(s, in, k.word(s, c));
    if (k.word(q, in) < dc)
      k.set_word(q, in, wrap_neg(dc));
    else if (k.word(q, in) > k.word(s, c))
      k.set_word(q, in, wrap_neg(k.word(s, c)));
    else
      negate(q, in);
    negate(s, c);
    k.set_word(s, out, k.word(s, c));
  } else {
    if (k.word(r, c) > dc) {
      k.set_word(r, c, dc);
      k.set_word(r, in, wrap_neg(k.word(r, c)));
      k.set_word(r, out, k.word(r, c));
    }
    if (k.word(q, in) > dc)
      k.set_word(q, in, dc);
    else if (k.word(q, in) < k.word(r, c))
      k.set_word(q, in, k.word(r, c));
  }
  return false;
}

// The y half of a quadrant step for the piece pp -> qq; true when y is
// constant on it.
bool Octants::y_pass(WordPtr pp, WordPtr qq) {
  KnotNodes& k = k_;
  const Point dest = change_quadrant(k.x(qq), k.y(qq), k.out_kind(qq), k.out_kind(pp));
  if (!make_monotone(pp, qq, 2, dest)) return false;
  if ((k.out_kind(pp) & 1) == 0) {
    // Moving left and level: counted as moving down too.
    k.set_y(pp, wrap_neg(k.y(pp)));
    k.set_out_y(pp, wrap_neg(k.out_y(pp)));
    k.set_in_y(qq, wrap_neg(k.in_y(qq)));
    k.set_out_kind(pp, uint8_t(k.out_kind(pp) + 2));
  }
  return true;
}

// --- Octants -----------------------------------------------------------------------

void Octants::split_into_octants() {
  WordPtr p = spec_start;
  do {
    const WordPtr q = k_.next(p);
    octant_step(p, q);
    p = q;
  } while (p != spec_start);
}

// The cubic p -> q of a quadrant, skewed, in the octant of that quadrant
// where it starts, and cut where it crosses the diagonal (at most twice);
// the piece after a crossing is in the neighbouring octant.
void Octants::octant_step(WordPtr p, WordPtr q) {
  KnotNodes& k = k_;
  k.set_x(p, wrap_sub(k.x(p), k.y(p)));
  k.set_out_x(p, wrap_sub(k.out_x(p), k.out_y(p)));
  k.set_in_x(q, wrap_sub(k.in_x(q), k.in_y(q)));
  Point d = skewed_destination(p, q);
  int32_t d1 = wrap_sub(k.out_x(p), k.x(p));
  int32_t d2 = wrap_sub(k.in_x(q), k.out_x(p));
  int32_t d3 = wrap_sub(d.x, k.in_x(q));
  if (d1 == 0 && d2 == 0 && d3 == 0) return;
  scale_up(d1, d2, d3);
  if (first_nonzero(d1, d2, d3) < 0) {
    // Steeper than the diagonal: exchange the roles of x and y.
    exchange(p, knot_x, knot_y);
    exchange(p, knot_out_x, knot_out_y);
    exchange(q, knot_in_x, knot_in_y);
    d1 = wrap_neg(d1);
    d2 = wrap_neg(d2);
    d3 = wrap_neg(d3);
    d = {wrap_neg(d.x), wrap_add(d.x, d.y)};
    k.set_out_kind(p, uint8_t(k.out_kind(p) + 4));
  }
  Fraction t = crossing_time(d1, d2, d3);
  if (t >= fraction_one) return;
  const WordPtr r = split_at_diagonal(p, q, t, d);
  d2 = wrap_sub(d2, in_.arith.fraction_product(wrap_sub(d2, d3), t));
  if (d2 > 0) d2 = 0;
  t = crossing_time(0, wrap_neg(d2), wrap_neg(d3));
  if (t >= fraction_one)
    end_after_one_crossing(r, q, wrap_neg(d.x));
  else
    split_back_across(p, r, q, t, d);
}

// Where q's point lies in p's skewed coordinates.
Point Octants::skewed_destination(WordPtr p, WordPtr q) {
  KnotNodes& k = k_;
  if (q == spec_start) {
    const Point t = from_octant(k.x(q), k.y(q), k.out_kind(q));
    return to_octant(t.x, t.y, k.out_kind(p));
  }
  const Point t = change_quadrant(k.x(q), k.y(q), k.out_kind(q), k.out_kind(p));
  return {wrap_sub(t.x, t.y), t.y};
}

// The point (x, y) in the words x_word, y_word of knot p, in the octant on
// the other side of the diagonal: (-x, x + y).
void Octants::exchange(WordPtr p, int x_word, int y_word) {
  KnotNodes& k = k_;
  k.set_word(p, y_word, wrap_add(k.word(p, x_word), k.word(p, y_word)));
  k.set_word(p, x_word, wrap_neg(k.word(p, x_word)));
}

// A point r just split off at a diagonal crossing, where the curve runs
// along the diagonal, into the octant on the other side: its point and
// outgoing control (which shares its x) exchanged.
void Octants::exchange_split_point(WordPtr r) {
  KnotNodes& k = k_;
  k.set_y(r, wrap_add(k.y(r), k.x(r)));
  k.set_out_y(r, wrap_add(k.out_y(r), k.x(r)));
  k.set_x(r, wrap_neg(k.x(r)));
  k.set_out_x(r, k.x(r));
}

// The split point r of the piece from p keeps x(p) + y(r) within top, the
// bound on x + y; its incoming control and p's outgoing one follow it down
// when they lie past it by the split's rounding.
void Octants::cap_split_point(WordPtr p, WordPtr r, Scaled top) {
  KnotNodes& k = k_;
  if (wrap_add(k.x(p), k.y(r)) <= top) return;
  k.set_y(r, wrap_sub(top, k.x(p)));
  if (k.in_y(r) > k.y(r)) {
    settle_at_most(r, knot_in_y, k.y(r));
    settle_at_most(p, knot_out_y, k.y(r));
  }
}

// The first crossing, at time t, of the piece p -> q whose end is d: the
// new knot r starts the piece in the other octant, in that octant's
// coordinates, as does q's incoming control.
WordPtr Octants::split_at_diagonal(WordPtr p, WordPtr q, Fraction t, Point d) {
  KnotNodes& k = k_;
  split_segment(p, t, d.x, d.y);
  const WordPtr r = k.next(p);
  const uint8_t code = k.out_kind(r);
  k.set_out_kind(r, uint8_t(code > 4 ? code - 4 : code + 4));
  const Scaled top = wrap_add(d.x, d.y);
  cap_split_point(p, r, top);
  if (k.x(r) < k.x(p))
    k.set_x(r, k.x(p));
  else if (wrap_add(k.x(r), k.y(r)) > top)
    k.set_x(r, wrap_sub(top, k.y(r)));
  k.set_in_x(r, k.x(r));
  settle_at_most(p, knot_out_x, k.x(r));
  exchange_split_point(r);
  exchange(q, knot_in_x, knot_in_y);
  settle_climbing_controls(r, q, top);
  return r;
}

// No second crossing: the piece r -> q ends at q, whose x in r's octant is
// end_x.
void Octants::end_after_one_crossing(WordPtr r, WordPtr q, Scaled end_x) {
  KnotNodes& k = k_;
  if (k.x(r) > end_x) {
    k.set_x(r, end_x);
    k.set_in_x(r, wrap_neg(k.x(r)));
    k.set_out_x(r, k.x(r));
  }
  if (k.in_x(q) > end_x)
    settle_at_most(q, knot_in_x, end_x);
  else if (k.in_x(q) < k.x(r))
    settle_at_least(q, knot_in_x, k.x(r));
}

// Back across the diagonal at time t of the piece r -> q: the new knot s
// starts the last piece, in p's octant again, where q's end is d. In r's
// exchanged coordinates q's point is (-d.x, d.x + d.y).
void Octants::split_back_across(WordPtr p, WordPtr r, WordPtr q, Fraction t, Point d) {
  KnotNodes& k = k_;
  const Scaled end_x = wrap_neg(d.x);
  split_segment(r, t, end_x, wrap_add(d.x, d.y));
  const WordPtr s = k.next(r);
  const Scaled top = d.y;
  cap_split_point(r, s, top);
  if (wrap_add(k.x(s), k.y(s)) <= top) {
    if (k.x(s) < end_x) k.set_x(s, end_x);
    if (k.x(s) < k.x(r)) k.set_x(s, k.x(r));
  } else {
    k.set_x(s, wrap_sub(top, k.y(s)));
  }
  k.set_out_kind(s, k.out_kind(p));
  k.set_in_x(s, k.x(s));
  // q's incoming control back into p's octant, its x between s and q.
  if (k.in_x(q) < end_x)
    settle_at_least(q, knot_in_x, end_x);
  else if (k.in_x(q) > k.x(s))
    settle_at_most(q, knot_in_x, k.x(s));
  exchange(q, knot_in_x, knot_in_y);
  exchange_split_point(s);
  settle_climbing_controls(s, q, top);
}

// The controls of the piece from r to q, just exchanged into r's octant,
// in order between y(r) and the bound top on y.
void Octants::settle_climbing_controls(WordPtr r, WordPtr q, Scaled top) {
  KnotNodes& k = k_;
  settle_at_most(r, knot_out_y, top);
  if (k.in_y(q) > top)
    settle_at_most(q, knot_in_y, top);
  else if (k.y(r) > k.in_y(q))
    settle_at_least(q, knot_in_y, k.y(r));
  if (k.in_y(q) < k.out_y(r)) settle_at_most(r, knot_out_y, k.in_y(q));
}

// A control that a split leaves past a bound by no more than the split's
// rounding is pulled onto the bound. One that lies farther out is where the
// curve puts it: a cubic that climbs between its ends need not have its
// controls in order, and moving it would bend the curve, so it stays.
void Octants::settle_at_most(WordPtr p, int word, Scaled bound) {
  const Scaled v = k_.word(p, word);
  if (v > bound && wrap_sub(v, bound) <= split_rounding) k_.set_word(p, word, bound);
}
void Octants::settle_at_least(WordPtr p, int word, Scaled bound) {
  const Scaled v = k_.word(p, word);
  if (v < bound && wrap_sub(bound, v) <= split_rounding) k_.set_word(p, word, bound);
}

// A cubic whose control points and end coincide with its start is dropped.
void Octants::remove_dead_cubics() {
  KnotNodes& k = k_;
  WordPtr p = spec_start;
  for (;;) {
    const WordPtr q = k.next(p);
    if (q == p) break;
    bool dead = k.out_x(p) == k.x(p) && k.out_y(p) == k.y(p) && k.in_x(q) == k.x(p) &&
                k.in_y(q) == k.y(p);
    if (dead) {
      const Point t = from_octant(k.x(q), k.y(q), k.out_kind(q));
      const Point u = to_octant(t.x, t.y, k.out_kind(p));
      dead = u.x == k.x(p) && u.y == k.y(p);
    }
    if (dead) {
      const bool was_start = q == spec_start;
      drop_segment(p);
      if (was_start) {
        spec_start = p;
        break;
      }
      continue;  // p again
    }
    p = q;
    if (p == spec_start) break;
  }
}

// --- Run boundaries and the turning count -------------------------------------------

void Octants::insert_octant_boundaries(bool reversed) {
  KnotNodes& k = k_;
  turning_count = 0;
  WordPtr p = spec_start;
  bool any = false;
  do {
    const WordPtr q = k.next(p);
    if (k.out_kind(p) != k.out_kind(q) || q == k.next(q)) {
      any = true;
      if (q == k.next(q)) {
        boundary_at(p, q, reversed);  // a one-knot cycle: done
        return;
      }
      boundary_at(p, q, reversed);
    }
    p = q;
  } while (p != spec_start);
  // A cycle all in one octant (only a degenerate one) still gets a full
  // turn of runs, so that the spec has a start.
  if (!any) {
    WordPtr last = spec_start;
    while (k.next(last) != spec_start) last = k.next(last);
    boundary_at(last, spec_start, reversed);
  }
}

// The boundary between p's run and q's, with the empty runs of a corner.
void Octants::boundary_at(WordPtr p, WordPtr q, bool reversed) {
  KnotNodes& k = k_;
  const bool single = q == k.next(q);
  insert_boundary(p, k.out_kind(p));
  WordPtr s = k.next(p);
  const WordPtr u = s;
  int o1 = number_of_octant[k.out_x(u)];
  const int o2 = number_of_octant[k.in_x(q)];
  int turn = 0;  // +1 counter-clockwise, -1 clockwise
  switch (o2 - o1) {
    case 1: case -1: case 7: case -7:
      break;
    case 2: case -6:
      turn = 1;
      break;
    case -2: case 6:
      turn = -1;
      break;
    case 0:
      turn = reversed ? -1 : 1;
      break;
    default:
      turn = turn_counter_clockwise(p, q, u, reversed) ? 1 : -1;
      break;
  }
  if (turn != 0) {
    for (;;) {
      if (turn > 0)
        o1 = o1 == 8 ? 1 : o1 + 1;
      else
        o1 = o1 == 1 ? 8 : o1 - 1;
      if (o1 == o2) break;
      insert_boundary(s, octant_by_number[o1]);
      s = k.next(s);
      k.set_in_x(s, k.out_x(s));
    }
  }
  if (single) {
    // The lone knot gives way to its run end, which starts the first run.
    const WordPtr first = k.next(q);
    k.set_next(s, first);
    k.set_in_x(first, k.out_x(first));
    k.set_in_kind(first, 0);
    mem_.give_block(q, knot_node_size);
    spec_start = first;
    set_transition_codes(first, s);
    return;
  }
  set_transition_codes(k.next(p), s);
}

// Every run end from `from` to `last` with the run start after it.
void Octants::set_transition_codes(WordPtr from, WordPtr last) {
  KnotNodes& k = k_;
  WordPtr e = from;
  for (;;) {
    const WordPtr f = k.next(e);
    const int o1 = number_of_octant[k.out_x(e)];
    const int o2 = number_of_octant[k.in_x(f)];
    int code = 0;
    if (o1 - o2 == 1 || o2 - o1 == 1) {
      code = ((o1 > o2 ? o1 : o2) & 1) != 0 ? 0 : 1;
    } else {
      turning_count += o1 == 8 ? 1 : -1;
    }
    k.set_out_y(e, code);
    k.set_in_y(f, code);
    if (e == last) break;
    e = f;
  }
}

// At a corner of more than two octants: whether the path turns
// counter-clockwise from the direction entering u (the run end at q's point
// in p's octant) to the direction leaving q.
bool Octants::turn_counter_clockwise(WordPtr p, WordPtr q, WordPtr u, bool reversed) {
  KnotNodes& k = k_;
  Arithmetic& ar = in_.arith;
  Scaled xi = wrap_sub(k.x(u), k.in_x(u)), yi = wrap_sub(k.y(u), k.in_y(u));
  if (xi == 0 && yi == 0) {
    xi = wrap_sub(k.x(u), k.out_x(p));
    yi = wrap_sub(k.y(u), k.out_y(p));
  }
  if (xi == 0 && yi == 0) {
    xi = wrap_sub(k.x(u), k.x(p));
    yi = wrap_sub(k.y(u), k.y(p));
  }
  const WordPtr t = k.next(q);
  Scaled xo = wrap_sub(k.out_x(q), k.x(q)), yo = wrap_sub(k.out_y(q), k.y(q));
  if (xo == 0 && yo == 0) {
    xo = wrap_sub(k.in_x(t), k.x(q));
    yo = wrap_sub(k.in_y(t), k.y(q));
  }
  if (xo == 0 && yo == 0) {
    Point tp{k.x(t), k.y(t)};
    if (k.out_kind(t) != 0) {
      const Point a = from_octant(tp.x, tp.y, k.out_kind(t));
      tp = to_octant(a.x, a.y, k.out_kind(q));
    }
    xo = wrap_sub(tp.x, k.x(q));
    yo = wrap_sub(tp.y, k.y(q));
  }
  auto unit = [&](Scaled& x, Scaled& y, int code) {
    if (x == 0 && y == 0) return;
    while (magnitude(x) < uint32_t(fraction_one) && magnitude(y) < uint32_t(fraction_one)) {
      x += x;
      y += y;
    }
    const Point d = from_octant(x, y, code);
    const int32_t h = ar.hypot_sum(d.x, d.y);
    x = ar.fraction_quotient(d.x, h);
    y = ar.fraction_quotient(d.y, h);
  };
  unit(xi, yi, k.out_kind(p));
  unit(xo, yo, k.out_kind(q));
  const Fraction sine = wrap_sub(ar.fraction_product(xi, yo), ar.fraction_product(xo, yi));
  if (sine >= sine_one_degree) return true;
  if (sine <= -sine_one_degree) return false;
  return !reversed;
}

// --- Automatic rounding --------------------------------------------------------------

Scaled Octants::nearest_grain(Scaled b, Scaled o) const {
  Scaled a = wrap_add(b, o);
  if (a >= 0)
    a = wrap_sub(wrap_sub(a, a % grain), o);
  else
    a = wrap_sub(wrap_add(wrap_sub(wrap_add(a, wrap_neg(a + 1) % grain), grain), 1), o);
  return wrap_sub(b, a) < wrap_sub(wrap_add(a, grain), b) ? a : wrap_add(a, grain);
}

Scaled Octants::grain_compromise(Scaled u, Scaled v) const {
  return nearest_grain(wrap_add(u, u), wrap_sub(wrap_neg(u), v)) / 2;
}

void Octants::record_rounding(Scaled b, Scaled a, WordPtr p) {
  if (rounding_count == rounding_peak) {
    if (rounding_peak == max_rounding_points)
      in_.errors.capacity_error(P::RoundingTableSizeName, max_rounding_points);
    ++rounding_peak;
  }
  before_value[rounding_count] = b;
  after_value[rounding_count] = a;
  rounded_node[rounding_count] = p;
  ++rounding_count;
}

// Undoes the roundings that would make a piece run backwards or more than
// twice as steeply, until none is left.
void Octants::make_rounding_safe() {
  const int n = rounding_count;
  bool changed;
  do {
    before_value[n] = before_value[0];
    after_value[n] = after_value[0];
    rounded_node[n] = rounded_node[0];
    changed = false;
    Scaled old_after = after_value[0];
    for (int j = 0; j < n; ++j) {
      const Scaled next_old = after_value[j + 1];
      const Scaled db = wrap_sub(before_value[j + 1], before_value[j]);
      Scaled da = wrap_sub(after_value[j + 1], old_after);
      if (db < 0) da = wrap_neg(da);
      const Scaled limit = db < 0 ? wrap_neg(wrap_add(db, db)) : wrap_add(db, db);
      if (da < 0 || da > limit) {
        if (after_value[j] != before_value[j] || after_value[j + 1] != before_value[j + 1])
          changed = true;
        after_value[j] = before_value[j];
        after_value[j + 1] = before_value[j + 1];
        if (j == n - 1) after_value[0] = before_value[0];
      }
      old_after = next_old;
    }
  } while (changed);
}

void Octants::snap_axis_points(const Fill& fill) {
  grain = std::abs(in_.symbols.internal[int_grain_size]);
  if (grain == 0) grain = unity;
  snap_axis(false, fill);
  snap_axis(true, fill);
}

// The x pass (y_axis false) or the y pass of the rounding of the points where
// the curve turns in that coordinate.
void Octants::snap_axis(bool y_axis, const Fill& fill) {
  KnotNodes& k = k_;
  PenNodes pn{mem_};
  const uint16_t cw = y_axis ? 2 : 1;  // the coordinate's word
  auto coord = [&](WordPtr q, uint16_t word) { return mem_.whole(WordPtr(q + word)); };
  auto flips = [&](int a, int b) {
    return y_axis ? (a > 2) != (b > 2) : octant_negates_x(a) != octant_negates_x(b);
  };
  auto negated = [&](int code) { return y_axis ? code > 2 : (code & 1) == 0; };
  rounding_count = 0;
  WordPtr p = spec_start;
  do {
    const WordPtr q = k.next(p);
    if (flips(k.out_kind(p), k.out_kind(q))) {
      const int code = k.out_kind(q);
      const Scaled b = negated(code) ? wrap_neg(coord(q, cw)) : coord(q, cw);
      Scaled a = b;
      if (magnitude(wrap_sub(coord(q, cw), coord(q, cw + 4))) < 655 ||
          magnitude(wrap_add(coord(q, cw), coord(q, cw + 2))) < 655) {
        Scaled e = 0;
        if (fill.pen != empty_pen) {
          // The pen's extreme offsets across this axis, as true
          // coordinates: y of the first vertex of the rings of octants 5 and
          // 7 (x pass) or 1 and 2 (y pass).
          const Scaled lo = pn.y(pn.ring(fill.pen, y_axis ? 1 : 7));
          const Scaled hi = pn.y(pn.ring(fill.pen, y_axis ? 2 : 5));
          if (fill.doubled)
            e = grain_compromise(lo, hi);
          else
            e = y_axis ? (code <= 2 ? lo : hi) : ((code & 1) != 0 ? lo : hi);
        }
        a = nearest_grain(b, e);
      }
      if (a > coord_bound) a = coord_bound;
      if (a < -coord_bound) a = -coord_bound;
      record_rounding(b, a, q);
    }
    p = q;
  } while (p != spec_start);
  if (rounding_count == 0) return;
  make_rounding_safe();
  Arithmetic& ar = in_.arith;
  for (int j = rounding_count - 1; j >= 0; --j) {
    if (after_value[j] == before_value[j] && after_value[j + 1] == before_value[j + 1]) continue;
    const WordPtr from = rounded_node[j];
    Scaled b = before_value[j], a = after_value[j];
    if (negated(k.out_kind(from))) {
      b = wrap_neg(b);
      a = wrap_neg(a);
    }
    const Fraction alpha =
        before_value[j] == before_value[j + 1]
            ? fraction_one
            : ar.fraction_quotient(wrap_sub(after_value[j + 1], after_value[j]),
                                   wrap_sub(before_value[j + 1], before_value[j]));
    auto map = [&](WordPtr r, uint16_t word) {
      const WordPtr w = WordPtr(r + word);
      mem_.set_whole(w, wrap_add(ar.fraction_product(alpha, wrap_sub(mem_.whole(w), b)), a));
    };
    WordPtr r = from;
    do {
      map(r, cw);
      map(r, uint16_t(cw + 4));
      r = k.next(r);
      map(r, uint16_t(cw + 2));
    } while (r != rounded_node[j + 1]);
  }
}

// The pen's offset at the diagonal end of octant code, in the measure of
// the rounded coordinate (x of the skewed coordinates, negated above 4).
Scaled Octants::diagonal_pen_edge(WordPtr pen, int code) {
  PenNodes pn{mem_};
  const Scaled x = pn.x(pn.prev(pn.ring(pen, code)));
  return code > 4 ? wrap_neg(x) : x;
}

void Octants::snap_diagonal_points(const Fill& fill) {
  KnotNodes& k = k_;
  rounding_count = 0;
  const Scaled half_grain = grain / 2;
  WordPtr p = spec_start;
  do {
    const WordPtr q = k.next(p);
    const int cp = k.out_kind(p), cq = k.out_kind(q);
    if (cp != cq) {
      const Scaled b = cq > 4 ? wrap_neg(k.x(q)) : k.x(q);
      Scaled a = b;
      if (std::abs(cp - cq) == 4 && (magnitude(wrap_sub(k.x(q), k.out_x(q))) < 655 ||
                                     magnitude(wrap_add(k.x(q), k.in_x(q))) < 655)) {
        Scaled e = 0;
        if (fill.pen != empty_pen) {
          if (fill.doubled) {
            // The two sides meet this point in opposite octants; both take
            // the compromise made on the side that moves upwards, so they
            // agree exactly.
            const int opposite = ((cq - 1) ^ 3) + 1;
            const bool upward = !octant_negates_y(cq);
            const int up = upward ? cq : opposite, down = upward ? opposite : cq;
            const Scaled c =
                grain_compromise(diagonal_pen_edge(fill.pen, up), wrap_neg(diagonal_pen_edge(fill.pen, down)));
            e = upward ? c : wrap_neg(c);
          } else {
            e = diagonal_pen_edge(fill.pen, cq);
          }
        }
        a = (cq & 1) != 0 ? nearest_grain(b, wrap_add(e, half_grain))
                          : nearest_grain(wrap_sub(b, 1), wrap_add(e, half_grain));
      }
      record_rounding(b, a, q);
    }
    p = q;
  } while (p != spec_start);
  if (rounding_count == 0) return;
  const int n = rounding_count;
  bool changed;
  do {
    before_value[n] = before_value[0];
    after_value[n] = after_value[0];
    rounded_node[n] = rounded_node[0];
    changed = false;
    for (int j = 0; j < n; ++j) {
      if (after_value[j] == before_value[j] && after_value[j + 1] == before_value[j + 1]) continue;
      if (diagonal_piece_safe(j)) continue;
      after_value[j] = before_value[j];
      after_value[j + 1] = before_value[j + 1];
      if (j == n - 1) after_value[0] = before_value[0];
      changed = true;
    }
  } while (changed);
  // Every piece's ends are read before any piece moves them.
  std::array<DiagonalPiece, max_rounding_points> pieces;
  for (int j = 0; j < n; ++j) pieces[j] = diagonal_piece(j);
  for (int j = n - 1; j >= 0; --j)
    if (after_value[j] != before_value[j] || after_value[j + 1] != before_value[j + 1])
      map_diagonal_piece(j, pieces[j]);
}

namespace {

// The y change that goes with an x change a - b at a diagonal point: half
// of it the other way, rounded down. The two octants that meet at the
// point see the change with opposite signs, and rounding down in both is
// what makes the point the same seen from either side.
Scaled diagonal_y_shift(Scaled a, Scaled b) {
  const Scaled delta = wrap_sub(a, b);
  return delta >= 0 ? delta / 2 : -(wrap_sub(1, delta) / 2);
}

}  // namespace

Octants::DiagonalPiece Octants::diagonal_piece(int j) {
  KnotNodes& k = k_;
  const WordPtr p = rounded_node[j], pp = rounded_node[j + 1];
  const int code = k.out_kind(p);
  const Scaled sigma = code > 4 ? -1 : 1;
  DiagonalPiece r{};
  r.b = k.x(p);
  r.a = wrap_add(r.b, wrap_mul(sigma, wrap_sub(after_value[j], before_value[j])));
  const Point t = from_octant(k.x(pp), k.y(pp), k.out_kind(pp));
  const Point u = to_octant(t.x, t.y, code);
  r.bb = u.x;
  r.aa = wrap_add(r.bb, wrap_mul(sigma, wrap_sub(after_value[j + 1], before_value[j + 1])));
  r.d = k.y(p);
  r.f = wrap_sub(r.d, diagonal_y_shift(r.a, r.b));
  r.dd = u.y;
  r.ff = wrap_sub(r.dd, diagonal_y_shift(r.aa, r.bb));
  return r;
}

bool Octants::diagonal_piece_safe(int j) {
  const DiagonalPiece r = diagonal_piece(j);
  const Scaled xb = wrap_sub(r.bb, r.b), yd = wrap_sub(r.dd, r.d);
  return r.aa >= r.a && r.ff >= r.f && wrap_sub(r.aa, r.a) <= wrap_add(xb, xb) &&
         wrap_sub(r.ff, r.f) <= wrap_add(yd, yd);
}

void Octants::map_diagonal_piece(int j, const DiagonalPiece& r) {
  KnotNodes& k = k_;
  Arithmetic& ar = in_.arith;
  const Fraction alpha = r.bb == r.b ? fraction_one
                                      : ar.fraction_quotient(wrap_sub(r.aa, r.a), wrap_sub(r.bb, r.b));
  const Fraction beta = r.dd == r.d ? fraction_one
                                     : ar.fraction_quotient(wrap_sub(r.ff, r.f), wrap_sub(r.dd, r.d));
  auto map = [&](WordPtr q, uint16_t word, Fraction f, Scaled from, Scaled to) {
    const WordPtr w = WordPtr(q + word);
    mem_.set_whole(w, wrap_add(ar.fraction_product(f, wrap_sub(mem_.whole(w), from)), to));
  };
  WordPtr q = rounded_node[j];
  do {
    map(q, 1, alpha, r.b, r.a);
    map(q, 5, alpha, r.b, r.a);
    map(q, 2, beta, r.d, r.f);
    map(q, 6, beta, r.d, r.f);
    q = k.next(q);
    map(q, 3, alpha, r.b, r.a);
    map(q, 4, beta, r.d, r.f);
  } while (q != rounded_node[j + 1]);
}

// --- Display ------------------------------------------------------------------------

void Octants::trace_spec(StrNumber caption) {
  KnotNodes& k = k_;
  Printer& pr = in_.printer;
  pr.emit_trace_header(P::SpecCaption, caption, true);
  WordPtr p = spec_start;
  int o = k.in_x(p);
  Point t = from_octant(k.x(p), k.y(p), o);
  pr.start_line_with(P::EmptyString);
  pr.emit_pair(t.x, t.y);
  pr.emit_string(P::SpecStartMark);
  pr.emit_string(P::OctantFirstNorthEast + number_of_octant[o] - 1);
  pr.emit_char('\'');
  for (;;) {
    WordPtr q = k.next(p);
    while (k.out_kind(p) != 0) {
      pr.start_line_with(P::SpecSegmentIntro);
      t = from_octant(k.out_x(p), k.out_y(p), o);
      pr.emit_pair(t.x, t.y);
      pr.emit_string(P::PathAndSeparator);
      t = from_octant(k.in_x(q), k.in_y(q), o);
      pr.emit_pair(t.x, t.y);
      pr.start_line_with(P::PathJoinLine);
      t = from_octant(k.x(q), k.y(q), o);
      pr.emit_pair(t.x, t.y);
      pr.emit_string(P::SpecSegmentNumber);
      pr.emit_int(k.in_kind(q) == 0 ? 0 : k.in_kind(q) - 1);
      p = q;
      q = k.next(p);
    }
    if (q == spec_start) break;
    p = q;
    o = k.in_x(p);
    pr.start_line_with(P::SpecRunSeparator);
    pr.emit_string(P::OctantFirstNorthEast + number_of_octant[o] - 1);
    pr.emit_char('\'');
  }
  pr.start_line_with(P::SpecEnd);
  pr.end_trace(true);
}

void Octants::trace_odd_path(StrNumber s) {
  KnotNodes& k = k_;
  Printer& pr = in_.printer;
  pr.start_line_with(P::EmptyString);
  pr.emit_char('>');
  WordPtr p = spec_start;
  do {
    const int o = k.in_x(p);
    WordPtr q = p;
    while (k.out_kind(q) != 0) q = k.next(q);
    if (q == p) {  // an empty run: a turn at a corner
      pr.emit_string(P::OpenParenFragment);
      pr.emit_string(P::OctantFirstNorthEast + number_of_octant[o] - 1);
      pr.emit_char(')');
    } else {
      pr.emit_char(' ');
      pr.emit_int(number_of_octant[o]);
    }
    p = k.next(q);
  } while (p != spec_start);
  in_.errors.error_head(s);
}

}  // namespace sv
