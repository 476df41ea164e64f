// The digitizer: moves by exact bisection, their evening out, and the
// entries they make; straight lines; the tracing of entries.
#include "interp/geometry/digitizer.h"

#include <algorithm>
#include <cstdlib>

#include "interp/check.h"
#include "interp/geometry/edges.h"
#include "interp/geometry/knots.h"
#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

Digitizer::Digitizer(Interpreter& in) : in_(in) {}

void Digitizer::init_digitizer() {
  move_count = 0;
  current_octant = 1;
  halving_top = 0;
  trace_col = -4096;
}

LatticeEnd Digitizer::lattice_end(Scaled x, Scaled y) const {
  const int o = current_octant;
  const Scaled yy = y - row_bias[o] + scaled_half;
  const Scaled xx = x + yy - diag_bias[o];
  LatticeEnd e;
  e.col = floor_to_int(xx);
  e.row = floor_to_int(yy);
  e.step = xx - unity * e.col >= yy - unity * e.row + corner_bias[o] ? 1 : 0;
  return e;
}

void Digitizer::check_run_rows(int32_t n0, int32_t n1) {
  if (n1 - n0 >= max_run_rows) in_.errors.capacity_error(P::MoveTableSizeName, max_run_rows);
}

void Digitizer::fill_contour(WordPtr spec, const Fill& fill) {
  KnotNodes k{in_.memory};
  // A spec is handed over at a run start, into a picture.
  SV_ASSERT(k.in_kind(spec) == 0 && fill.picture != no_word);
  in_.edges.current_picture = fill.picture;
  const bool tracing = in_.symbols.internal[int_trace_edges] > 0;
  if (tracing) open_entry_trace(fill.weight);
  WordPtr p = spec;
  do {
    current_octant = k.in_x(p);
    WordPtr q = p;
    while (k.out_kind(q) != 0) q = k.next(q);
    // Both ends of a run name its octant.
    SV_ASSERT(current_octant >= 1 && current_octant <= 8 && k.out_x(q) == current_octant);
    if (q != p) fill_run(p, q, fill.weight);
    p = k.next(q);
  } while (p != spec);
  k.free_knot_list(spec);
  if (tracing) close_entry_trace();
}

// One run p .. q of a contour.
void Digitizer::fill_run(WordPtr p, WordPtr q, int32_t weight) {
  KnotNodes k{in_.memory};
  const int o = current_octant;
  const LatticeEnd e0 = lattice_end(k.x(p), k.y(p));
  const LatticeEnd e1 = lattice_end(k.x(q), k.y(q));
  check_run_rows(e0.row, e1.row);
  if (col_bias[o] == 0) {
    reversed_run_moves(p, q);
  } else {
    move_table[0] = e0.step;
    move_count = 0;
    for (WordPtr r = p; r != q; r = k.next(r)) {
      const WordPtr s = k.next(r);
      build_move_table(k.x(r), k.out_x(r), k.in_x(s), k.x(s), k.y(r) + scaled_half,
                       k.out_y(r) + scaled_half, k.in_y(s) + scaled_half, k.y(s) + scaled_half,
                       col_bias[o], row_bias[o]);
    }
    move_table[move_count] -= e1.step;
  }
  if (in_.symbols.internal[int_even_out] > 0) even_out_moves(0, move_count);
  moves_to_entries(e0.col, e0.row, e1.col, e1.row, weight);
}

