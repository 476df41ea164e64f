// Pens: the making of a pen from a polygon's vertices, the vertex lists of
// elliptical pens, the queries on pens, their display and their freeing.
#include "interp/geometry/pens.h"

#include <cstdlib>

#include "interp/check.h"
#include "interp/geometry/knots.h"
#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

// The result is 1, plus 1 for a negative x, 2 for a negative y and 4 when |dx| < |dy|: (3, 1)
// gives 1, (1, 3) gives 5, (-2, -1) gives 4. Edges along an axis are settled so that opposite
// edges differ in both signs: (1, 0) gives 1 and (-1, 0) gives 4, (0, 1) gives 5 and (0, -1) gives
// 8. The edge (0, 0) has no direction, and polygon_is_convex rejects it before asking.
int polygon_direction_code(Scaled dx, Scaled dy) {
  int code;
  if (dx > 0) {
    code = 1;
  } else if (dx == 0) {
    code = dy > 0 ? 1 : 2;
  } else {
    code = 2;
    dx = -dx;
  }
  if (dy < 0) {
    code += 2;
    dy = -dy;
  } else if (dy == 0 && code > 1) {
    code = 4;
  }
  if (dx < dy) code += 4;
  return code;
}

Pens::Pens(Interpreter& in) : nodes{in.memory}, in_(in), mem_(in.memory) {}

// --- Making pens ----------------------------------------------------------------

void Pens::pen_failure(StrNumber message, StrNumber help1, StrNumber help2, StrNumber help3) {
  Errors& err = in_.errors;
  err.error_head(message);
  // A help3 of 0 selects the two-line help, which the too-large nib uses.
  if (help3 != 0)
    err.set_help({help1, help2, help3});
  else
    err.set_help({help1, help2});
  err.error_then_advance();
}

// Checks that the vertices of h turn left at every vertex and once around
// in all; marks each vertex with the direction code of the edge leaving it
// and finds the vertex where the counter-clockwise numbers start again.
bool Pens::polygon_is_convex(WordPtr h, Scaled& extent, WordPtr& first) {
  KnotNodes k{mem_};
  extent = std::abs(k.x(h));
  if (k.next(h) == h) {
    // No octant has code 0, so build_octant_ring stops at this vertex in each of the eight octants
    // and gives each the same single point.
    k.set_out_kind(h, 0);
    if (std::abs(k.y(h)) > extent) extent = std::abs(k.y(h));
    first = h;
    return true;
  }
  first = no_word;
  int o = 0;
  WordPtr q = h, r = k.next(q), s = k.next(r);
  // Twice around is the most a polygon that turns once can need.
  for (int32_t steps = 2 * k.knot_count(h) + 2; steps > 0; --steps) {
    if (std::abs(k.x(r)) > extent) extent = std::abs(k.x(r));
    if (std::abs(k.y(r)) > extent) extent = std::abs(k.y(r));
    const Scaled dx = k.x(r) - k.x(q), dy = k.y(r) - k.y(q);
    if (dx == 0 && dy == 0) return false;
    // A negative value is a right turn. Zero passes, both for an edge that runs straight on and
    // for one that doubles back, so a nib of two vertices is accepted.
    if (compare_products(dx, k.y(s) - k.y(r), dy, k.x(s) - k.x(r)) < 0) return false;
    const int code = polygon_direction_code(dx, dy);
    k.set_out_kind(q, uint8_t(code));
    const int oo = number_of_octant[code];
    // The octant numbers rise along a convex polygon and drop once per turn. A second drop before
    // the walk is back at h means that the edges turn more than once. Since o starts at 0, a drop
    // at h itself shows up when h is reached again.
    if (oo < o) {
      if (first != no_word) return false;
      first = q;
    }
    o = oo;
    if (q == h && first != no_word) return true;
    q = r;
    r = s;
    s = k.next(r);
  }
  return false;
}

