// Octants and fill specs: the cutting of a closed path into pieces that each
// run in one octant, moved by a reflection and a skew into the first octant
// (up and to the right, slope between 0 and 1), which is all the digitizer
// and the envelope filler can digitize. Owns the octant codes and their
// transforms, the Fill value that a fill's calls hand down (picture, nib,
// weight, doubling, direction), the spec being built (its start and the
// turning count), the automatic rounding of the points where the curve runs
// vertically, horizontally or diagonally with its tables, and the display of
// specs.
//
// A spec is a ring of knots (the knot layout of paths) in octant coordinates,
// made of runs: a run start has in_kind 0 and its octant code in in_x; a run
// end has out_kind 0, its octant code in out_x and the transition code (0
// axis, 1 diagonal) towards the next run in out_y, which the next run start
// repeats in in_y. Inside a run out_kind is the octant code and in_kind the
// number (1-255) of the path segment the piece came from.
//
// Entry points for the picture commands: build_spec makes a spec from a
// path for a Fill; the digitizer's fill_contour and the envelopes'
// sweep_pen_outline fill it, for the same Fill, and free it.
#pragma once

#include <array>
#include <cstdint>

#include "interp/memory/word_memory.h"
#include "interp/numbers/wrapping.h"
#include "interp/types.h"
#include "interp/geometry/knots.h"

namespace sv {

class Interpreter;

struct Point {
  Scaled x;
  Scaled y;
};

// What one fill is made with, handed down its calls: the picture it goes
// into, the nib (empty_pen for none), the weight of its pixels, whether the
// outline is a stroke's (the nib's envelope on both sides of the path;
// false for a contour), and whether it is the reversed copy of a stroked
// cycle (a turn that could go either way then goes clockwise).
struct Fill {
  WordPtr picture = no_word;
  WordPtr pen = empty_pen;
  int32_t weight = 1;
  bool doubled = false;
  bool reversed = false;
};

// Octant codes 1-8: bit 1 of code - 1 negates x, bit 2 negates y, bit 4
// exchanges x and y; the skew (X, Y) -> (X - Y, Y) follows.
inline constexpr int first_octant = 1;
// The octant codes by counter-clockwise number 1-8 (0 unused), and back.
inline constexpr std::array<uint8_t, 9> octant_by_number = {0, 1, 5, 6, 2, 4, 8, 7, 3};
inline constexpr std::array<uint8_t, 9> number_of_octant = {0, 1, 4, 8, 5, 2, 3, 7, 6};

constexpr bool octant_negates_x(int code) { return ((code - 1) & 1) != 0; }
constexpr bool octant_negates_y(int code) { return ((code - 1) & 2) != 0; }
constexpr bool octant_exchanges(int code) { return ((code - 1) & 4) != 0; }

// True coordinates to the octant coordinates of code, and back. The sums
// wrap as 32-bit machine words do: the coordinates of a spec for filling
// stay far below 2^30, but a turning number is asked of any path.
inline Point to_octant(Scaled x, Scaled y, int code) {
  if (octant_negates_x(code)) x = wrap_neg(x);
  if (octant_negates_y(code)) y = wrap_neg(y);
  if (octant_exchanges(code)) {
    Scaled t = x;
    x = y;
    y = t;
  }
  return {wrap_sub(x, y), y};
}
inline Point from_octant(Scaled x, Scaled y, int code) {
  x = wrap_add(x, y);
  if (octant_exchanges(code)) {
    Scaled t = x;
    x = y;
    y = t;
  }
  if (octant_negates_x(code)) x = wrap_neg(x);
  if (octant_negates_y(code)) y = wrap_neg(y);
  return {x, y};
}
// A point of quadrant code from (1-4) in the coordinates of quadrant code to.
inline Point change_quadrant(Scaled x, Scaled y, int from, int to) {
  if (octant_negates_x(from) != octant_negates_x(to)) x = wrap_neg(x);
  if ((from > 2) != (to > 2)) y = wrap_neg(y);
  return {x, y};
}

// The smallest t in [0, 1] at which e0(1-t)^2 + 2 e1 t(1-t) + e2 t^2 goes
// from positive to negative: 0 when e0 < 0; fraction_one when it only
// reaches 0 at t = 1; fraction_one + 1 when it never crosses.
Fraction crossing_time(int32_t e0, int32_t e1, int32_t e2);

inline constexpr Fraction no_crossing = fraction_one + 1;
// The bound on spec coordinates before the pen's margin: one - 32768 - 1.
inline constexpr Scaled spec_coordinate_limit = 268402687;
// The most rounding points one spec may have.
inline constexpr int max_rounding_points = 300;
// How far the rounding of a split may leave a control point past the
// bound that the exact curve keeps it within.
inline constexpr Scaled split_rounding = 64;
// sin 1 degree as a Fraction: turns closer to straight than this are ties.
inline constexpr Fraction sine_one_degree = 4684845;

class Octants {
 public:
  explicit Octants(Interpreter& in);
  Octants(const Octants&) = delete;
  Octants& operator=(const Octants&) = delete;

