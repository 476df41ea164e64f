// Envelopes: offsets for the pieces of a run, and the sweep that turns each
// run, shifted by its offsets and joined by pen edges, into moves.
#include "interp/geometry/envelopes.h"

#include <cstdlib>

#include "interp/check.h"
#include "interp/geometry/knots.h"
#include "interp/geometry/octants.h"
#include "interp/geometry/pens.h"
#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

namespace {

// Gives the value that lies t of the way from u to w: u when t is 0, w when t is fraction_one.
Scaled of_the_way(Arithmetic& ar, Scaled u, Scaled w, Fraction t) {
  return u - ar.fraction_product(u - w, t);
}

}  // namespace

Envelopes::Envelopes(Interpreter& in) : in_(in) {}

// The derivative of the part of a cubic before time t, and after it.
Envelopes::Derivative Envelopes::left_part(const Derivative& d, Fraction t) {
  // Three nested interpolations per coordinate give the quadratic's control values up to t. x0 and
  // y0 stay as they are, and x2 and y2 become the values at t. Nothing is rescaled to the shorter
  // time span, because the callers use only the direction.
  Arithmetic& ar = in_.arith;
  Derivative a = d;
  a.x1 = of_the_way(ar, d.x0, d.x1, t);
  a.x2 = of_the_way(ar, a.x1, of_the_way(ar, d.x1, d.x2, t), t);
  a.y1 = of_the_way(ar, d.y0, d.y1, t);
  a.y2 = of_the_way(ar, a.y1, of_the_way(ar, d.y1, d.y2, t), t);
  return a;
}

// The mirror of left_part: x2 and y2 stay, and x0 and y0 become the values at t. x1 and y1 are
// computed first because the new x0 and y0 are interpolated towards them.
Envelopes::Derivative Envelopes::right_part(const Derivative& d, Fraction t) {
  Arithmetic& ar = in_.arith;
  Derivative b = d;
  b.x1 = of_the_way(ar, d.x1, d.x2, t);
  b.x0 = of_the_way(ar, of_the_way(ar, d.x0, d.x1, t), b.x1, t);
  b.y1 = of_the_way(ar, d.y1, d.y2, t);
  b.y0 = of_the_way(ar, of_the_way(ar, d.y0, d.y1, t), b.y1, t);
  return b;
}

// --- Offsets ---------------------------------------------------------------------

void Envelopes::edge_values(const Derivative& d, Scaled du, Scaled dv, int32_t t[3]) {
  Arithmetic& ar = in_.arith;
  const int32_t xs[3] = {d.x0, d.x1, d.x2}, ys[3] = {d.y0, d.y1, d.y2};
  // Dividing by the larger component keeps the quotient within one in size. When du and dv have
  // the same sign, a positive value means the direction is shallower than the edge and a negative
  // one steeper: edge (2, 1) with direction (1, 1) gives 1/2 - 1 = -1/2. Negating both du and dv
  // changes nothing, so the edge may be given from either end.
  if (std::abs(du) >= std::abs(dv)) {
    const Fraction s = ar.fraction_quotient(dv, du);
    for (int j = 0; j < 3; ++j) t[j] = ar.fraction_product(xs[j], s) - ys[j];
  } else {
    const Fraction s = ar.fraction_quotient(du, dv);
    for (int j = 0; j < 3; ++j) t[j] = xs[j] - ar.fraction_product(ys[j], s);
  }
}

void Envelopes::split_for_offsets(WordPtr p, Fraction t) {
  KnotNodes k{in_.memory};
  const WordPtr q = k.next(p);
  in_.octants.split_segment(p, t, k.x(q), k.y(q));
  const WordPtr r = k.next(p);
  // Rounding in the split can put the new knot r slightly outside the box of p and q. Clamping
  // keeps x and y non-decreasing along the run, which the row and column counting of the sweep
  // relies on; p and q must already be in that order.
  if (k.y(r) < k.y(p))
    k.set_y(r, k.y(p));
  else if (k.y(r) > k.y(q))
    k.set_y(r, k.y(q));
  if (k.x(r) < k.x(p))
    k.set_x(r, k.x(p));
  else if (k.x(r) > k.x(q))
    k.set_x(r, k.x(q));
}