// The bisection decides a lattice point that lies on the boundary (or
// within its rounding of it) by the octant's biases and by where the
// truncating halvings happen to fall, which differs between a run and the
// same run reversed. Digitizing the reversed run instead makes the edge
// decide, whichever outline it belongs to: the opposite octant's
// coordinates are the negated ones, its lattice ends are the same rows and
// columns with the complementary steps, and its staircase is the same one
// walked the other way, so its move table read backwards is this run's.
void Digitizer::reversed_run_moves(WordPtr p, WordPtr q) {
  KnotNodes k{in_.memory};
  const int o = current_octant;
  const int oo = opposite_octant(o);
  run_knots_.clear();
  for (WordPtr r = p; r != q; r = k.next(r)) run_knots_.push_back(r);
  run_knots_.push_back(q);
  current_octant = oo;
  const LatticeEnd e0 = lattice_end(-k.x(q), -k.y(q));
  const LatticeEnd e1 = lattice_end(-k.x(p), -k.y(p));
  current_octant = o;
  move_table[0] = e0.step;
  move_count = 0;
  for (size_t j = run_knots_.size() - 1; j > 0; --j) {
    const WordPtr r = run_knots_[j - 1], s = run_knots_[j];
    build_move_table(-k.x(s), -k.in_x(s), -k.out_x(r), -k.x(r), scaled_half - k.y(s),
                     scaled_half - k.in_y(s), scaled_half - k.out_y(r), scaled_half - k.y(r),
                     col_bias[oo], row_bias[oo]);
  }
  move_table[move_count] -= e1.step;
  std::reverse(move_table.begin(), move_table.begin() + move_count + 1);
}

// --- Moves ------------------------------------------------------------------------

namespace {

// One coordinate of the cubic being bisected: its Bezier differences, the
// offset of its start past the lattice line before it, and the number of
// lattice lines it crosses, at the current level (a pixel is 2^level).
struct Axis {
  int32_t d1, d2, d3, off, count;
};

Axis start_axis(Scaled v0, Scaled v1, Scaled v2, Scaled v3, int32_t bias) {
  Axis a{v1 - v0, v2 - v1, v3 - v2, 0, 0};
  a.off = v0 >= bias ? (v0 - bias) % unity : 65535 - (bias - v0 - 1) % unity;
  a.count = (v3 - v0 + a.off) / unity;
  return a;
}

// Half of every difference and of the offset: a pixel becomes 2^15.
void halve_axis(Axis& a, int32_t bias) {
  a.d1 = (a.d1 + bias) / 2;
  a.d2 = (a.d2 + bias) / 2;
  a.d3 = (a.d3 + bias) / 2;
  a.off = (a.off + bias) / 2;
}

// One level down: a keeps the left half, whose differences at the new level
// are those of the whole curve's first half doubled; the right half's
// differences, offset and count go to slot[0..4]. A pixel is now 2^level.
// (Inlined: it is the digitizer's inner loop.)
[[gnu::always_inline]] inline void bisect_axis(Axis& a, int32_t bias, int32_t level, int32_t* slot) {
  const int32_t d3_old = a.d3;
  const int32_t h = (a.d3 + a.d2 + bias) / 2;
  a.d2 = (a.d2 + a.d1 + bias) / 2;
  a.d3 = (a.d2 + h + bias) / 2;
  slot[0] = a.d3;
  slot[1] = h;
  slot[2] = d3_old;
  a.off = a.off + a.off + bias;
  int64_t sum = int64_t{a.off} + a.d1 + a.d2 + a.d3;
  // The midpoint of a cubic that climbs lies between its ends. With its
  // controls out of order, the rounding of the halvings could put it a
  // unit before the start or past the end's lattice line; it is taken back
  // there. With ordered controls this never happens. So the sum is not
  // negative, and its lattice lines and offset are a shift and a mask.
  const int64_t unit = int64_t{1} << level;
  if (sum < 0)
    sum = 0;
  else if ((sum >> level) > a.count)
    sum = a.count * unit + unit - 1;
  slot[3] = int32_t(sum & (unit - 1));
  slot[4] = int32_t(a.count - (sum >> level));
  a.count = int32_t(sum >> level);
}

Axis frame_axis(const int32_t* slot) { return {slot[0], slot[1], slot[2], slot[3], slot[4]}; }

// One step right and one up at level l: whether the curve crosses the line
// above before the line to the right. The two lines' distances from the
// start are halved along with the curve until one half decides it, or
// down to level 30, where an exact product decides.
bool up_before_right(Axis x, Axis y, int32_t l, int32_t xc, int32_t yc) {
  int32_t r = powers_of_two[l] - x.off;
  int32_t s = powers_of_two[l] - y.off;
  for (; l < 30; ++l) {
    const int32_t a3_old = x.d3;
    const int32_t h = (x.d2 + x.d3 + xc) / 2;
    x.d2 = (x.d1 + x.d2 + xc) / 2;
    x.d3 = (x.d2 + h + xc) / 2;
    const int32_t t_sum = x.d1 + x.d2 + x.d3;
    const int32_t b3_old = y.d3;
    const int32_t hb = (y.d2 + y.d3 + yc) / 2;
    y.d2 = (y.d1 + y.d2 + yc) / 2;
    y.d3 = (y.d2 + hb + yc) / 2;
    const int32_t u_sum = y.d1 + y.d2 + y.d3;
    r = r + r - xc;
    s = s + s - yc;
    if (t_sum < r) {
      if (u_sum >= s) return true;
      // Both lines lie beyond the left half: go on in the right half.
      x.d1 = x.d3;
      x.d2 = h;
      x.d3 = a3_old;
      y.d1 = y.d3;
      y.d2 = hb;
      y.d3 = b3_old;
      r -= t_sum;
      s -= u_sum;
    } else if (u_sum < s) {
      return false;
    }
  }
  const int cmp = compare_products(x.d1 + x.d2 + x.d3, s - yc, y.d1 + y.d2 + y.d3, r - xc);
  return cmp - xc < 0;
}

}  // namespace

