// Choosing the control points of a freshly built path: coincident knots,
// the breakpoints, the measuring of each stretch, the forward elimination
// of its linear system (open, curled, directed or cyclic), the back
// substitution and the placing of each segment's two control points.
#include "interp/geometry/control_points.h"

#include "interp/check.h"
#include "interp/interpreter.h"
#include "interp/numbers/wrapping.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

namespace {

constexpr Fraction fraction_three = 805306368;
constexpr Scaled scaled_two = 131072;
constexpr Scaled scaled_three = 196608;
// The constants of the speed: sqrt 2, 1.5 (sqrt 5 - 1) and 1.5 (3 - sqrt 5),
// each times 2^28.
constexpr Fraction sqrt_two = 379625062;
constexpr Fraction leaving_weight = 497706707;
constexpr Fraction arriving_weight = 307599661;
// One plus 2^-12: keeps a bounded control point safely inside its triangle.
constexpr Fraction bound_margin = 268500992;

// A difference of two angles, brought once into [-180, 180] degrees.
Angle reduced_angle(Angle a) {
  if (a > half_turn_degrees) return wrap_sub(a, full_turn_degrees);
  if (a < -half_turn_degrees) return wrap_add(a, full_turn_degrees);
  return a;
}

// A third of a chord, the rounding of (c + 1) / 3 or (c - 1) / 3 by its
// sign: the distance of a control point of a straight segment of tension 1.
int32_t third_of_chord(int32_t c) {
  return c >= 0 ? wrap_add(c, 1) / 3 : wrap_sub(c, 1) / 3;
}

}  // namespace

ControlPoints::ControlPoints(Interpreter& in) : in_(in), kn_{in.memory} {}

void ControlPoints::choose_controls(WordPtr path) {
  Arithmetic& ar = in_.arith;
  ar.report_pending_overflow();
  trace_choices(path, P::ChoicesBeforeCaption);
  fix_coincident_knots(path);
  const WordPtr h = first_breakpoint(path);
  WordPtr p = h;
  do {
    WordPtr q = kn_.next(p);
    if (kn_.out_kind(p) >= given_direction) {
      while (kn_.in_kind(q) == free_side && kn_.out_kind(q) == free_side) q = kn_.next(q);
      const int n = measure_stretch(p, q);
      settle_open_ends(p, q);
      solve_stretch(p, q, n);
    }
    p = q;
  } while (p != h);
  trace_choices(path, P::ChoicesAfterCaption);
#if SV_CHECKS_ON
  WordPtr k = path;
  do {
    SV_ASSERT(kn_.in_kind(k) <= fixed_controls && kn_.out_kind(k) <= fixed_controls);
    k = kn_.next(k);
  } while (k != path);
#endif
  if (ar.overflow_flag) {
    Errors& err = in_.errors;
    err.error_head(P::PathTooWild);
    err.set_help({P::HelpPathTooWild1, P::HelpPathTooWild2});
    err.error_then_advance();
    ar.overflow_flag = false;
  }
}

void ControlPoints::trace_choices(WordPtr path, StrNumber caption) {
  if (in_.symbols.internal[int_trace_choices] > 0) in_.display.trace_path(path, caption, true);
}

// Two consecutive knots at the same point are joined by a segment of zero
// length whose control points are that point; a free side beside it
// becomes a curl of 1.
void ControlPoints::fix_coincident_knots(WordPtr path) {
  WordPtr p = path;
  do {
    const WordPtr q = kn_.next(p);
    if (kn_.x(p) == kn_.x(q) && kn_.y(p) == kn_.y(q) && kn_.out_kind(p) > fixed_controls) {
      kn_.set_out_kind(p, fixed_controls);
      kn_.curl_free_in(p);
      kn_.set_in_kind(q, fixed_controls);
      kn_.curl_free_out(q);
      kn_.set_out_x(p, kn_.x(p));
      kn_.set_out_y(p, kn_.y(p));
      kn_.set_in_x(q, kn_.x(p));
      kn_.set_in_y(q, kn_.y(p));
    }
    p = q;
  } while (p != path);
}