// From piece p on, with offset index k at offset w: the index changes each
// time the direction crosses the next pen edge (towards higher indices when
// rising, lower ones when falling).
void Envelopes::advance_offsets(WordPtr p, int32_t k, WordPtr w, Derivative d, bool rising,
                                int32_t n) {
  Arithmetic& ar = in_.arith;
  KnotNodes kn{in_.memory};
  PenNodes pn{in_.memory};
  for (;;) {
    // Every piece gets an index before the loop can return. The index stays within 1..n, so the
    // last offset when rising, or the first when falling, needs no further search.
    kn.set_out_kind(p, uint8_t(k));
    if (rising ? k == n : k == 1) return;
    const WordPtr ww = rising ? pn.next(w) : pn.prev(w);
    int32_t tv[3];
    // A crossing is sought where these values go from positive to negative. For the falling case
    // the caller passes the derivative negated, so that the same test serves both ways.
    edge_values(d, pn.x(ww) - pn.x(w), pn.y(ww) - pn.y(w), tv);
    Fraction t = crossing_time(tv[0], tv[1], tv[2]);
    if (t >= fraction_one) return;
    split_for_offsets(p, t);
    kn.set_out_kind(p, uint8_t(k));
    p = kn.next(p);
    d = right_part(d, t);
    int32_t t1 = of_the_way(ar, tv[1], tv[2], t);
    // The remaining part starts on the edge with value 0 and heads below it, so a positive middle
    // value can only be rounding. Left in, it could upset the search for the way back.
    if (t1 > 0) t1 = 0;
    t = crossing_time(0, -t1, -tv[2]);
    if (t < fraction_one) {
      // The direction comes back across the same edge.
      split_for_offsets(p, t);
      // The values are quadratic in time and change sign at most twice, so the piece after the
      // return keeps index k and is finished. Only the middle piece, now p with the left part of
      // d, goes on to the next edge.
      kn.set_out_kind(kn.next(p), uint8_t(k));
      d = left_part(d, t);
    }
    k = rising ? k + 1 : k - 1;
    w = ww;
  }
}

