// The transform operators applied to pairs and transforms, and the loading
// of a transform from the operand after the operator.
#include <cstdint>

#include "interp/geometry/pens.h"
#include "interp/interpreter.h"
#include "interp/numbers/wrapping.h"
#include "interp/values/operators.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

namespace {


constexpr Scaled full_turn_scaled = 23592960;

// The offsets of the six components in a transform tuple.
constexpr uint16_t part_x = 0, part_y = 2, part_xx = 4, part_xy = 6, part_yx = 8, part_yy = 10;

}  // namespace

void Operators::load_transform(Operation c) {
  Values& vals = in_.values;
  if (c != OpTransformed || vals.current_type != TransformTuple) {
    WordPtr arg = vals.stash_current();
    WordPtr t = vals.make_identity();
    vals.current_type = TransformTuple;
    vals.current_value = t;
    if (!fill_transform(arg, nodes_.value_node(t), c)) {
      Errors& err = in_.errors;
      err.show_bad_expression(arg, P::ImproperMappingArgument);
      err.set_help({P::HelpImproperMapping1, P::HelpImproperMapping2,
                    P::HelpProceedAnyway});
      err.error_then_advance();
    }
    free_value_node(arg);
  }
  WordPtr q = nodes_.value_node(vals.current_node());
  for (uint16_t k = 0; k < transform_tuple_size; k += 2)
    if (nodes_.type(WordPtr(q + k)) != NumericKnown) return;
  t_x = nodes_.value(WordPtr(q + part_x));
  t_y = nodes_.value(WordPtr(q + part_y));
  t_xx = nodes_.value(WordPtr(q + part_xx));
  t_xy = nodes_.value(WordPtr(q + part_xy));
  t_yx = nodes_.value(WordPtr(q + part_yx));
  t_yy = nodes_.value(WordPtr(q + part_yy));
  vals.replace_current(0);
}

void Operators::load_known_transform(Operation c) {
  load_transform(c);
  if (in_.values.current_type != TransformTuple) return;
  Errors& err = in_.errors;
  err.show_bad_expression(no_word, P::MappingNotKnown);
  err.set_help({P::HelpMappingNotKnown1, P::HelpMappingNotKnown2,
                P::HelpProceedAnyway});
  err.error_then_advance();
  in_.values.replace_current(0);
  t_xx = t_yy = unity;
  t_xy = t_yx = t_x = t_y = 0;
}

// Sets the components of the identity tuple q from arg, the operand of c;
// false when arg has the wrong type for c.
bool Operators::fill_transform(WordPtr arg, WordPtr q, Operation c) {
  Values& vals = in_.values;
  ValueType ta = nodes_.type(arg);
  auto part = [q](uint16_t offset) { return WordPtr(q + offset); };
  switch (c) {
    case OpRotated: {
      if (ta != NumericKnown) return false;
      Arithmetic& ar = in_.arith;
      ar.sine_cosine((nodes_.value(arg) % full_turn_scaled) * 16);
      Scaled cosine = fraction_to_scaled(ar.cos_result);
      Scaled sine = fraction_to_scaled(ar.sin_result);
      nodes_.set_value(part(part_xx), cosine);
      nodes_.set_value(part(part_yy), cosine);
      nodes_.set_value(part(part_yx), sine);
      nodes_.set_value(part(part_xy), -sine);
      return true;
    }
    case OpSlanted:
    case OpScaled:
    case OpXScaled:
    case OpYScaled:
      if (!is_numeric(ta)) return false;
      if (c == OpSlanted) vals.copy_component(part(part_xy), arg);
      if (c == OpScaled || c == OpXScaled) vals.copy_component(part(part_xx), arg);
      if (c == OpScaled || c == OpYScaled) vals.copy_component(part(part_yy), arg);
      return true;
    case OpShifted:
    case OpZScaled: {
      if (ta != PairTuple) return false;
      WordPtr r = nodes_.value_node(arg);
      if (c == OpShifted) {
        vals.copy_component(part(part_x), r);
        vals.copy_component(part(part_y), WordPtr(r + 2));
      } else {
        // (a, b) multiplies like the complex number a + bi.
        vals.copy_component(part(part_xx), r);
        vals.copy_component(part(part_yy), r);
        vals.copy_component(part(part_yx), WordPtr(r + 2));
        vals.copy_component(part(part_xy), WordPtr(r + 2));
        negate_component(part(part_xy));
      }
      return true;
    }
    default:  // OpTransformed with an operand that is no transform
      return false;
  }
}