// The convexity check has to run first: it leaves in each vertex the edge code that
// build_octant_ring reads, and it finds the vertex where octant 1 begins.
WordPtr Pens::polygon_pen(WordPtr h) {
  Scaled extent = 0;
  WordPtr first = no_word;
  if (!polygon_is_convex(h, extent, first)) {
    pen_failure(P::NibNotConvex, P::HelpNibNotConvex1, P::HelpNibNotConvex2, P::HelpNibReplaced);
    return empty_pen;
  }
  if (extent >= pen_extent_limit) {
    pen_failure(P::NibTooLarge, P::HelpNibTooLarge, P::HelpNibReplaced, 0);
    return empty_pen;
  }
  KnotNodes k{mem_};
  const WordPtr p = mem_.take_block(pen_node_size);
  nodes.set_extent(p, extent);
  // The stored count is one less than the number of references, so the new pen starts with one.
  nodes.set_refs(p, 0);
  nodes.set_multi(p, k.next(first) != first);
  // One cursor runs through all eight calls: each octant takes the edges that carry its code and
  // hands on its last vertex, so an octant without edges still gets the vertex where its
  // neighbours meet.
  WordPtr q = first;
  for (int n = 1; n <= 8; ++n) build_octant_ring(p, n, q);
  if (in_.symbols.internal[int_trace_pens] > 0) show_pen(p, P::NibTraceCaption, true);
  return p;
}

WordPtr Pens::new_offset(Scaled x, Scaled y) {
  const WordPtr w = mem_.take_block(offset_node_size);
  nodes.set_x(w, x);
  nodes.set_y(w, y);
  return w;
}

// The copy goes in directly after r. Cloning the last offset therefore puts the copy between it
// and the ring's start, and the start itself does not move.
void Pens::clone_offset(WordPtr r) {
  const WordPtr w = new_offset(nodes.x(r), nodes.y(r));
  const WordPtr s = nodes.next(r);
  nodes.set_next(w, s);
  nodes.set_prev(s, w);
  nodes.set_next(r, w);
  nodes.set_prev(w, r);
}

// The ring of the octant of counter-clockwise number n, from vertex q on;
// q is left at the vertex that ends the octant (and starts the next).
void Pens::build_octant_ring(WordPtr pen, int n, WordPtr& q) {
  KnotNodes k{mem_};
  const int o = octant_by_number[n];
  const bool odd = (n & 1) != 0;
  int32_t count = 0;
  WordPtr w = no_word;
  for (;;) {
    const Point t = to_octant(k.x(q), k.y(q), o);
    const WordPtr r = new_offset(t.x, t.y);
    if (w == no_word) {
      nodes.set_ring(pen, o, r);
    } else if (odd) {
      nodes.set_next(w, r);
      nodes.set_prev(r, w);
    } else {
      nodes.set_prev(w, r);
      nodes.set_next(r, w);
    }
    w = r;
    if (k.out_kind(q) != o) break;
    q = k.next(q);
    ++count;
  }
  WordPtr r = nodes.ring(pen, o);
  if (odd) {
    nodes.set_next(w, r);
    nodes.set_prev(r, w);
  } else {
    nodes.set_prev(w, r);
    nodes.set_next(r, w);
    nodes.set_ring(pen, o, w);
    r = w;
  }
  // The ring begins and ends with a repeated offset where the octant's
  // first or last edge is not along its boundary.
  if (nodes.y(r) != nodes.y(nodes.next(r)) || count == 0) {
    clone_offset(r);
    ++count;
  }
  r = nodes.prev(r);
  if (nodes.x(r) != nodes.x(nodes.prev(r)))
    clone_offset(r);
  else
    --count;
  if (count > max_octant_offsets) in_.errors.capacity_error(P::NibOffsetsName, max_octant_offsets + 1);
  // The ring is closed both ways, as the sweep walks it.
  SV_ASSERT(nodes.next(nodes.prev(nodes.ring(pen, o))) == nodes.ring(pen, o) &&
            nodes.prev(nodes.next(nodes.ring(pen, o))) == nodes.ring(pen, o));
  nodes.set_offset_count(pen, o, uint16_t(count));
}

// --- Elliptical pens ------------------------------------------------------------------