// Gives each piece of the run from p0 an offset index in out_kind, splitting pieces where the
// direction crosses a pen edge. In the ring, the ring node stands for index 0, its successors for
// 1 to n, and its predecessor for n + 1. The walk ends at the knot whose out_kind is 0.
void Envelopes::assign_offsets(WordPtr p0, WordPtr pen, int o) {
  Arithmetic& ar = in_.arith;
  KnotNodes kn{in_.memory};
  PenNodes pn{in_.memory};
  const int32_t n = pn.offset_count(pen, o);
  WordPtr p = p0;
  while (kn.out_kind(p) != 0) {
    WordPtr q = kn.next(p);
    if (n <= 1) {
      kn.set_out_kind(p, 1);
    } else {
      // The differences of neighbouring control points are a third of the true derivative, which
      // is enough for directions.
      Derivative d{kn.out_x(p) - kn.x(p), kn.in_x(q) - kn.out_x(p), kn.x(q) - kn.in_x(q),
                   kn.out_y(p) - kn.y(p), kn.in_y(q) - kn.out_y(p), kn.y(q) - kn.in_y(q)};
      const int32_t all[6] = {d.x0, d.x1, d.x2, d.y0, d.y1, d.y2};
      int32_t big = 0;
      for (int32_t v : all) big = std::abs(v) > big ? std::abs(v) : big;
      if (big != 0) {
        // Doubling all six values together keeps the direction and leaves the later products and
        // quotients more significant bits. A piece with all differences zero would double for
        // ever; it is passed over here and dropped below.
        while (big < fraction_half) {
          big += big;
          d.x0 += d.x0;
          d.x1 += d.x1;
          d.x2 += d.x2;
          d.y0 += d.y0;
          d.y1 += d.y1;
          d.y2 += d.y2;
        }
        // When a control point coincides with its knot the leading difference is zero, and the
        // direction the piece sets out in is that of the next nonzero one.
        Scaled dx = d.x0, dy = d.y0;
        if (dx == 0 && dy == 0) {
          dx = d.x1;
          dy = d.y1;
        }
        if (dx == 0 && dy == 0) {
          dx = d.x2;
          dy = d.y2;
        }
        const Derivative neg{-d.x0, -d.x1, -d.x2, -d.y0, -d.y1, -d.y2};
        // A vertical start is at least as steep as any pen edge here, so the piece begins at
        // offset n, the node two before the ring node, and can only fall.
        if (dx == 0) {
          advance_offsets(p, n, pn.prev(pn.prev(pn.ring(pen, o))), neg, false, n);
        } else {
          // The first offset whose following edge is steeper than the
          // direction the piece sets out in.
          int32_t k = 1;
          WordPtr w = pn.next(pn.ring(pen, o));
          while (k < n) {
            const WordPtr nw = pn.next(w);
            // Stops when dy/dx is less than the slope of the edge from offset k to k + 1, compared
            // by cross products to avoid a division. Direction (2, 1) against edge (1, 1) gives 1
            // < 2 and stops; an equal slope moves on to the next offset. If no edge is steeper, k
            // ends at n.
            if (compare_products(dy, std::abs(pn.x(nw) - pn.x(w)), dx,
                                 std::abs(pn.y(nw) - pn.y(w))) < 0)
              break;
            ++k;
            w = nw;
          }
          const WordPtr ww = pn.prev(w);
          int32_t tv[3] = {0, 0, 0};
          Fraction t = no_crossing;
          // Offset 1 has no edge before it to fall across, so t stays no_crossing and the whole
          // piece is handled as rising.
          if (k > 1) {
            edge_values(d, pn.x(ww) - pn.x(w), pn.y(ww) - pn.y(w), tv);
            t = crossing_time(-tv[0], -tv[1], -tv[2]);
          }
          if (t >= fraction_one) {
            advance_offsets(p, k, w, d, true, n);
          } else {
            // The direction falls back across the edge before offset k.
            split_for_offsets(p, t);
            // r must be fetched before advance_offsets runs on p, since that call may insert more
            // knots between p and r.
            const WordPtr r = kn.next(p);
            advance_offsets(p, k, w, left_part(d, t), true, n);
            d = right_part(d, t);
            int32_t t1 = of_the_way(ar, tv[1], tv[2], t);
            if (t1 < 0) t1 = 0;
            t = crossing_time(0, t1, tv[2]);
            if (t < fraction_one) {
              // The direction climbs back over the edge, so the part after this split rises from k
              // again. It is treated before r for the same reason: the fall below may split r, and
              // next(r) would then be another knot.
              split_for_offsets(r, t);
              advance_offsets(kn.next(r), k, w, right_part(d, t), true, n);
              d = left_part(d, t);
            }
            advance_offsets(r, k - 1, ww, Derivative{-d.x0, -d.x1, -d.x2, -d.y0, -d.y1, -d.y2},
                            false, n);
          }
        }
      }
    }
    // On to q, without the pieces that have shrunk to a point.
    WordPtr pp = p;
    while (pp != q) {
      const WordPtr nx = kn.next(pp);
      const bool dead = kn.out_x(pp) == kn.x(pp) && kn.out_y(pp) == kn.y(pp) &&
                        kn.in_x(nx) == kn.x(pp) && kn.in_y(nx) == kn.y(pp) &&
                        kn.x(nx) == kn.x(pp) && kn.y(nx) == kn.y(pp);
      if (!dead) {
        pp = nx;
        continue;
      }
      in_.octants.drop_segment(pp);
      // The dropped piece leaves pp standing in for q, which ends this loop and gives the outer
      // loop the knot to go on from.
      if (nx == q) q = pp;
    }
    p = q;
  }
}

// --- The sweep ---------------------------------------------------------------------

void Envelopes::offset_line(WordPtr p, WordPtr w, WordPtr ww, int32_t weight) {
  if (w == ww) return;
  KnotNodes kn{in_.memory};
  PenNodes pn{in_.memory};
  Digitizer& dg = in_.digitizer;
  const int o = dg.current_octant;
  const Point a = from_octant(kn.x(p) + pn.x(w), kn.y(p) + pn.y(w), o);
  const Point b = from_octant(kn.x(p) + pn.x(ww), kn.y(p) + pn.y(ww), o);
  if (in_.symbols.internal[int_trace_edges] > unity) {
    Printer& pr = in_.printer;
    pr.start_line_with(P::EnvelopeCornerIntro);
    pr.emit_pair(a.x, a.y);
    pr.emit_string(P::EnvelopeTo);
    pr.emit_pair(b.x, b.y);
    pr.end_line();
  }
  dg.line_entries(a.x, a.y, b.x, b.y, weight);
}