bool Operators::binary_transform(WordPtr& p, Operation c) {
  Values& vals = in_.values;
  ValueType tp = nodes_.type(p);
  if (tp == PathKnown || tp == PenFromPath) {
    transform_path(p, c);
    if (tp == PenFromPath) keep_nib_counter_clockwise();
    return true;
  }
  if (tp == PenKnown) {
    transform_pen(p, c);
    return true;
  }
  if (tp == PictureKnown) {
    transform_picture(p, c);
    return true;
  }
  // Pens are transformed with the geometry.
  if (tp != PairTuple && tp != TransformTuple) return false;
  WordPtr q = nodes_.value_node(p);
  bool q_known = true;
  for (int k = 0; k < tuple_size(tp); k += 2)
    if (nodes_.type(WordPtr(q + k)) != NumericKnown) q_known = false;
  if (!q_known) {
    load_known_transform(c);
    vals.copy_into_current(p);
    transform_unknown_tuple(q, nodes_.value_node(vals.current_node()), tp);
    return true;
  }
  load_transform(c);
  if (vals.current_type == TransformTuple) {
    WordPtr tr = vals.stash_current();
    vals.copy_into_current(p);
    transform_by_unknown(q, nodes_.value_node(vals.current_node()), nodes_.value_node(tr), tp);
    free_value_node(tr);
  } else {
    vals.copy_into_current(p);
    transform_known_tuple(q, nodes_.value_node(vals.current_node()), tp);
  }
  return true;
}

// Paths and pending pens: every point of the knot list moves, and so does
// each control point on a side that does not end the path. The path itself
// becomes the result.
void Operators::transform_path(WordPtr& p, Operation c) {
  Values& vals = in_.values;
  load_known_transform(c);
  vals.unstash_current(p);
  p = no_word;
  move_knots(vals.current_node());
}

// Every knot of the list h moved by the transform parameters.
void Operators::move_knots(WordPtr h) {
  WordPtr k = h;
  do {
    if (knots.in_kind(k) != end_of_path) transform_point(k, 3);
    transform_point(k, 1);
    if (knots.out_kind(k) != end_of_path) transform_point(k, 5);
    k = knots.next(k);
  } while (k != h);
}

// Pictures move by whole pixels, flip, swap their axes or stretch by whole
// numbers; the edge structures do that and report any other mapping.
void Operators::transform_picture(WordPtr& p, Operation c) {
  Values& vals = in_.values;
  load_known_transform(c);
  vals.unstash_current(p);
  p = no_word;
  in_.edges.current_picture = vals.current_node();
  in_.edges.transform_picture(t_xx, t_xy, t_yx, t_yy, t_x, t_y);
}

// A pen: the point pen at the origin stays as it is unless the mapping
// moves it; any other pen becomes its outline, mapped, as a pending pen.
void Operators::transform_pen(WordPtr& p, Operation c) {
  Values& vals = in_.values;
  load_known_transform(c);
  vals.unstash_current(p);
  p = no_word;
  const WordPtr pen = WordPtr(vals.current_value);
  if (PenNodes{mem_}.extent(pen) == 0 && t_x == 0 && t_y == 0) return;
  vals.current_value = in_.pens.pen_outline(pen);
  vals.current_type = PenFromPath;
  in_.pens.drop_pen_reference(pen);
  move_knots(vals.current_node());
  keep_nib_counter_clockwise();
}

