// Envelopes: the filling of the region a pen covers as it moves along a
// spec. For every run the pen contributes, for each direction of travel,
// the vertex furthest to the right of it (its offset); the run's cubics are
// shifted by their offsets and joined by the pen's own edges where the
// offset changes, and the rightmost (in octants of even counter-clockwise
// number, leftmost) column reached in each row becomes that row's boundary.
// Owns the assignment of offsets to the pieces of a run, the envelope table
// (one column per row of the run) and the tracing of pen steps.
//
// Entry point for the picture commands: sweep_pen_outline(spec, fill) sweeps
// the fill's nib along a spec built with the nib's extent as margin,
// filling into the fill's picture with its weight, and frees the spec.
#pragma once

#include <array>
#include <cstdint>

#include "interp/geometry/digitizer.h"
#include "interp/types.h"

namespace sv {

class Interpreter;

class Envelopes {
 public:
  explicit Envelopes(Interpreter& in);
  Envelopes(const Envelopes&) = delete;
  Envelopes& operator=(const Envelopes&) = delete;

  void sweep_pen_outline(WordPtr spec, const Fill& fill);

  // Gives every piece of the run from p0 its offset index for the pen's
  // octant o, splitting pieces where the direction passes a pen edge.
  void assign_offsets(WordPtr p0, WordPtr pen, int o);

  std::array<int32_t, max_run_rows + 1> envelope_table{};

 private:
  Interpreter& in_;

  // The derivative coefficients of a cubic, and the crossing values of its
  // direction against one pen edge.
  struct Derivative {
    int32_t x0, x1, x2, y0, y1, y2;
  };
  Derivative left_part(const Derivative& d, Fraction t);
  Derivative right_part(const Derivative& d, Fraction t);
  void edge_values(const Derivative& d, Scaled du, Scaled dv, int32_t t[3]);
  void advance_offsets(WordPtr p, int32_t k, WordPtr w, Derivative d, bool rising, int32_t n);
  void split_for_offsets(WordPtr p, Fraction t);
  void offset_line(WordPtr p, WordPtr w, WordPtr ww, int32_t weight);
  void sweep_run(WordPtr p, WordPtr pen, int32_t weight);
  // One run's sweep: its octant, whether it keeps the rightmost column of
  // each row (odd octants) or the leftmost, its first row and number of
  // rows, the table's last entry, and where the walk round the pen is (the
  // offset index k, the offset w) with the column m it has reached.
  struct Sweep {
    int o;
    bool odd;
    int32_t first_row, rows, table_end;
    int32_t k;
    WordPtr w;
    int32_t m;
  };
  void start_envelope_table(const Sweep& sw, int32_t mm0, int32_t mm1);
  void bound_row(const Sweep& sw, int32_t j, int32_t col);
  void step_offsets(Sweep& sw, WordPtr r);
  void trace_pen_step(const Sweep& sw, Scaled xa, Scaled ya, Scaled xb, Scaled yb);
  void sweep_piece(Sweep& sw, WordPtr r);
  void envelope_to_moves(const Sweep& sw, int32_t start, int32_t end_step);
  int32_t point_row(Scaled y) const;
  int32_t point_col(Scaled x) const;
  void pen_edge_rows(Scaled xa, Scaled ya, Scaled xb, Scaled yb, int32_t n0, bool rightmost);
  void trace_run(WordPtr p, WordPtr q, WordPtr pen, int n);
};

}  // namespace sv