namespace {

// The fields of the knots of an ellipse under construction: the outward
// normal of the edge leaving (u) and entering (v) a knot, the edge's class
// and the length of the edge that ends at the knot.
struct EllipseKnots {
  KnotNodes k;
  // An edge's normal is split over its two knots: u is in the knot it leaves, v in the knot it
  // enters. The edge advances by (-v, u) for each unit of its length.
  Scaled u(WordPtr t) { return k.out_x(t); }
  void set_u(WordPtr t, Scaled v) { k.set_out_x(t, v); }
  Scaled v(WordPtr t) { return k.in_x(t); }
  void set_v(WordPtr t, Scaled v) { k.set_in_x(t, v); }
  int32_t cl(WordPtr t) { return k.out_y(t); }
  void set_cl(WordPtr t, int32_t v) { k.set_out_y(t, v); }
  int32_t len(WordPtr t) { return k.in_y(t); }
  void set_len(WordPtr t, int32_t v) { k.set_in_y(t, v); }
};

// The box the polygon starts from, in half pixels: its half height beta
// and half width gamma, the shear alpha of its top and bottom sides, and
// the sine and cosine of the turn, for the ellipse with these diameters
// turned by theta.
struct EllipseBox {
  bool symmetric;
  int32_t alpha, beta, gamma;
  Fraction sine, cosine;
};

// The steps of ellipse_polygon: the box, its lower right part as knots,
// the corners cut where the box reaches beyond the ellipse, and the rest
// of the polygon by symmetry.
class EllipseBuilder {
 public:
  EllipseBuilder(Interpreter& in, Scaled major, Scaled minor, Angle theta)
      : in_(in), mem_(in.memory), e_{KnotNodes{in.memory}}, major_(major), minor_(minor), theta_(theta) {}

  WordPtr build() {
    const EllipseBox box = make_box();
    WordPtr p = lower_corners(box);
    const WordPtr h = p;
    WordPtr q = no_word;
    cut_corners(box, p, q);
    return complete(box, h, p, q);
  }

 private:
  Interpreter& in_;
  WordMemory& mem_;
  EllipseKnots e_;
  const Scaled major_, minor_;
  const Angle theta_;

  WordPtr record(Scaled x, Scaled y) {
    KnotNodes& k = e_.k;
    const WordPtr t = mem_.take_block(knot_node_size);
    for (int w = 0; w < knot_node_size; ++w) mem_.set_whole(WordPtr(t + w), 0);
    k.set_x(t, x);
    k.set_y(t, y);
    return t;
  }

  EllipseBox make_box() {
    Arithmetic& ar = in_.arith;
    EllipseBox b{major_ == minor_ || theta_ % ninety_degrees == 0, 0, 0, 0, 0, 0};
    if (b.symmetric) {
      if ((theta_ / ninety_degrees) % 2 != 0) {
        b.beta = major_;
        b.gamma = minor_;
        ar.sin_result = fraction_one;
        ar.cos_result = 0;
      } else {
        // Turned by a multiple of a half turn, the ellipse is unchanged.
        b.beta = minor_;
        b.gamma = major_;
        ar.sin_result = 0;
        ar.cos_result = fraction_one;
      }
    } else {
      ar.sine_cosine(theta_);
      const Fraction c = ar.cos_result, s = ar.sin_result;
      b.gamma = ar.fraction_product(major_, s);
      const int32_t delta = ar.fraction_product(minor_, c);
      b.beta = ar.hypot_sum(b.gamma, delta);
      b.alpha = ar.fraction_product(ar.fraction_product(major_, ar.fraction_quotient(b.gamma, b.beta)), c) -
                ar.fraction_product(ar.fraction_product(minor_, ar.fraction_quotient(delta, b.beta)), s);
      b.alpha = (b.alpha + scaled_half) / unity;
      b.gamma = ar.hypot_sum(ar.fraction_product(major_, c), ar.fraction_product(minor_, s));
    }
    b.beta = (b.beta + scaled_half) / unity;
    b.gamma = (b.gamma + scaled_half) / unity;
    if (b.beta == 0) b.beta = 1;
    if (b.gamma == 0) b.gamma = 1;
    if (std::abs(b.alpha) >= b.gamma) b.alpha = b.alpha > 0 ? b.gamma - 1 : 1 - b.gamma;
    b.sine = ar.sin_result;
    b.cosine = ar.cos_result;
    return b;
  }