// A mapping that reflects turns a nib's vertices clockwise; they are taken
// the other way round, so that the reflected nib is a nib again. The round
// nib's single knot is no polygon and needs nothing.
void Operators::keep_nib_counter_clockwise() {
  Values& vals = in_.values;
  const WordPtr h = vals.current_node();
  if (knots.in_kind(h) == free_side || knots.in_kind(h) == end_of_path) return;
  if (compare_products(t_xx, t_yy, t_xy, t_yx) >= 0) return;
  vals.current_value = knots.reversed_copy(h);
  knots.free_knot_list(h);
}

// The point in words x_word and x_word + 1 of knot k, transformed.
void Operators::transform_point(WordPtr k, uint16_t x_word) {
  Arithmetic& ar = in_.arith;
  const WordPtr xw = WordPtr(k + x_word);
  const WordPtr yw = WordPtr(xw + 1);
  const Scaled x = mem_.whole(xw);
  const Scaled y = mem_.whole(yw);
  mem_.set_whole(
      xw, wrap_add(wrap_add(ar.scaled_product(x, t_xx), ar.scaled_product(y, t_xy)), t_x));
  mem_.set_whole(
      yw, wrap_add(wrap_add(ar.scaled_product(x, t_yx), ar.scaled_product(y, t_yy)), t_y));
}

// r := q transformed, everything known. The first product of each formula
// is skipped when its factor is 1.0 and the second when its factor is 0.
void Operators::combine_known(WordPtr r, Scaled own, Scaled t, Scaled other, Scaled u,
                              Scaled delta) {
  Arithmetic& ar = in_.arith;
  Scaled v = t == unity ? own : ar.scaled_product(own, t);
  if (u != 0) v = wrap_add(v, ar.scaled_product(other, u));
  nodes_.set_value(r, wrap_add(v, delta));
}

void Operators::transform_known_tuple(WordPtr q, WordPtr r, ValueType t) {
  auto val = [this, q](uint16_t offset) { return nodes_.value(WordPtr(q + offset)); };
  auto part = [r](uint16_t offset) { return WordPtr(r + offset); };
  if (t == TransformTuple) {
    combine_known(part(part_yy), val(part_yy), t_yy, val(part_xy), t_yx, 0);
    combine_known(part(part_yx), val(part_yx), t_yy, val(part_xx), t_yx, 0);
    combine_known(part(part_xy), val(part_xy), t_xx, val(part_yy), t_xy, 0);
    combine_known(part(part_xx), val(part_xx), t_xx, val(part_yx), t_xy, 0);
  }
  combine_known(part(part_y), val(part_y), t_yy, val(part_x), t_yx, t_y);
  combine_known(part(part_x), val(part_x), t_xx, val(part_y), t_xy, t_x);
}

// A known q transformed by a transform tr with unknown parts: each result
// component is the list a*tr1 + b*tr2 (+ the translation), with scaled
// coefficients; it is known again when no variable term is left.
void Operators::combine_unknown(WordPtr r, WordPtr t1, Scaled a, WordPtr t2, Scaled b,
                                WordPtr shift) {
  Equations& eq = in_.equations;
  Arithmetic& ar = in_.arith;
  Scaled constant = 0;
  WordPtr list = eq.constant_term(0);
  auto add = [&](WordPtr t, Scaled f) {
    if (f == 0) return;
    if (nodes_.type(t) == NumericKnown)
      constant = ar.add_saturating(constant, ar.scaled_product(nodes_.value(t), f));
    else
      list = eq.dep_add_scaled_multiple(list, f, nodes_.dep_list(t), NumericScaledDependent,
                                        nodes_.type(t));
  };
  add(t1, a);
  add(t2, b);
  if (shift != no_word) add(shift, unity);
  WordPtr k = eq.constant_of(list);
  nodes_.set_coef(k, ar.add_saturating(nodes_.coef(k), constant));
  if (k == list) {
    nodes_.set_type(r, NumericKnown);
    nodes_.set_value(r, nodes_.coef(k));
    mem_.give_block(k, term_node_size);
  } else {
    nodes_.set_type(r, NumericScaledDependent);
    eq.last_term = k;
    eq.attach_dependency(r, list);
  }
}