// The first knot from path on that has a side other than free; a cycle
// without one gets an artificial breakpoint at path itself.
WordPtr ControlPoints::first_breakpoint(WordPtr path) {
  WordPtr h = path;
  while (kn_.in_kind(h) == free_side && kn_.out_kind(h) == free_side) {
    h = kn_.next(h);
    if (h == path) {
      kn_.set_in_kind(h, cycle_breakpoint);
      break;
    }
  }
  return h;
}

// The chords of the stretch from p to q, their lengths and the turning
// angles between them; returns the number of segments. A whole cycle from
// the artificial breakpoint back to itself is measured one chord further,
// so that the turn at the breakpoint is known too.
int ControlPoints::measure_stretch(WordPtr p, WordPtr q) {
  Arithmetic& ar = in_.arith;
  int k = 0;
  int n = max_stretch;
  WordPtr s = p;
  do {
    const WordPtr t = kn_.next(s);
    chord_x_[k] = wrap_sub(kn_.x(t), kn_.x(s));
    chord_y_[k] = wrap_sub(kn_.y(t), kn_.y(s));
    chord_len_[k] = ar.hypot_sum(chord_x_[k], chord_y_[k]);
    if (k > 0) {
      const Fraction sine = ar.fraction_quotient(chord_y_[k - 1], chord_len_[k - 1]);
      const Fraction cosine = ar.fraction_quotient(chord_x_[k - 1], chord_len_[k - 1]);
      turn_[k] = ar.vector_angle(
          wrap_add(ar.fraction_product(chord_x_[k], cosine),
                   ar.fraction_product(chord_y_[k], sine)),
          wrap_sub(ar.fraction_product(chord_y_[k], cosine),
                   ar.fraction_product(chord_x_[k], sine)));
    }
    ++k;
    s = t;
    if (k == max_stretch) in_.errors.capacity_error(P::PathSizeName, max_stretch);
    if (s == q) n = k;
  } while (k < n || kn_.in_kind(s) == cycle_breakpoint);
  if (k == n)
    turn_[n] = 0;
  else
    turn_[k] = turn_[1];
  return n;
}

// A free side at either end of the stretch next to a fixed control point
// takes the direction towards (or from) that control point, or a curl of 1
// when the control point is on the knot.
void ControlPoints::settle_open_ends(WordPtr p, WordPtr q) {
  if (kn_.in_kind(q) == free_side)
    aim_side(q, in_side, wrap_sub(kn_.out_x(q), kn_.x(q)), wrap_sub(kn_.out_y(q), kn_.y(q)));
  if (kn_.out_kind(p) == free_side && kn_.in_kind(p) == fixed_controls)
    aim_side(p, out_side, wrap_sub(kn_.x(p), kn_.in_x(p)), wrap_sub(kn_.y(p), kn_.in_y(p)));
}

// Side `side` of knot k takes the direction of (dx, dy), or a curl of 1
// when the vector is zero.
void ControlPoints::aim_side(WordPtr k, Side side, int32_t dx, int32_t dy) {
  const bool zero = dx == 0 && dy == 0;
  const uint8_t kind = zero ? given_curl : given_direction;
  const int32_t value = zero ? unity : in_.arith.vector_angle(dx, dy);
  if (side == in_side) {
    kn_.set_in_kind(k, kind);
    kn_.set_in_x(k, value);
  } else {
    kn_.set_out_kind(k, kind);
    kn_.set_out_x(k, value);
  }
}