void Digitizer::build_move_table(Scaled x0, Scaled x1, Scaled x2, Scaled x3, Scaled y0, Scaled y1,
                                 Scaled y2, Scaled y3, int32_t xc, int32_t yc) {
  if (x3 < x0 || y3 < y0) in_.errors.internal_error('m');
  int32_t l = 16;
  halving_top = 0;
  Axis x = start_axis(x0, x1, x2, x3, xc);
  Axis y = start_axis(y0, y1, y2, y3, yc);
  if (x3 - x0 >= fraction_one || y3 - y0 >= fraction_one) {
    halve_axis(x, xc);
    halve_axis(y, yc);
    l = 15;
  }
  for (;;) {
    if (x.count == 0) {
      for (; y.count > 0; --y.count) move_table[++move_count] = 1;
    } else if (y.count == 0) {
      move_table[move_count] += x.count;
    } else if (x.count + y.count == 2) {
      if (up_before_right(x, y, l, xc, yc)) {
        move_table[++move_count] = 2;
      } else {
        move_table[move_count] += 1;
        move_table[++move_count] = 1;
      }
    } else {
      // Bisect: the left half goes on now, the right half waits on the
      // stack (frames of a1, a2, a3, r, m, b1, b2, b3, s, n, l).
      ++l;
      SV_ASSERT(l <= 30 && halving_top + frame_size <= int(halving_stack.size()));
      int32_t* f = &halving_stack[halving_top];
      bisect_axis(x, xc, l, f);
      bisect_axis(y, yc, l, f + 5);
      f[10] = l;
      halving_top += frame_size;
      continue;
    }
    if (halving_top == 0) return;
    halving_top -= frame_size;
    const int32_t* f = &halving_stack[halving_top];
    x = frame_axis(f);
    y = frame_axis(f + 5);
    l = f[10];
  }
}

void Digitizer::even_out_moves(int32_t b, int32_t t) {
  if (t - b < 3) return;
  int32_t aa = move_table[b + 1];
  int32_t bb = move_table[b];
  for (int32_t k = b + 2; k < t; ++k) {
    const int32_t a = move_table[k];
    if (std::abs(a - aa) > 1) {
      if (a > aa) {
        if (bb >= aa && a >= move_table[k + 1]) {
          ++move_table[k - 1];
          move_table[k] = a - 1;
        }
      } else if (aa >= bb && a <= move_table[k + 1]) {
        --move_table[k - 1];
        move_table[k] = a + 1;
      }
    }
    bb = aa;
    aa = a;
  }
}

