// The knots of a path: the one view of the seven-word knot node that every
// reader uses (the expression scanner that builds paths, the operators and
// the display that read them, the values that copy and free them, and the
// geometry that chooses their control points, cuts and queries them). It
// owns the side kinds and the layout, and the routines that make, copy,
// reverse, count and free circular knot lists.
//
// A path is a circular list of knots: the last knot's next is the first,
// also for a path that is not a cycle. Each knot has an incoming and an
// outgoing side whose kind says what its two side words hold. Once a path's
// control points are chosen every side is fixed_controls or end_of_path.
#pragma once

#include <cstdint>

#include "interp/memory/word_memory.h"
#include "interp/types.h"

namespace sv {

inline constexpr uint16_t knot_node_size = 7;

// How a path enters or leaves a knot.
enum SideKind : uint8_t {
  end_of_path = 0,       // the path ends on this side
  fixed_controls = 1,    // the side words hold the control point
  given_direction = 2,   // x word: the direction (an Angle); y word: the tension
  given_curl = 3,        // x word: the curl (a Scaled >= 0); y word: the tension
  free_side = 4,         // no constraint; y word: the tension
  cycle_breakpoint = 5,  // an incoming side only, while the controls of an
                         // unbroken cycle are chosen: its artificial start
};

// The seven words of a knot: word 0 holds next, in_kind (byte 2) and
// out_kind (byte 3); then x, y, in_x, in_y, out_x, out_y. Every access reads
// the word memory afresh.
struct KnotNodes {
  WordMemory& m;

  WordPtr next(WordPtr k) { return m.chain(k); }
  void set_next(WordPtr k, WordPtr n) { m.set_chain(k, n); }
  uint8_t in_kind(WordPtr k) { return m.kind(k); }
  void set_in_kind(WordPtr k, uint8_t v) { m.set_kind(k, v); }
  uint8_t out_kind(WordPtr k) { return m.role(k); }
  void set_out_kind(WordPtr k, uint8_t v) { m.set_role(k, v); }
  Scaled x(WordPtr k) { return m.whole(WordPtr(k + 1)); }
  void set_x(WordPtr k, Scaled v) { m.set_whole(WordPtr(k + 1), v); }
  Scaled y(WordPtr k) { return m.whole(WordPtr(k + 2)); }
  void set_y(WordPtr k, Scaled v) { m.set_whole(WordPtr(k + 2), v); }
  int32_t in_x(WordPtr k) { return m.whole(WordPtr(k + 3)); }
  void set_in_x(WordPtr k, int32_t v) { m.set_whole(WordPtr(k + 3), v); }
  int32_t in_y(WordPtr k) { return m.whole(WordPtr(k + 4)); }
  void set_in_y(WordPtr k, int32_t v) { m.set_whole(WordPtr(k + 4), v); }
  int32_t out_x(WordPtr k) { return m.whole(WordPtr(k + 5)); }
  void set_out_x(WordPtr k, int32_t v) { m.set_whole(WordPtr(k + 5), v); }
  int32_t out_y(WordPtr k) { return m.whole(WordPtr(k + 6)); }
  void set_out_y(WordPtr k, int32_t v) { m.set_whole(WordPtr(k + 6), v); }

  // Words 1-6 by number: x and y of the point, the incoming and the
  // outgoing side (word 3 + 2 * side for a side's x).
  int32_t word(WordPtr k, int w) { return m.whole(WordPtr(k + w)); }
  void set_word(WordPtr k, int w, int32_t v) { m.set_whole(WordPtr(k + w), v); }

  // A free incoming or outgoing side becomes a curl of 1, as at an open end.
  void curl_free_in(WordPtr k) {
    if (in_kind(k) != free_side) return;
    set_in_kind(k, given_curl);
    set_in_x(k, unity);
  }
  void curl_free_out(WordPtr k) {
    if (out_kind(k) != free_side) return;
    set_out_kind(k, given_curl);
    set_out_x(k, unity);
  }

  // A path is a cycle when its first knot is entered from the last.
  bool is_cycle(WordPtr first) { return in_kind(first) != end_of_path; }

  // A knot at (x, y) with both sides end_of_path, linked to itself.
  WordPtr new_knot(Scaled x, Scaled y);
  // The seven words of k copied into a new knot (its next is k's).
  WordPtr duplicate_knot(WordPtr k);
  // Frees the circular list of knots that contains k.
  void free_knot_list(WordPtr k);
  // A copy of the circular knot list that begins at k, knot by knot.
  WordPtr duplicate_path(WordPtr k);
  // A copy of the list traversed the other way: it begins with the copy of
  // k, the links run backwards, and every knot's incoming and outgoing sides
  // (kinds and words) change places.
  WordPtr reversed_copy(WordPtr k);
  // The knots of the list that contains k.
  int32_t knot_count(WordPtr k);
  // The number of segments of the path that begins at first: its knots for
  // a cycle, one fewer for an open path.
  int32_t segment_count(WordPtr first) {
    return knot_count(first) - (is_cycle(first) ? 0 : 1);
  }
};

}  // namespace sv