// Rounds y to the nearest row, the bias settling ties: with bias 0 a height of 2 1/2 gives row 3,
// with a small positive bias row 2.
int32_t Envelopes::point_row(Scaled y) const {
  return floor_to_int(y + scaled_half - row_bias[in_.digitizer.current_octant]);
}

// Takes the floor without the half that rows get; a positive bias sends a point exactly on a
// column line to the column before it.
int32_t Envelopes::point_col(Scaled x) const {
  return floor_to_int(x - col_bias[in_.digitizer.current_octant]);
}

// The rows of the envelope table that the pen edge from a to b crosses into:
// where it crosses the line between two rows, its column there. For the
// rightmost boundary (odd octants) a crossing bounds the row below the line,
// for the leftmost one the row above it (the table is read one row later).
void Envelopes::pen_edge_rows(Scaled xa, Scaled ya, Scaled xb, Scaled yb, int32_t n0,
                              bool rightmost) {
  Arithmetic& ar = in_.arith;
  const int o = in_.digitizer.current_octant;
  if (ya > yb) {
    std::swap(xa, xb);
    std::swap(ya, yb);
  }
  // An edge that stays within one row gives an empty loop, so dy is positive whenever it is used
  // as a divisor.
  const int32_t lo = point_row(ya), hi = point_row(yb);
  const Scaled dx = xb - xa, dy = yb - ya;
  for (int32_t c = lo + 1; c <= hi; ++c) {
    // v is the height above ya at which point_row first gives c. With zero biases and n0 = 0, the
    // edge from (0, 0) to (4, 2) has v = 1/2 and 1 1/2, hence columns 1 and 3. They go to entries
    // 0 and 1 for the rightmost boundary, and to 1 and 2 for the leftmost.
    const Scaled v = unity * c - scaled_half + row_bias[o] - ya;
    Scaled t = ar.fraction_product(dx, ar.fraction_quotient(v, dy));
    // The rounded product may exceed the exact dx * v / dy, which could push the crossing into the
    // next column, so it is then lowered by one.
    if (compare_products(dx, v, dy, t) < 0) --t;
    const int32_t col = point_col(xa + t);
    const int32_t j = (rightmost ? c - 1 : c) - n0;
    if (j < 0 || j > max_run_rows) continue;
    int32_t& e = envelope_table[j];
    if (rightmost ? col > e : col < e) e = col;
  }
}

void Envelopes::trace_run(WordPtr p, WordPtr q, WordPtr pen, int n) {
  KnotNodes kn{in_.memory};
  PenNodes pn{in_.memory};
  Printer& pr = in_.printer;
  const int o = in_.digitizer.current_octant;
  WordPtr w = pn.ring(pen, o);
  if (kn.in_y(p) == 1) w = pn.prev(w);
  WordPtr we = pn.ring(pen, o);
  if (kn.out_y(q) == 1) we = pn.prev(we);
  pr.start_line_with(P::EnvelopeOctantIntro);
  // Relies on the octant names standing consecutively in the string pool, in the order of
  // number_of_octant.
  pr.emit_string(P::OctantFirstNorthEast + number_of_octant[o] - 1);
  pr.emit_string(P::OpenParenFragment);
  pr.emit_int(n);
  pr.emit_string(P::EnvelopeOffsetWord);
  if (n != 1) pr.emit_char('s');
  pr.emit_string(P::EnvelopeOffsetTail);
  Point t = from_octant(kn.x(p) + pn.x(w), kn.y(p) + pn.y(w), o);
  pr.emit_pair(t.x, t.y);
  pr.emit_string(P::EnvelopeTo);
  t = from_octant(kn.x(q) + pn.x(we), kn.y(q) + pn.y(we), o);
  pr.emit_pair(t.x, t.y);
}