  void init_octants();

  // Consumes the knot list path (a cycle with its control points chosen)
  // and returns its spec, at the start of a run. margin is the room the pen
  // needs (its extent; 0 for contours); tracing is the spec-tracing internal;
  // the rounding reads the fill's nib and doubling, the corners its
  // direction. Sets turning_count.
  WordPtr build_spec(WordPtr path, Scaled margin, int32_t tracing, const Fill& fill);

  // Splits the cubic leaving p at time t; (xq, yq) stands for the next
  // knot's point in p's coordinates. The new knot follows p.
  void split_segment(WordPtr p, Fraction t, Scaled xq, Scaled yq);
  // Removes the knot after p, whose cubic from p is degenerate.
  void drop_segment(WordPtr p);
  // Inserts after p the end knot of p's run (in octant o).
  void insert_boundary(WordPtr p, int o);

  // On a new line ">", the octant numbers along the spec where they change,
  // with the turning octants named; then the error start and s.
  void trace_odd_path(StrNumber s);

  // --- The spec being built --------------------------------------------------
  WordPtr spec_start = no_word;
  int32_t turning_count = 0;
  Scaled grain = unity;
  Scaled coord_bound = spec_coordinate_limit;

  // --- Rounding ------------------------------------------------------------
  std::array<Scaled, max_rounding_points + 1> before_value{};
  std::array<Scaled, max_rounding_points + 1> after_value{};
  std::array<WordPtr, max_rounding_points + 1> rounded_node{};
  int rounding_count = 0;
  int rounding_peak = 0;

 private:
  Interpreter& in_;
  WordMemory& mem_;
  KnotNodes k_;

  Scaled of_the_way(Scaled u, Scaled w, Fraction t);
  void truncate_and_stamp(WordPtr h);
  void split_into_quadrants();
  bool make_monotone(WordPtr p, WordPtr q, int c, Point dest);
  bool y_pass(WordPtr pp, WordPtr qq);
  void split_into_octants();
  void octant_step(WordPtr p, WordPtr q);
  Point skewed_destination(WordPtr p, WordPtr q);
  void exchange(WordPtr p, int x_word, int y_word);
  void exchange_split_point(WordPtr r);
  void cap_split_point(WordPtr p, WordPtr r, Scaled top);
  WordPtr split_at_diagonal(WordPtr p, WordPtr q, Fraction t, Point d);
  void end_after_one_crossing(WordPtr r, WordPtr q, Scaled end_x);
  void split_back_across(WordPtr p, WordPtr r, WordPtr q, Fraction t, Point d);
  void settle_climbing_controls(WordPtr r, WordPtr q, Scaled top);
  void settle_at_most(WordPtr p, int word, Scaled bound);
  void settle_at_least(WordPtr p, int word, Scaled bound);
  void remove_dead_cubics();
  void insert_octant_boundaries(bool reversed);
  void boundary_at(WordPtr p, WordPtr q, bool reversed);
  bool turn_counter_clockwise(WordPtr p, WordPtr q, WordPtr u, bool reversed);
  void set_transition_codes(WordPtr from, WordPtr last);

  Scaled nearest_grain(Scaled b, Scaled o) const;
  Scaled grain_compromise(Scaled u, Scaled v) const;
  void record_rounding(Scaled b, Scaled a, WordPtr p);
  void make_rounding_safe();
  void snap_axis_points(const Fill& fill);
  void snap_axis(bool y_axis, const Fill& fill);
  void snap_diagonal_points(const Fill& fill);
  Scaled diagonal_pen_edge(WordPtr pen, int code);
  // Before and after of both skewed coordinates at the two ends of the
  // piece from rounding node j to the next, in the coordinates of node j.
  struct DiagonalPiece {
    Scaled b, a, bb, aa;  // x
    Scaled d, f, dd, ff;  // y
  };
  DiagonalPiece diagonal_piece(int j);
  bool diagonal_piece_safe(int j);
  void map_diagonal_piece(int j, const DiagonalPiece& r);

  void trace_spec(StrNumber caption);
};

}  // namespace sv
