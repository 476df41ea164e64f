// Pens: a pen is a convex polygon kept octant by octant, each octant's
// vertices (its offsets) in that octant's skewed coordinates, so that the
// offsets a run of a spec needs are found by walking one ring. Owns the pen
// node and offset node layouts (this file is their one view), the making of
// pens from cyclic paths (with the convexity check) and of the vertex lists
// of elliptical pens, the pen queries (the offset for a direction, the
// outline as a path), their display, their reference counts and freeing.
//
// PenNode (10 words): word 0 payload the reference count minus one, chain 1
// for a pen of several vertices; words 1-8 (word o for octant code o) chain
// the first offset of the octant's ring, payload n, the octant's offsets
// being w0 .. wn; word 9 the largest |x| or |y| of any vertex. OffsetNode (3
// words): chain next, payload prev (a circular ring; in octants of even
// counter-clockwise number the ring runs the other way), then x and y.
// empty_pen is the pen of the point (0, 0), held in the fixed words 0-12.
#pragma once

#include <cstdint>

#include "interp/geometry/octants.h"
#include "interp/memory/word_memory.h"
#include "interp/types.h"

namespace sv {

class Interpreter;

inline constexpr uint16_t pen_node_size = 10;
inline constexpr uint16_t offset_node_size = 3;
// The pen's vertices must stay below one - 32768 in magnitude.
inline constexpr Scaled pen_extent_limit = 268402688;
// The most offsets one octant may hold.
inline constexpr int max_octant_offsets = 254;

struct PenNodes {
  WordMemory& m;

  uint16_t refs(WordPtr p) { return m.payload(p); }
  void set_refs(WordPtr p, uint16_t r) { m.set_payload(p, r); }
  bool multi(WordPtr p) { return m.chain(p) != 0; }
  void set_multi(WordPtr p, bool b) { m.set_chain(p, b ? 1 : 0); }
  // The octant word of pen p for octant code o.
  static WordPtr octant_word(WordPtr p, int o) { return WordPtr(p + o); }
  WordPtr ring(WordPtr p, int o) { return m.chain(octant_word(p, o)); }
  void set_ring(WordPtr p, int o, WordPtr w) { m.set_chain(octant_word(p, o), w); }
  uint16_t offset_count(WordPtr p, int o) { return m.payload(octant_word(p, o)); }
  void set_offset_count(WordPtr p, int o, uint16_t n) { m.set_payload(octant_word(p, o), n); }
  Scaled extent(WordPtr p) { return m.whole(WordPtr(p + 9)); }
  void set_extent(WordPtr p, Scaled e) { m.set_whole(WordPtr(p + 9), e); }

  // Offset nodes.
  WordPtr next(WordPtr w) { return m.chain(w); }
  void set_next(WordPtr w, WordPtr v) { m.set_chain(w, v); }
  WordPtr prev(WordPtr w) { return m.payload(w); }
  void set_prev(WordPtr w, WordPtr v) { m.set_payload(w, v); }
  Scaled x(WordPtr w) { return m.whole(WordPtr(w + 1)); }
  void set_x(WordPtr w, Scaled v) { m.set_whole(WordPtr(w + 1), v); }
  Scaled y(WordPtr w) { return m.whole(WordPtr(w + 2)); }
  void set_y(WordPtr w, Scaled v) { m.set_whole(WordPtr(w + 2), v); }
};

class Pens {
 public:
  explicit Pens(Interpreter& in);
  Pens(const Pens&) = delete;
  Pens& operator=(const Pens&) = delete;

  // A pen from the cyclic knot list h of its vertices (only x, y and next
  // are read; h is not freed). A vertex list that is not a convex polygon
  // turning counter-clockwise, or that lies too far out, is reported and
  // gives empty_pen.
  WordPtr polygon_pen(WordPtr h);
  // The cyclic vertex list (plain knots) of a convex polygon with vertices
  // on multiples of half a pixel that approximates the ellipse of diameters
  // major and minor whose major axis is turned by theta.
  WordPtr ellipse_polygon(Scaled major, Scaled minor, Angle theta);
  // The vertex of pen p extreme in the direction (x, y); (0, 0) for (0, 0).
  Point pen_offset(Scaled x, Scaled y, WordPtr p);
  // A new cyclic path through the pen's vertices, counter-clockwise, every
  // side fixed with its control points at the knot.
  WordPtr pen_outline(WordPtr p);
  // The pen's vertices as a diagnostic.
  void show_pen(WordPtr p, StrNumber caption, bool new_line);

  // One reference more; one fewer, freeing the pen at the last.
  void add_pen_reference(WordPtr p);
  void drop_pen_reference(WordPtr p);
  // Frees the eight rings and the pen node (never empty_pen).
  void free_pen(WordPtr p);

  PenNodes nodes;

 private:
  Interpreter& in_;
  WordMemory& mem_;

  bool polygon_is_convex(WordPtr h, Scaled& extent, WordPtr& first);
  WordPtr new_offset(Scaled x, Scaled y);
  void clone_offset(WordPtr r);
  void build_octant_ring(WordPtr pen, int k, WordPtr& q);
  void pen_failure(StrNumber message, StrNumber help1, StrNumber help2, StrNumber help3);
  // Walks octant k's offsets in display order; f(x, y) gets each true point
  // that differs from the one before. Returns whether any was given.
  template <typename F>
  bool for_each_vertex(WordPtr p, F f);
};

// The direction code of an edge (dx, dy) of a pen's polygon.
int polygon_direction_code(Scaled dx, Scaled dy);

}  // namespace sv