// The n segments from breakpoint p to breakpoint q: the first equation by
// p's outgoing side, one equation per interior knot eliminated forward,
// the last by q's incoming side (or the closing of the cycle), then the
// angles back to front and the control points front to back.
void ControlPoints::solve_stretch(WordPtr p, WordPtr q, int n) {
  if (!start_stretch(p, q)) return;
  WordPtr r = p;
  WordPtr s = kn_.next(p);
  for (int k = 1;; ++k) {
    SV_ASSERT(k <= n);
    const WordPtr t = kn_.next(s);
    switch (kn_.in_kind(s)) {
      case free_side:
      case cycle_breakpoint:
        interior_knot(r, s, t, k);
        if (kn_.in_kind(s) == cycle_breakpoint) {
          close_cycle(n);
          back_substitute(p, n);
          return;
        }
        break;
      case given_curl: {
        Arithmetic& ar = in_.arith;
        const Scaled gamma = kn_.in_x(s);
        const Scaled lt = wrap_abs(kn_.in_y(s));
        const Scaled rt = wrap_abs(kn_.out_y(r));
        // The tensions in the opposite order from the start of a stretch.
        const Fraction f = lt == unity && rt == unity
                               ? ar.fraction_quotient(wrap_add(wrap_add(gamma, gamma), unity),
                                                      wrap_add(gamma, scaled_two))
                               : curl_factor(gamma, lt, rt);
        leave_angle_[n] = wrap_neg(ar.fraction_quotient(
            ar.fraction_product(coef_v_[n - 1], f),
            wrap_sub(fraction_one, ar.fraction_product(f, coef_u_[n - 1]))));
        back_substitute(p, n);
        return;
      }
      case given_direction:
        leave_angle_[n] = reduced_angle(
            wrap_sub(kn_.in_x(s), in_.arith.vector_angle(chord_x_[n - 1], chord_y_[n - 1])));
        back_substitute(p, n);
        return;
      default:
        // No other kind enters a knot of a stretch; should one, the sides
        // stay unplaced rather than the arrays overrun.
        if (k >= n) return;
        break;
    }
    r = s;
    s = t;
  }
}

// The first equation, by p's outgoing side. A single segment with a
// direction at both ends, or a curl at both ends, is placed at once; then
// the answer is false.
bool ControlPoints::start_stretch(WordPtr p, WordPtr q) {
  Arithmetic& ar = in_.arith;
  const WordPtr t = kn_.next(p);
  switch (kn_.out_kind(p)) {
    case given_direction:
      if (kn_.in_kind(t) == given_direction) {
        const Angle a = ar.vector_angle(chord_x_[0], chord_y_[0]);
        ar.sine_cosine(wrap_sub(kn_.out_x(p), a));
        cos_out_ = ar.cos_result;
        sin_out_ = ar.sin_result;
        ar.sine_cosine(wrap_sub(kn_.in_x(q), a));
        cos_in_ = ar.cos_result;
        sin_in_ = wrap_neg(ar.sin_result);
        place_controls(p, q, 0);
        return false;
      }
      coef_v_[0] = reduced_angle(wrap_sub(kn_.out_x(p), ar.vector_angle(chord_x_[0], chord_y_[0])));
      coef_u_[0] = 0;
      coef_w_[0] = 0;
      return true;
    case given_curl:
      if (kn_.in_kind(t) == given_curl) {
        straight_segment(p, q);
        return false;
      } else {
        const Scaled gamma = kn_.out_x(p);
        const Scaled lt = wrap_abs(kn_.in_y(t));
        const Scaled rt = wrap_abs(kn_.out_y(p));
        coef_u_[0] = lt == unity && rt == unity
                         ? ar.fraction_quotient(wrap_add(wrap_add(gamma, gamma), unity),
                                                wrap_add(gamma, scaled_two))
                         : curl_factor(gamma, rt, lt);
        coef_v_[0] = wrap_neg(ar.fraction_product(turn_[1], coef_u_[0]));
        coef_w_[0] = 0;
      }
      return true;
    default:  // free: the start of a cycle
      coef_u_[0] = 0;
      coef_v_[0] = 0;
      coef_w_[0] = fraction_one;
      return true;
  }
}