void Envelopes::sweep_pen_outline(WordPtr spec, const Fill& fill) {
  const bool tracing = in_.symbols.internal[int_trace_edges] > 0;
  Digitizer& dg = in_.digitizer;
  KnotNodes kn{in_.memory};
  // A spec is handed over at a run start, into a picture, with a nib.
  SV_ASSERT(kn.in_kind(spec) == 0 && fill.picture != no_word && fill.pen != no_word);
  in_.edges.current_picture = fill.picture;
  if (tracing) dg.open_entry_trace(fill.weight);
  WordPtr p = spec;
  do {
    sweep_run(p, fill.pen, fill.weight);
    WordPtr q = p;
    while (kn.out_kind(q) != 0) q = kn.next(q);
    p = kn.next(q);
  } while (p != spec);
  if (tracing) dg.close_entry_trace();
  kn.free_knot_list(spec);
}

// One run from its start p, in octant in_x(p).
void Envelopes::sweep_run(WordPtr p, WordPtr pen, int32_t weight) {
  KnotNodes kn{in_.memory};
  PenNodes pn{in_.memory};
  Digitizer& dg = in_.digitizer;
  const int o = kn.in_x(p);
  dg.current_octant = o;
  auto run_end = [&] {
    WordPtr q = p;
    while (kn.out_kind(q) != 0) q = kn.next(q);
    return q;
  };
  WordPtr q = run_end();
  const int32_t n = pn.offset_count(pen, o);
  // Both ends of a run name its octant; the nib's ring there is in range.
  SV_ASSERT(o >= 1 && o <= 8 && kn.out_x(q) == o && n <= max_octant_offsets);
  const WordPtr ring = pn.ring(pen, o);
  const bool odd = (number_of_octant[o] & 1) != 0;
  if (in_.symbols.internal[int_trace_edges] > unity) trace_run(p, q, pen, n);

  // The offset the incoming side left off at, and this run's first and
  // last offsets.
  const WordPtr came = kn.in_y(p) == 1 ? pn.prev(ring) : ring;
  const WordPtr first = odd ? ring : pn.prev(ring);
  const WordPtr last = odd ? pn.prev(ring) : ring;
  offset_line(p, came, first, weight);
  const LatticeEnd e0 = dg.lattice_end(kn.x(p) + pn.x(first), kn.y(p) + pn.y(first));
  const LatticeEnd e1 = dg.lattice_end(kn.x(q) + pn.x(last), kn.y(q) + pn.y(last));
  dg.check_run_rows(e0.row, e1.row);
  assign_offsets(p, pen, o);
  q = run_end();

  Sweep sw{o, odd, e0.row, e1.row - e0.row, 0, odd ? 0 : n + 1, first, 0};
  sw.table_end = odd ? sw.rows : sw.rows + 1;
  const int32_t mm0 = point_col(kn.x(p) + pn.x(first));
  const int32_t mm1 = point_col(kn.x(q) + pn.x(last));
  start_envelope_table(sw, mm0, mm1);
  sw.m = mm0;
  if (odd) kn.set_out_kind(q, uint8_t(n + 1));
  int32_t lower = 0, upper = 0;
  dg.move_count = 0;
  for (WordPtr r = p;; r = kn.next(r)) {
    if (r == q) upper = dg.move_count;
    step_offsets(sw, r);
    if (r == p) lower = dg.move_count;
    if (r == q) break;
    sweep_piece(sw, r);
  }
  envelope_to_moves(sw, e0.step + envelope_table[odd ? 0 : 1] - mm0, e1.step);
  if (in_.symbols.internal[int_even_out] > 0) dg.even_out_moves(lower, upper);
  dg.moves_to_entries(e0.col, e0.row, e1.col, e1.row, weight);
  if (odd ? kn.out_y(q) == 0 : kn.out_y(q) == 1) offset_line(q, last, odd ? ring : pn.prev(ring), weight);
  kn.set_out_kind(q, 0);
}

// Odd octants keep the rightmost column each row reaches, after the steps
// taken in it; even ones the leftmost column each row is entered at, read
// for the row below. The table starts at the columns of the run's ends.
void Envelopes::start_envelope_table(const Sweep& sw, int32_t mm0, int32_t mm1) {
  for (int32_t j = 0; j <= sw.table_end; ++j) envelope_table[j] = sw.odd ? mm0 : mm1;
  envelope_table[sw.odd ? sw.rows : 0] = sw.odd ? mm1 : mm0;
}