  // The lower right quarter (or half) of the box, corner by corner; the
  // first knot.
  WordPtr lower_corners(const EllipseBox& b) {
    KnotNodes& k = e_.k;
    const WordPtr p = record(-b.alpha * scaled_half, -b.beta * scaled_half);
    const WordPtr q = record(b.gamma * scaled_half, k.y(p));
    const WordPtr r = record(k.x(q), 0);
    k.set_next(p, q);
    k.set_next(q, r);
    k.set_next(r, no_word);
    e_.set_u(p, 0);
    e_.set_v(q, -scaled_half);
    e_.set_u(q, scaled_half);
    e_.set_v(r, 0);
    e_.set_u(r, 0);
    e_.set_cl(p, b.beta);
    e_.set_cl(q, b.gamma);
    e_.set_cl(r, b.beta);
    e_.set_len(q, b.gamma + b.alpha);
    if (b.symmetric) {
      e_.set_len(r, b.beta);
    } else {
      k.set_y(r, -k.y(p));
      e_.set_len(r, b.beta + b.beta);
      const WordPtr s = record(-k.x(p), k.y(r));
      k.set_next(r, s);
      k.set_next(s, no_word);
      e_.set_v(s, scaled_half);
      e_.set_len(s, b.gamma - b.alpha);
    }
    return p;
  }

  // How far the ellipse reaches in the direction of the corner's new edge
  // (u, v), in edge classes.
  int32_t corner_reach(const EllipseBox& b, Scaled u, Scaled v) {
    Arithmetic& ar = in_.arith;
    const int32_t delta = ar.hypot_sum(u, v);
    Scaled d;
    if (major_ == minor_) {
      d = major_;
    } else {
      Scaled x = u, y = v;
      if (theta_ != 0) {
        x = ar.fraction_product(u, b.cosine) + ar.fraction_product(v, b.sine);
        y = ar.fraction_product(v, b.cosine) - ar.fraction_product(u, b.sine);
      }
      x = ar.fraction_quotient(x, delta);
      y = ar.fraction_quotient(y, delta);
      d = ar.hypot_sum(ar.fraction_product(major_, x), ar.fraction_product(minor_, y));
    }
    const int32_t big = std::abs(u) > std::abs(v) ? std::abs(u) : std::abs(v);
    const int32_t small = std::abs(u) > std::abs(v) ? std::abs(v) : std::abs(u);
    const Scaled fill_in = in_.symbols.internal[int_ink_fill];
    if (fill_in != 0) d -= ar.fraction_product(fill_in, ar.fraction_quotient(small + small, delta));
    d = ar.fraction_product((d + 4) / 8, delta);
    if (d < big / scaled_half) d = big / scaled_half;
    return d;
  }

  // Cuts every corner whose box reaches further than the ellipse, walking
  // the corners (p, q, r) from the first; p and q are left at the last.
  void cut_corners(const EllipseBox& b, WordPtr& p, WordPtr& q) {
    KnotNodes& k = e_.k;
    q = k.next(p);
    WordPtr r = k.next(q);
    for (;;) {
      const Scaled u = e_.u(p) + e_.u(q);
      const Scaled v = e_.v(q) + e_.v(r);
      const int32_t cl = e_.cl(p) + e_.cl(q);
      int32_t cut = cl - corner_reach(b, u, v);
      if (cut > 0) {
        if (cut > e_.len(r)) cut = e_.len(r);
        if (cut >= e_.len(q)) {
          // The edge p -> q gives way to the cut.
          cut = e_.len(q);
          e_.set_cl(p, cl - cut);
          e_.set_u(p, u);
          e_.set_v(q, v);
          k.set_x(q, k.x(q) - cut * e_.v(r));
          k.set_y(q, k.y(q) + cut * e_.u(q));
          e_.set_len(r, e_.len(r) - cut);
        } else {
          const WordPtr t = record(k.x(q) + cut * e_.v(q), k.y(q) - cut * e_.u(p));
          k.set_next(p, t);
          k.set_next(t, q);
          k.set_x(q, k.x(q) - cut * e_.v(r));
          k.set_y(q, k.y(q) + cut * e_.u(q));
          e_.set_v(t, e_.v(q));
          e_.set_u(t, u);
          e_.set_v(q, v);
          e_.set_cl(t, cl - cut);
          e_.set_len(t, e_.len(q) - cut);
          e_.set_len(q, cut);
          e_.set_len(r, e_.len(r) - cut);
        }
      } else {
        p = q;
      }
      if (!next_corner(p, q, r)) return;
    }
  }