void Operators::transform_by_unknown(WordPtr q, WordPtr r, WordPtr tr, ValueType t) {
  auto val = [this, q](uint16_t offset) { return nodes_.value(WordPtr(q + offset)); };
  auto part = [r](uint16_t offset) { return WordPtr(r + offset); };
  auto tp = [tr](uint16_t offset) { return WordPtr(tr + offset); };
  if (t == TransformTuple) {
    combine_unknown(part(part_yy), tp(part_yx), val(part_xy), tp(part_yy), val(part_yy), no_word);
    combine_unknown(part(part_yx), tp(part_yx), val(part_xx), tp(part_yy), val(part_yx), no_word);
    combine_unknown(part(part_xy), tp(part_xx), val(part_xy), tp(part_xy), val(part_yy), no_word);
    combine_unknown(part(part_xx), tp(part_xx), val(part_xx), tp(part_xy), val(part_yx), no_word);
  }
  combine_unknown(part(part_y), tp(part_yx), val(part_x), tp(part_yy), val(part_y), tp(part_y));
  combine_unknown(part(part_x), tp(part_xx), val(part_x), tp(part_xy), val(part_y), tp(part_x));
  if (in_.equations.rescale_pending) in_.equations.rescale_independents();
}

// Component r (a copy of q's component, known or dependent) becomes
// t*r + u*other + delta, with the transform known.
void Operators::scale_and_add(WordPtr r, Scaled t, WordPtr other, Scaled u, Scaled delta) {
  Equations& eq = in_.equations;
  Arithmetic& ar = in_.arith;
  if (t != unity) eq.scale_current(r, t, true);
  if (u != 0) {
    if (nodes_.type(other) == NumericKnown) {
      delta = wrap_add(delta, ar.scaled_product(nodes_.value(other), u));
    } else {
      if (nodes_.type(r) == NumericKnown) {
        WordPtr list = eq.constant_term(nodes_.value(r));
        nodes_.set_type(r, NumericScaledDependent);
        eq.attach_dependency(r, list);
      } else if (nodes_.type(r) == NumericDependent) {
        nodes_.set_dep_list(r, eq.dep_multiply(nodes_.dep_list(r), unity, NumericDependent,
                                               NumericScaledDependent, true));
        nodes_.set_type(r, NumericScaledDependent);
      }
      nodes_.set_dep_list(r,
                          eq.dep_add_scaled_multiple(nodes_.dep_list(r), u, nodes_.dep_list(other),
                                                     NumericScaledDependent, nodes_.type(other)));
    }
  }
  if (nodes_.type(r) == NumericKnown) {
    nodes_.set_value(r, wrap_add(nodes_.value(r), delta));
    return;
  }
  WordPtr list = nodes_.dep_list(r);
  WordPtr k = eq.constant_of(list);
  delta = wrap_add(nodes_.coef(k), delta);
  if (k != list) {
    nodes_.set_coef(k, delta);
  } else {
    in_.values.release_value(r);
    nodes_.set_type(r, NumericKnown);
    nodes_.set_value(r, delta);
  }
}

void Operators::transform_unknown_tuple(WordPtr q, WordPtr r, ValueType t) {
  auto part = [r](uint16_t offset) { return WordPtr(r + offset); };
  auto from = [q](uint16_t offset) { return WordPtr(q + offset); };
  if (t == TransformTuple) {
    scale_and_add(part(part_yy), t_yy, from(part_xy), t_yx, 0);
    scale_and_add(part(part_yx), t_yy, from(part_xx), t_yx, 0);
    scale_and_add(part(part_xy), t_xx, from(part_yy), t_xy, 0);
    scale_and_add(part(part_xx), t_xx, from(part_yx), t_xy, 0);
  }
  scale_and_add(part(part_y), t_yy, from(part_x), t_yx, t_y);
  scale_and_add(part(part_x), t_xx, from(part_y), t_xy, t_x);
  if (in_.equations.rescale_pending) in_.equations.rescale_independents();
}

}  // namespace sv
