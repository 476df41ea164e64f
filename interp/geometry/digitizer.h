// The digitizer: turns the runs of a fill spec into entries of the current
// picture. For each run (a chain of monotone cubics in the first octant) it
// computes the moves: for every pixel row crossed, how many lattice steps to
// the right the digitized boundary takes there. Which side of a lattice
// point the boundary passes is decided by exact integer tests, with a fixed
// tie-breaking bias per octant, so that one outline always gives the same
// pixels. Each piece of boundary is digitized in one direction only: a run
// in an octant without column bias is digitized as the reversed run of the
// opposite octant, whose moves read backwards are its own. Two outlines
// that share an edge traverse it in opposite octants, so both take the same
// decision at every lattice point and neither overlap nor leave a gap. The
// moves may be evened out, and are then turned into one entry
// per crossed row, mapped back from the run's octant to true columns and
// rows. Straight lines (the envelope's pen edges) go in by line_entries.
//
// Owns the move table (also lent to the transposition of pictures as row
// heads), the halving stack, the bias tables per octant, the octant of the
// run being made, and the tracing of entries.
//
// Entry point for the picture commands: fill_contour(spec, fill) fills a
// spec made by Octants::build_spec into the fill's picture with its weight,
// and frees the spec.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "interp/geometry/octants.h"
#include "interp/types.h"

namespace sv {

class Interpreter;

// The rows one run may span, and the entries of the move table.
inline constexpr int32_t max_run_rows = 5000;

// The tie-breaking corrections per octant code (index 0 unused).
inline constexpr std::array<int32_t, 9> col_bias = {0, 0, 1, 0, 1, 1, 0, 1, 0};
inline constexpr std::array<int32_t, 9> row_bias = {0, 0, 0, 1, 1, 0, 1, 0, 1};
inline constexpr std::array<int32_t, 9> diag_bias = {0, 0, 1, -1, 0, 0, -1, 1, 0};
inline constexpr std::array<int32_t, 9> corner_bias = {0, 0, 0, 1, 1, 1, 1, 0, 0};

// The octant of the opposite direction: both true coordinates negated, so
// its octant coordinates are the negated ones. The biases of the two add up
// to 1 (column, row, corner) and 0 (diagonal).
inline constexpr int opposite_octant(int o) { return ((o - 1) ^ 3) + 1; }

// Where a run's end point lies on the lattice: its column and row, and
// whether the step into it comes after the last move (1) or not (0).
struct LatticeEnd {
  int32_t col;
  int32_t row;
  int32_t step;
};

class Digitizer {
 public:
  explicit Digitizer(Interpreter& in);
  Digitizer(const Digitizer&) = delete;
  Digitizer& operator=(const Digitizer&) = delete;

  void init_digitizer();

  // Fills every run of spec into the fill's picture (which becomes the
  // current picture) and frees the spec.
  void fill_contour(WordPtr spec, const Fill& fill);

  // --- Pieces the envelope filler shares ----------------------------------
  LatticeEnd lattice_end(Scaled x, Scaled y) const;
  // Appends the moves of the cubic x0..x3, y0..y3 (octant coordinates, y
  // already raised by half a pixel) with the biases xc, yc. The cubic
  // climbs from its start to its end; its controls need not be in order.
  void build_move_table(Scaled x0, Scaled x1, Scaled x2, Scaled x3, Scaled y0, Scaled y1,
                        Scaled y2, Scaled y3, int32_t xc, int32_t yc);
  // Evens out entries b..t of the move table.
  void even_out_moves(int32_t b, int32_t t);
  // The moves 0..N1-N0 as entries of the current picture, for current_octant,
  // with the fill's weight.
  void moves_to_entries(int32_t m0, int32_t n0, int32_t m1, int32_t n1, int32_t weight);
  // The entries of the straight line from (x0, y0) to (x1, y1), true
  // coordinates.
  void line_entries(Scaled x0, Scaled y0, Scaled x1, Scaled y1, int32_t weight);
  // A run of n1 - n0 rows must stay below max_run_rows (capacity error).
  void check_run_rows(int32_t n0, int32_t n1);

  void open_entry_trace(int32_t weight);
  void close_entry_trace();
  // Entry e was just added to the row numbered n by a fill of this weight.
  void trace_entry(WordPtr e, int32_t n, int32_t weight);

  // --- State -------------------------------------------------------------
  std::array<int32_t, max_run_rows + 1> move_table{};
  int32_t move_count = 0;
  int current_octant = 1;

  // The bisection's frames: a1, a2, a3, r, m, b1, b2, b3, s, n, l.
  static constexpr int frame_size = 11;
  std::array<int32_t, 1332> halving_stack{};
  int halving_top = 0;

 private:
  Interpreter& in_;

  void fill_run(WordPtr p, WordPtr q, int32_t weight);
  // The moves of the run p .. q of current_octant, digitized as the run
  // q .. p of the opposite octant and read backwards.
  void reversed_run_moves(WordPtr p, WordPtr q);
  void add_entry(WordPtr row, int32_t n, int32_t col, int32_t change, int32_t weight);
  void trace_corner();

  // The knots of the run being digitized backwards.
  std::vector<WordPtr> run_knots_;

  int32_t trace_col = -4096;
  int32_t trace_row = 0;
  int32_t trace_prev_row = 0;
};

}  // namespace sv
