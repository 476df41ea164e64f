// Questions about a finished path as a curve in time: where two paths
// first meet, when a path first heads in a given direction, which point
// and which control points it has at a time, and which path is its piece
// between two times. A path of n segments runs from time 0 to n; segment k
// runs from knot k to knot k + 1 and the fraction of a time is the
// parameter of that cubic. Every side of the paths asked about is fixed.
//
// This component owns the state of the intersection search (the two
// times, the bisection's depth mark and best times, the tolerance) and its
// stack of halved control polygons.
#pragma once

#include <array>
#include <cstdint>

#include "interp/geometry/knots.h"
#include "interp/types.h"

namespace sv {

class Interpreter;

// The answer of a query with none: the time -1.
inline constexpr Scaled no_time = -unity;

// The words of the intersection search: the first packet and 17 levels of
// 45 words each.
inline constexpr int halving_words = 20 + 17 * 45;

class PathQueries {
 public:
  explicit PathQueries(Interpreter& in);
  PathQueries(const PathQueries&) = delete;
  PathQueries& operator=(const PathQueries&) = delete;

  // The times at which the two paths first meet, in first_time and
  // second_time: the meeting on the lowest segment of the first path, and
  // within it the earliest one the bisection finds; both no_time when they
  // do not meet. A one-knot path that is no cycle (a point) becomes in
  // place a cycle of one segment of no size.
  void intersect_paths(WordPtr first, WordPtr second);
  Scaled first_time = 0;
  Scaled second_time = 0;

  // The first time at which the path heads in direction (x, y); no_time
  // when it never does; 0 for the direction (0, 0).
  Scaled time_of_direction(Scaled x, Scaled y, WordPtr path);

  // What is asked at a time: the point, or the control point before or
  // after it (the point itself at an end of an open path).
  enum Where { at_point, before_point, after_point };
  // The point or control point of the path at time t (clamped to an open
  // path, taken round a cycle). A knot may be inserted into the path.
  void point_at(WordPtr path, Scaled t, Where where, Scaled& x, Scaled& y);

  // The open path that runs along path from time a to time b (backwards
  // when b < a); path is freed.
  WordPtr cut_subpath(WordPtr path, Scaled a, Scaled b);

 private:
  Interpreter& in_;
  KnotNodes kn_;

  // --- The intersection search -----------------------------------------------
  void intersect_cubics(WordPtr p, WordPtr pp);
  void set_span(int k, int32_t z0, int32_t z1, int32_t z2, int32_t z3);
  void record_bounds(int k);
  bool halves_overlap();
  void descend();
  void halve(int from, int left, int right);
  bool next_pair();
  int32_t extent(int k) const;
  int32_t span_low(int k) const { return stack_[k + 3]; }
  int32_t span_high(int k) const { return stack_[k + 4]; }

  int32_t depth_mark_ = 0;
  int32_t best_first_ = 0, best_second_ = 0;
  int32_t tries_left_ = 0;
  int32_t gap_x_ = 0, gap_y_ = 0;
  int32_t slack_ = 0, slack_accrued_ = 0, slack_step_ = 0;
  int first_packet_ = 0, second_packet_ = 0;
  int top_ = 0;
  std::array<int32_t, halving_words> stack_{};

  // --- Direction times ---------------------------------------------------------
  Scaled time_in_segment(int32_t x1, int32_t x2, int32_t x3, int32_t y1, int32_t y2, int32_t y3,
                         Scaled n);

  // --- Points and pieces ---------------------------------------------------------
  WordPtr knot_after(WordPtr p, int32_t k);
  void split(WordPtr p, Scaled t);
};

}  // namespace sv