// A segment with a curl at both ends is straight: its control points lie on
// the chord, a third of the way in for tension 1.
void ControlPoints::straight_segment(WordPtr p, WordPtr q) {
  Arithmetic& ar = in_.arith;
  kn_.set_out_kind(p, fixed_controls);
  kn_.set_in_kind(q, fixed_controls);
  const Scaled lt = wrap_abs(kn_.in_y(q));
  const Scaled rt = wrap_abs(kn_.out_y(p));
  if (rt == unity) {
    kn_.set_out_x(p, wrap_add(kn_.x(p), third_of_chord(chord_x_[0])));
    kn_.set_out_y(p, wrap_add(kn_.y(p), third_of_chord(chord_y_[0])));
  } else {
    const Fraction f = ar.fraction_quotient(unity, wrap_mul(3, rt));
    kn_.set_out_x(p, wrap_add(kn_.x(p), ar.fraction_product(chord_x_[0], f)));
    kn_.set_out_y(p, wrap_add(kn_.y(p), ar.fraction_product(chord_y_[0], f)));
  }
  if (lt == unity) {
    kn_.set_in_x(q, wrap_sub(kn_.x(q), third_of_chord(chord_x_[0])));
    kn_.set_in_y(q, wrap_sub(kn_.y(q), third_of_chord(chord_y_[0])));
  } else {
    const Fraction f = ar.fraction_quotient(unity, wrap_mul(3, lt));
    kn_.set_in_x(q, wrap_sub(kn_.x(q), ar.fraction_product(chord_x_[0], f)));
    kn_.set_in_y(q, wrap_sub(kn_.y(q), ar.fraction_product(chord_y_[0], f)));
  }
}

// Interior knot s (the k-th), between r and t: the curvature arriving from
// chord k - 1 must match the curvature leaving along chord k. The equation
// is eliminated against the previous one, leaving
// leave_angle[k] = v[k] - u[k] leave_angle[k+1] (+ w[k] leave_angle[0] in a
// cycle).
void ControlPoints::interior_knot(WordPtr r, WordPtr s, WordPtr t, int k) {
  Arithmetic& ar = in_.arith;
  Fraction a;
  int32_t dd;
  const Scaled rt = wrap_abs(kn_.out_y(r));
  if (rt == unity) {
    a = fraction_half;
    dd = wrap_add(chord_len_[k], chord_len_[k]);
  } else {
    a = ar.fraction_quotient(unity, wrap_sub(wrap_mul(3, rt), unity));
    dd = ar.fraction_product(chord_len_[k],
                             wrap_sub(fraction_three, ar.fraction_quotient(unity, rt)));
  }
  Fraction b;
  int32_t ee;
  const Scaled lt = wrap_abs(kn_.in_y(t));
  if (lt == unity) {
    b = fraction_half;
    ee = wrap_add(chord_len_[k - 1], chord_len_[k - 1]);
  } else {
    b = ar.fraction_quotient(unity, wrap_sub(wrap_mul(3, lt), unity));
    ee = ar.fraction_product(chord_len_[k - 1],
                             wrap_sub(fraction_three, ar.fraction_quotient(unity, lt)));
  }
  const Fraction m = wrap_sub(fraction_one, ar.fraction_product(coef_u_[k - 1], a));
  dd = ar.fraction_product(dd, m);
  // Unequal tensions on the two sides of s weigh the two curvatures.
  const Scaled in_t = wrap_abs(kn_.in_y(s));
  const Scaled out_t = wrap_abs(kn_.out_y(s));
  if (in_t < out_t) {
    const Fraction g = ar.fraction_quotient(in_t, out_t);
    dd = ar.fraction_product(dd, ar.fraction_product(g, g));
  } else if (out_t < in_t) {
    const Fraction g = ar.fraction_quotient(out_t, in_t);
    ee = ar.fraction_product(ee, ar.fraction_product(g, g));
  }
  const Fraction f = ar.fraction_quotient(ee, wrap_add(ee, dd));
  coef_u_[k] = ar.fraction_product(f, b);
  Angle acc = wrap_neg(ar.fraction_product(turn_[k + 1], coef_u_[k]));
  if (kn_.out_kind(r) == given_curl) {
    coef_w_[k] = 0;
    coef_v_[k] = wrap_sub(acc, ar.fraction_product(turn_[1], wrap_sub(fraction_one, f)));
  } else {
    Fraction g = ar.fraction_quotient(wrap_sub(fraction_one, f), m);
    acc = wrap_sub(acc, ar.fraction_product(turn_[k], g));
    g = ar.fraction_product(g, a);
    coef_v_[k] = wrap_sub(acc, ar.fraction_product(coef_v_[k - 1], g));
    coef_w_[k] = coef_w_[k - 1] == 0 ? 0 : wrap_neg(ar.fraction_product(coef_w_[k - 1], g));
  }
}