// --- Entries ---------------------------------------------------------------------

void Digitizer::add_entry(WordPtr row, int32_t n, int32_t col, int32_t change, int32_t weight) {
  Edges& ed = in_.edges;
  ed.add_edge(row, col, change);
  if (in_.symbols.internal[int_trace_edges] > 0) trace_entry(ed.nodes.new_edges(row), n, weight);
}

void Digitizer::moves_to_entries(int32_t m0, int32_t n0, int32_t m1, int32_t n1, int32_t weight) {
  Edges& ed = in_.edges;
  EdgeNodes& en = ed.nodes;
  const int o = current_octant;
  const int32_t w = weight;
  SV_ASSERT(w >= -max_entry_change && w <= max_entry_change);
  // The move table holds one move per row of the run, whoever made it.
  SV_ASSERT(move_count == n1 - n0);
  if (o <= 4) {
    if (n1 <= n0) return;
    // Codes 1 to 4: one entry per row of the run.
    const bool flip_x = o == 2 || o == 4, flip_y = o >= 3;
    if (!flip_x && !flip_y) ed.extend_bounds(m0, m1, n0, n1);
    if (flip_x && !flip_y) ed.extend_bounds(-m1, -m0, n0, n1);
    if (!flip_x && flip_y) ed.extend_bounds(m0, m1, -n1, -n0);
    if (flip_x && flip_y) ed.extend_bounds(-m1, -m0, -n1, -n0);
    int32_t row_n = flip_y ? -n0 - 1 : n0;
    WordPtr row = ed.seek_row(row_n);
    int32_t col = m0;
    for (int32_t j = 0; j < n1 - n0; ++j) {
      col += move_table[j];
      add_entry(row, row_n, flip_x ? -col : col, flip_y ? w : -w, w);
      if (flip_y) {
        row = en.row_down(row);
        --row_n;
      } else {
        row = en.row_up(row);
        ++row_n;
      }
    }
    ed.set_rover(row, row_n);
    return;
  }
  // Codes 5 to 8: the run's x is the true y; each move climbs rows at one
  // column.
  const bool flip_col = o == 6 || o == 8, flip_row = o >= 7;
  if (!flip_col && !flip_row) ed.extend_bounds(n0, n1, m0, m1);
  if (flip_col && !flip_row) ed.extend_bounds(-n1, -n0, m0, m1);
  if (!flip_col && flip_row) ed.extend_bounds(n0, n1, -m1, -m0);
  if (flip_col && flip_row) ed.extend_bounds(-n1, -n0, -m1, -m0);
  int32_t row_n = flip_row ? -m0 - 1 : m0;
  // A run that adds no entry leaves the rover where it was.
  int32_t total = 0;
  for (int32_t j = 0; j <= n1 - n0; ++j) total += move_table[j];
  if (total <= 0) return;
  WordPtr row = ed.seek_row(row_n);
  for (int32_t j = 0; j <= n1 - n0; ++j) {
    const int32_t col = flip_col ? -n0 - j : n0 + j;
    for (int32_t c = move_table[j]; c > 0; --c) {
      add_entry(row, row_n, col, flip_row ? w : -w, w);
      if (flip_row) {
        row = en.row_down(row);
        --row_n;
      } else {
        row = en.row_up(row);
        ++row_n;
      }
    }
  }
  ed.set_rover(row, row_n);
}

