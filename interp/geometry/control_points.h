// The choice of control points: a path built from joins says at most how it
// leaves and enters its knots (a direction, a curl at an open end, a
// tension); choose_controls turns every side that is not yet fixed into a
// control point. Between two breakpoints (knots where a side is given) the
// angles at which the path leaves each knot solve a tridiagonal linear
// system that makes the curvature change smoothly from segment to segment;
// an unbroken cycle is a cyclic system. Each segment's control points then
// follow from its two angles and its tensions.
//
// Everything is fixed point, step for step in a fixed order, since the
// control points decide the pixels. This component owns the working arrays
// of one stretch between breakpoints (reused by every call, holding nothing
// between calls) and the sines and cosines of the segment being placed.
#pragma once

#include <array>
#include <cstdint>

#include "interp/geometry/knots.h"
#include "interp/types.h"

namespace sv {

class Interpreter;

// The longest stretch between breakpoints is one segment shorter than this;
// a cycle without breakpoints counts its closing chord twice.
inline constexpr int max_stretch = 300;

class ControlPoints {
 public:
  explicit ControlPoints(Interpreter& in);
  ControlPoints(const ControlPoints&) = delete;
  ControlPoints& operator=(const ControlPoints&) = delete;

  // path is any knot of a circular knot list just built. Afterwards every
  // side is fixed_controls or end_of_path; the knots themselves stay where
  // they are. A stretch too long for the working arrays ends the run.
  void choose_controls(WordPtr path);

  // The relative distance of a control point from its knot, for a segment
  // that leaves at the angle with sine st and cosine ct and arrives at the
  // one with sf and cf, with tension t; at most 4.
  Fraction speed_factor(Fraction st, Fraction ct, Fraction sf, Fraction cf, Scaled t);
  // The ratio a curl gamma at an end imposes between the end's angle and
  // its neighbour's, for the tensions ta (at the end) and tb; at most 4.
  Fraction curl_factor(Scaled gamma, Scaled ta, Scaled tb);

 private:
  using Column = std::array<int32_t, max_stretch + 1>;

  Interpreter& in_;
  KnotNodes kn_;

  void trace_choices(WordPtr path, StrNumber caption);
  void fix_coincident_knots(WordPtr path);
  WordPtr first_breakpoint(WordPtr path);
  int measure_stretch(WordPtr p, WordPtr q);
  void settle_open_ends(WordPtr p, WordPtr q);
  enum Side { in_side, out_side };
  void aim_side(WordPtr k, Side side, int32_t dx, int32_t dy);
  void solve_stretch(WordPtr p, WordPtr q, int n);
  bool start_stretch(WordPtr p, WordPtr q);
  void straight_segment(WordPtr p, WordPtr q);
  void interior_knot(WordPtr r, WordPtr s, WordPtr t, int k);
  void close_cycle(int n);
  void back_substitute(WordPtr p, int n);
  void place_controls(WordPtr p, WordPtr q, int k);

  // The stretch being solved, indexed by knot (or by the chord that leaves
  // it): chord vectors and lengths, turning angles between chords, the
  // leaving angles solved for, and the coefficients of the elimination
  // (u and w are Fractions, v an Angle).
  Column chord_x_{}, chord_y_{}, chord_len_{};
  Column turn_{}, leave_angle_{};
  Column coef_u_{}, coef_v_{}, coef_w_{};
  // Sine and cosine of the leaving and the arriving angle of the segment
  // whose controls are being placed.
  Fraction sin_out_ = 0, cos_out_ = 0, sin_in_ = 0, cos_in_ = 0;
};

}  // namespace sv