// The cycle has come back to its artificial breakpoint (knot n is knot 0):
// the angle there follows from running the recurrences once around, and it
// enters every earlier equation through its w term.
void ControlPoints::close_cycle(int n) {
  Arithmetic& ar = in_.arith;
  int32_t a = 0;
  int32_t b = fraction_one;
  int k = n;
  do {
    --k;
    if (k == 0) k = n;
    a = wrap_sub(coef_v_[k], ar.fraction_product(a, coef_u_[k]));
    b = wrap_sub(coef_w_[k], ar.fraction_product(b, coef_u_[k]));
  } while (k != n);
  a = ar.fraction_quotient(a, wrap_sub(fraction_one, b));
  leave_angle_[n] = a;
  coef_v_[0] = a;
  for (k = 1; k < n; ++k) coef_v_[k] = wrap_add(coef_v_[k], ar.fraction_product(a, coef_w_[k]));
}

// The leaving angles from the last to the first, then each segment's two
// angles (leaving s, arriving at t) become its control points.
void ControlPoints::back_substitute(WordPtr p, int n) {
  Arithmetic& ar = in_.arith;
  for (int k = n - 1; k >= 0; --k)
    leave_angle_[k] =
        wrap_sub(coef_v_[k], ar.fraction_product(leave_angle_[k + 1], coef_u_[k]));
  WordPtr s = p;
  for (int k = 0; k < n; ++k) {
    const WordPtr t = kn_.next(s);
    ar.sine_cosine(leave_angle_[k]);
    sin_out_ = ar.sin_result;
    cos_out_ = ar.cos_result;
    ar.sine_cosine(wrap_sub(wrap_neg(turn_[k + 1]), leave_angle_[k + 1]));
    sin_in_ = ar.sin_result;
    cos_in_ = ar.cos_result;
    place_controls(s, t, k);
    s = t;
  }
}