// Row j of the run reaches column col. (Inlined: it runs for every row.)
[[gnu::always_inline]] inline void Envelopes::bound_row(const Sweep& sw, int32_t j, int32_t col) {
  if (j < 0) j = 0;
  if (j > sw.table_end) j = sw.table_end;
  int32_t& e = envelope_table[j];
  if (sw.odd ? col > e : col < e) e = col;
}

// At knot r the walk steps round the pen until it reaches r's offset index,
// adding the pen's edge between each two offsets that differ.
[[gnu::always_inline]] inline void Envelopes::step_offsets(Sweep& sw, WordPtr r) {
  KnotNodes kn{in_.memory};
  PenNodes pn{in_.memory};
  Digitizer& dg = in_.digitizer;
  while (kn.out_kind(r) != sw.k) {
    const WordPtr old = sw.w;
    if (kn.out_kind(r) > sw.k) {
      ++sw.k;
      sw.w = pn.next(sw.w);
    } else {
      --sw.k;
      sw.w = pn.prev(sw.w);
    }
    if (pn.x(old) == pn.x(sw.w) && pn.y(old) == pn.y(sw.w)) continue;
    const Scaled xa = kn.x(r) + pn.x(old), ya = kn.y(r) + pn.y(old);
    const Scaled xb = kn.x(r) + pn.x(sw.w), yb = kn.y(r) + pn.y(sw.w);
    pen_edge_rows(xa, ya, xb, yb, sw.first_row, sw.odd);
    if (in_.symbols.internal[int_trace_edges] > unity) trace_pen_step(sw, xa, ya, xb, yb);
    dg.move_count = point_row(yb) - sw.first_row;
    if (dg.move_count < 0) dg.move_count = 0;
    if (dg.move_count > sw.rows) dg.move_count = sw.rows;
    sw.m = point_col(xb);
    bound_row(sw, dg.move_count, sw.m);
  }
}

void Envelopes::trace_pen_step(const Sweep& sw, Scaled xa, Scaled ya, Scaled xb, Scaled yb) {
  Printer& pr = in_.printer;
  pr.start_line_with(P::EnvelopeStepIntro);
  pr.emit_int(sw.k);
  pr.emit_string(P::EnvelopeStepTail);
  Point t = from_octant(xa, ya, sw.o);
  pr.emit_pair(t.x, t.y);
  pr.emit_string(P::EnvelopeTo);
  t = from_octant(xb, yb, sw.o);
  pr.emit_pair(t.x, t.y);
  pr.end_line();
}

// The piece r -> next(r) shifted by the current offset, digitized, and the
// columns its moves reach in each row taken into the table.
[[gnu::always_inline]] inline void Envelopes::sweep_piece(Sweep& sw, WordPtr r) {
  KnotNodes kn{in_.memory};
  PenNodes pn{in_.memory};
  Digitizer& dg = in_.digitizer;
  const WordPtr s = kn.next(r);
  dg.move_table[dg.move_count] = 1;
  const int32_t j0 = dg.move_count;
  const Scaled xw = pn.x(sw.w), yw = pn.y(sw.w) + scaled_half;
  dg.build_move_table(kn.x(r) + xw, kn.out_x(r) + xw, kn.in_x(s) + xw, kn.x(s) + xw, kn.y(r) + yw,
                      kn.out_y(r) + yw, kn.in_y(s) + yw, kn.y(s) + yw, col_bias[sw.o], row_bias[sw.o]);
  for (int32_t j = j0; j <= dg.move_count; ++j) {
    if (sw.odd) {
      sw.m += dg.move_table[j] - 1;
      bound_row(sw, j, sw.m);
    } else {
      bound_row(sw, j, sw.m);
      sw.m += dg.move_table[j] - 1;
    }
  }
}

// The table becomes moves, as a contour's would be: the first move is
// `start`, the last loses the end's step.
void Envelopes::envelope_to_moves(const Sweep& sw, int32_t start, int32_t end_step) {
  Digitizer& dg = in_.digitizer;
  const int32_t count = sw.rows;
  const int32_t shift = sw.odd ? 0 : 1;
  dg.move_count = count;
  dg.move_table[0] = start;
  for (int32_t j = 1; j <= count; ++j)
    dg.move_table[j] = envelope_table[j + shift] - envelope_table[j + shift - 1] + 1;
  dg.move_table[count] -= end_step;
}

}  // namespace sv