void Digitizer::line_entries(Scaled x0, Scaled y0, Scaled x1, Scaled y1, int32_t weight) {
  Edges& ed = in_.edges;
  EdgeNodes& en = ed.nodes;
  Arithmetic& ar = in_.arith;
  const int32_t n0 = round_to_int(y0), n1 = round_to_int(y1);
  if (n0 == n1) return;
  const int32_t m0 = round_to_int(x0), m1 = round_to_int(x1);
  const Scaled dx = x1 - x0, dy = y1 - y0;
  const Scaled base = unity * n0 - scaled_half;
  const Scaled y0r = y0 - base;
  Scaled y1r = y1 - base;
  const int32_t w = weight;
  const int32_t lo = m0 < m1 ? m0 : m1, hi = m0 < m1 ? m1 : m0;
  WordPtr row;
  int32_t row_n;
  if (n0 < n1) {
    ed.extend_bounds(lo, hi, n0, n1);
    row_n = n0;
    row = ed.seek_row(row_n);
    Scaled v = unity - y0r;
    for (;;) {
      Scaled t = ar.fraction_product(dx, ar.fraction_quotient(v, dy));
      if (compare_products(dx, v, dy, t) < 0) --t;
      add_entry(row, row_n, round_to_int(x0 + t), -w, w);
      y1r -= unity;
      if (y1r < unity) break;
      row = en.row_up(row);
      ++row_n;
      v += unity;
    }
  } else {
    ed.extend_bounds(lo, hi, n1, n0);
    row_n = n0 - 1;
    row = ed.seek_row(row_n);
    Scaled v = y0r;
    for (;;) {
      Scaled t = ar.fraction_product(dx, ar.fraction_quotient(v, dy));
      if (compare_products(dx, v, dy, t) < 0) ++t;
      add_entry(row, row_n, round_to_int(x0 - t), w, w);
      y1r += unity;
      if (y1r >= 0) break;
      row = en.row_down(row);
      --row_n;
      v += unity;
    }
  }
  ed.set_rover(row, row_n);
}

// --- Tracing ----------------------------------------------------------------------

void Digitizer::open_entry_trace(int32_t weight) {
  Printer& pr = in_.printer;
  pr.emit_trace_header(P::EnvelopeTraceHead, P::EmptyString, true);
  pr.emit_string(P::EnvelopeWeightIntro);
  pr.emit_int(weight);
  pr.emit_char(')');
  trace_col = -4096;
}

void Digitizer::close_entry_trace() {
  Printer& pr = in_.printer;
  if (trace_col == -4096) {
    pr.start_line_with(P::EnvelopeNoCorners);
  } else {
    trace_corner();
    pr.emit_char('.');
  }
  pr.end_trace(true);
}

void Digitizer::trace_corner() {
  Printer& pr = in_.printer;
  const int column =
      pr.target == to_log || pr.target == to_both ? pr.log_column : pr.terminal_column;
  if (column > in_.options.max_line_length - 13) pr.end_line();
  pr.emit_char('(');
  pr.emit_int(trace_col);
  pr.emit_char(',');
  pr.emit_int(trace_prev_row);
  pr.emit_char(')');
  trace_row = trace_prev_row;
}

void Digitizer::trace_entry(WordPtr e, int32_t n, int32_t weight) {
  Printer& pr = in_.printer;
  EdgeNodes& en = in_.edges.nodes;
  const uint16_t code = en.code(e);
  const int32_t m = entry_key(code) - en.col_offset(in_.edges.current_picture);
  const int32_t change = entry_change(code);
  const int32_t from = change == weight ? n + 1 : n;
  const int32_t to = change == weight ? n : n + 1;
  if (m != trace_col) {
    if (trace_col == -4096) {
      pr.start_line_with(P::EmptyString);
      trace_prev_row = from;
    } else if (trace_prev_row != from) {
      pr.emit_char('?');
    } else {
      trace_corner();
    }
    trace_col = m;
    trace_corner();
  } else {
    if (trace_prev_row != from) pr.emit_char('!');
    if ((from < to && trace_row > trace_prev_row) || (from > to && trace_row < trace_prev_row))
      trace_corner();
  }
  trace_prev_row = to;
}

}  // namespace sv