// The control points of the segment from p to q along chord k, from the
// sines and cosines of its two angles and its two tensions. A tension
// given as a lower bound keeps its control point inside the triangle that
// the chord and the two tangents form, when the tangents meet on the
// curve's side.
void ControlPoints::place_controls(WordPtr p, WordPtr q, int k) {
  Arithmetic& ar = in_.arith;
  const int32_t out_t = kn_.out_y(p);
  const int32_t in_t = kn_.in_y(q);
  Fraction rr = speed_factor(sin_out_, cos_out_, sin_in_, cos_in_, wrap_abs(out_t));
  Fraction ss = speed_factor(sin_in_, cos_in_, sin_out_, cos_out_, wrap_abs(in_t));
  if ((out_t < 0 || in_t < 0) &&
      ((sin_out_ >= 0 && sin_in_ >= 0) || (sin_out_ <= 0 && sin_in_ <= 0))) {
    const Fraction abs_sin_out = wrap_abs(sin_out_);
    const Fraction abs_sin_in = wrap_abs(sin_in_);
    Fraction sine = wrap_add(ar.fraction_product(abs_sin_out, cos_in_),
                             ar.fraction_product(abs_sin_in, cos_out_));
    if (sine > 0) {
      sine = ar.fraction_product(sine, bound_margin);
      if (out_t < 0 && compare_products(abs_sin_in, fraction_one, rr, sine) < 0)
        rr = ar.fraction_quotient(abs_sin_in, sine);
      if (in_t < 0 && compare_products(abs_sin_out, fraction_one, ss, sine) < 0)
        ss = ar.fraction_quotient(abs_sin_out, sine);
    }
  }
  const int32_t cx = chord_x_[k];
  const int32_t cy = chord_y_[k];
  kn_.set_out_x(p, wrap_add(kn_.x(p), ar.fraction_product(
                                          wrap_sub(ar.fraction_product(cx, cos_out_),
                                                   ar.fraction_product(cy, sin_out_)),
                                          rr)));
  kn_.set_out_y(p, wrap_add(kn_.y(p), ar.fraction_product(
                                          wrap_add(ar.fraction_product(cy, cos_out_),
                                                   ar.fraction_product(cx, sin_out_)),
                                          rr)));
  kn_.set_in_x(q, wrap_sub(kn_.x(q), ar.fraction_product(
                                         wrap_add(ar.fraction_product(cx, cos_in_),
                                                  ar.fraction_product(cy, sin_in_)),
                                         ss)));
  kn_.set_in_y(q, wrap_sub(kn_.y(q), ar.fraction_product(
                                         wrap_sub(ar.fraction_product(cy, cos_in_),
                                                  ar.fraction_product(cx, sin_in_)),
                                         ss)));
  kn_.set_out_kind(p, fixed_controls);
  kn_.set_in_kind(q, fixed_controls);
}

Fraction ControlPoints::speed_factor(Fraction st, Fraction ct, Fraction sf, Fraction cf,
                                     Scaled t) {
  Arithmetic& ar = in_.arith;
  int32_t a = ar.fraction_product(wrap_sub(st, sf / 16), wrap_sub(sf, st / 16));
  a = ar.fraction_product(a, wrap_sub(ct, cf));
  int32_t num = wrap_add(fraction_two, ar.fraction_product(a, sqrt_two));
  const int32_t den = wrap_add(wrap_add(fraction_three, ar.fraction_product(ct, leaving_weight)),
                               ar.fraction_product(cf, arriving_weight));
  if (t != unity) num = ar.scaled_quotient(num, t);
  if (num / 4 >= den) return fraction_four;
  return ar.fraction_quotient(num, den);
}

Fraction ControlPoints::curl_factor(Scaled gamma, Scaled ta, Scaled tb) {
  Arithmetic& ar = in_.arith;
  const Fraction alpha = ar.fraction_quotient(unity, ta);
  const Fraction beta = ar.fraction_quotient(unity, tb);
  int32_t num;
  int32_t den;
  if (alpha <= beta) {
    Fraction f = ar.fraction_quotient(alpha, beta);
    f = ar.fraction_product(f, f);
    gamma = ar.fraction_product(gamma, f);
    const int32_t b = beta / 4096;
    den = wrap_sub(wrap_add(ar.fraction_product(gamma, alpha), scaled_three), b);
    num = wrap_add(ar.fraction_product(gamma, wrap_sub(fraction_three, alpha)), b);
  } else {
    Fraction f = ar.fraction_quotient(beta, alpha);
    f = ar.fraction_product(f, f);
    const int32_t b = ar.fraction_product(beta, f) / 4096;
    den = wrap_sub(wrap_add(ar.fraction_product(gamma, alpha), f / 1365), b);
    num = wrap_add(ar.fraction_product(gamma, wrap_sub(fraction_three, alpha)), b);
  }
  if (num >= wrap_mul(4, den)) return fraction_four;
  return ar.fraction_quotient(num, den);
}

}  // namespace sv