  // The next corner after p, dropping edges that have shrunk to nothing;
  // false when there is none.
  bool next_corner(WordPtr& p, WordPtr& q, WordPtr& r) {
    KnotNodes& k = e_.k;
    for (;;) {
      q = k.next(p);
      if (q == no_word) return false;
      if (e_.len(q) == 0) {
        k.set_next(p, k.next(q));
        e_.set_cl(p, e_.cl(q));
        e_.set_u(p, e_.u(q));
        mem_.give_block(q, knot_node_size);
        continue;
      }
      r = k.next(q);
      if (r == no_word) return false;
      if (e_.len(r) == 0) {
        k.set_next(p, r);
        mem_.give_block(q, knot_node_size);
        p = r;
        continue;
      }
      return true;
    }
  }

  // The rest of the polygon: for a symmetric box the upper quarter mirrors
  // the lower one (a vertex on the axis is not repeated); then the other
  // half by point symmetry. Returns the cycle's first knot.
  WordPtr complete(const EllipseBox& b, WordPtr head, WordPtr p, WordPtr q) {
    KnotNodes& k = e_.k;
    if (b.symmetric) {
      const WordPtr after = k.next(p);
      if (after != no_word) mem_.give_block(after, knot_node_size);
      WordPtr chain = no_word;
      for (WordPtr t = head;; t = k.next(t)) {
        if (k.y(t) == 0) break;
        const WordPtr m = record(k.x(t), -k.y(t));
        k.set_next(m, chain);
        chain = m;
        if (t == p) break;
      }
      k.set_next(p, chain);
      while (k.y(p) != -k.y(head)) p = k.next(p);
      q = k.next(p);
    }
    if (q != no_word) {
      if (e_.u(head) == 0) {
        const WordPtr old = head;
        head = k.next(head);
        mem_.give_block(old, knot_node_size);
        k.set_x(q, -k.x(head));
      }
      p = q;
    } else {
      q = p;
    }
    WordPtr last = q;
    for (WordPtr t = k.next(head); t != q; t = k.next(t)) {
      const WordPtr m = record(-k.x(t), -k.y(t));
      k.set_next(last, m);
      last = m;
    }
    k.set_next(last, head);
    return head;
  }
};

}  // namespace

WordPtr Pens::ellipse_polygon(Scaled major, Scaled minor, Angle theta) {
  return EllipseBuilder(in_, major, minor, theta).build();
}

// --- Queries --------------------------------------------------------------------

Point Pens::pen_offset(Scaled x, Scaled y, WordPtr p) {
  // Finds the vertex at which the counter-clockwise outline turns through the direction (x, y).
  // For the unit square and (1, 1), the code is 1 and the answer (1, 0). Below, x and y are turned
  // into the octant's skewed form: (3, 1) and (1, 3) both become (2, 1), with codes 1 and 5.
  int code;
  if (x > 0) {
    code = 1;
  } else if (x == 0) {
    if (y == 0) return {0, 0};
    code = y > 0 ? 1 : 2;
  } else {
    x = -x;
    code = y == 0 ? 4 : 2;
  }
  if (y < 0) {
    code += 2;
    y = -y;
  }
  if (x >= y) {
    x -= y;
  } else {
    code += 4;
    const Scaled t = y - x;
    y = x;
    x = t;
  }
  // In even octants the ring is walked against the edges, which reverses the sign of the
  // comparison.
  const int s = (number_of_octant[code] & 1) != 0 ? -1 : 1;
  // The search covers the second to the last but one node; the outer two merely supply the
  // boundary edges. It moves on while the next edge is less steep than the direction and stops at
  // a parallel one.
  WordPtr w = nodes.next(nodes.ring(p, code));
  WordPtr ww = nodes.next(w);
  for (int32_t n = nodes.offset_count(p, code); n > 1; --n) {
    if (compare_products(x, nodes.y(ww) - nodes.y(w), y, nodes.x(ww) - nodes.x(w)) != s) break;
    w = ww;
    ww = nodes.next(w);
  }
  return from_octant(nodes.x(w), nodes.y(w), code);
}

template <typename F>
bool Pens::for_each_vertex(WordPtr p, F f) {
  bool any = false;
  for (int n = 1; n <= 8; ++n) {
    const int o = octant_by_number[n];
    const bool odd = (n & 1) != 0;
    WordPtr w = nodes.ring(p, o);
    // Even octants are walked backwards from their last node, so that vertices come out
    // counter-clockwise throughout. Repeated offsets, and the vertex shared with the octant
    // before, are skipped by the comparison.
    if (!odd) w = nodes.prev(w);
    for (int32_t j = nodes.offset_count(p, o) + 1; j > 0; --j) {
      const WordPtr ww = odd ? nodes.next(w) : nodes.prev(w);
      if (nodes.x(ww) != nodes.x(w) || nodes.y(ww) != nodes.y(w)) {
        const Point t = from_octant(nodes.x(ww), nodes.y(ww), o);
        f(t.x, t.y, any);
        any = true;
      }
      w = ww;
    }
  }
  return any;
}

WordPtr Pens::pen_outline(WordPtr p) {
  KnotNodes k{mem_};
  WordPtr head = no_word, last = no_word;
  auto append = [&](Scaled x, Scaled y) {
    const WordPtr t = k.new_knot(x, y);
    k.set_in_kind(t, fixed_controls);
    k.set_out_kind(t, fixed_controls);
    k.set_in_x(t, x);
    k.set_in_y(t, y);
    k.set_out_x(t, x);
    k.set_out_y(t, y);
    if (head == no_word)
      head = t;
    else
      k.set_next(last, t);
    last = t;
  };
  if (!for_each_vertex(p, [&](Scaled x, Scaled y, bool) { append(x, y); })) {
    // A pen of one point yields no vertex above; adding y to x undoes the skew of the first
    // octant.
    const WordPtr w = nodes.ring(p, first_octant);
    append(nodes.x(w) + nodes.y(w), nodes.y(w));
  }
  k.set_next(last, head);
  return head;
}

void Pens::show_pen(WordPtr p, StrNumber caption, bool new_line) {
  Printer& pr = in_.printer;
  pr.emit_trace_header(P::NibCaption, caption, new_line);
  pr.end_line();
  const bool any = for_each_vertex(p, [&](Scaled x, Scaled y, bool later) {
    if (later) pr.start_line_with(P::NibVertexJoin);
    pr.emit_pair(x, y);
  });
  if (!any) {
    const WordPtr w = nodes.ring(p, first_octant);
    pr.emit_pair(nodes.x(w) + nodes.y(w), nodes.y(w));
  }
  pr.start_line_with(P::NibEnd);
  pr.end_trace(true);
}

// --- References ----------------------------------------------------------------------

void Pens::add_pen_reference(WordPtr p) { mem_.inc_payload(p); }

void Pens::drop_pen_reference(WordPtr p) {
  // A stored 0 stands for the last reference. For empty_pen this branch does nothing, since
  // free_pen returns at once.
  if (nodes.refs(p) == 0)
    free_pen(p);
  else
    mem_.dec_payload(p);
}

void Pens::free_pen(WordPtr p) {
  if (p == empty_pen) return;
  for (int o = 1; o <= 8; ++o) {
    const WordPtr first = nodes.ring(p, o);
    WordPtr w = first;
    do {
      // The link is read before its node is given back; first serves afterwards just as an address
      // to stop at.
      const WordPtr next = nodes.next(w);
      mem_.give_block(w, offset_node_size);
      w = next;
    } while (w != first);
  }
  mem_.give_block(p, pen_node_size);
}

}  // namespace sv
