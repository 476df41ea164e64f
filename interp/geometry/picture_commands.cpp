// The augment and sift statements: reading them, their errors, and the
// hand-over of their curves to the fill spec, the digitizer and the envelope
// filler.
#include "interp/geometry/picture_commands.h"

#include <cstdint>

#include "interp/geometry/edges.h"
#include "interp/geometry/knots.h"
#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {
namespace {

namespace P = PoolString;

// What follows augment v: a curve stroked on both sides, an outline, or an
// image.
enum AugmentKind : int32_t { augment_stroke = 0, augment_outline = 1, augment_merge = 2 };

}  // namespace

// The statement's keyword is current. The variable after it comes back as
// its token list; anything else is reported, and the statement is given up
// (no_word).
WordPtr PictureCommands::scan_picture_target(CommandCode keyword) {
  Values& vals = in_.values;
  in_.input.read_expanded_token();
  in_.expressions.target_flag = keyword;
  in_.expressions.parse_primary();
  if (vals.current_type == TokenListValue) return vals.take_current_node();
  in_.display.reject_unsuitable_variable();
  return no_word;
}

void PictureCommands::add_to_command() {
  InputStack& input = in_.input;
  const WordPtr target = scan_picture_target(AugmentKindWord);
  if (target == no_word) return;
  const int32_t kind = input.tok_mod;
  input.read_expanded_token();
  in_.expressions.parse_expression();
  if (kind == augment_merge)
    add_picture(target);
  else
    add_path(target, kind == augment_stroke);
}

// augment v merge e: e's pixels are added to v's.
void PictureCommands::add_picture(WordPtr target) {
  Values& vals = in_.values;
  Edges& edges = in_.edges;
  const WordPtr h = in_.declarations.find_picture_variable(target);
  if (h == no_word) {
    vals.replace_current(0);
    return;
  }
  if (vals.current_type != PictureKnown) {
    Errors& err = in_.errors;
    err.show_bad_expression(no_word, P::ImproperAugment);
    err.set_help({P::HelpAugmentMerge, P::HelpStatementIgnored});
    err.error_advance_discard(0);
    return;
  }
  edges.current_picture = h;
  edges.merge_picture(vals.current_node());
  vals.replace_current(0);
}

// augment v outline p, or augment v stroke p, with the options that follow.
void PictureCommands::add_path(WordPtr target, bool double_path) {
  Values& vals = in_.values;
  InputStack& input = in_.input;
  Errors& err = in_.errors;
  if (vals.current_type == PairTuple) in_.operators.pair_as_path();
  if (vals.current_type != PathKnown) {
    err.show_bad_expression(no_word, P::ImproperAugment);
    err.set_help({P::HelpAugmentCurve, P::HelpStatementIgnored});
    err.error_advance_discard(0);
    vals.free_token_list(target);
    return;
  }
  WordPtr path = vals.current_node();
  vals.current_type = VoidResult;
  vals.current_value = 0;
  int32_t weight = 1;
  WordPtr pen = empty_pen;
  while (input.tok_cmd == PictureOptionWord) {
    const ValueType option = ValueType(input.tok_mod);
    if (!in_.declarations.read_with_option(option)) continue;
    if (option == PenKnown) {
      in_.values.drop_pen_reference(pen);
      pen = WordPtr(vals.current_value);
    } else {
      weight = vals.current_value;
    }
    vals.current_type = VoidResult;
    vals.current_value = 0;
  }
  const WordPtr h = in_.declarations.find_picture_variable(target);
  KnotNodes knots{in_.memory};
  if (h == no_word) {
    knots.free_knot_list(path);
  } else if (!knots.is_cycle(path) && !double_path) {
    err.error_head(P::NotACycle);
    err.set_help({P::HelpNotACycle, P::HelpStatementIgnored});
    err.error_then_advance();
    knots.free_knot_list(path);
  } else {
    in_.edges.current_picture = h;
    fill_path(path, Fill{h, pen, weight, double_path, false});
  }
  in_.values.drop_pen_reference(pen);
}

// The path, closed by doubling when it is stroked and open, becomes a fill
// spec that is filled without a nib or swept with one; a stroke fills the
// reversed path as well, the two sides of the outline being the pen's
// envelope on either side. An outline's orientation is checked first.
void PictureCommands::fill_path(WordPtr path, Fill fill) {
  KnotNodes knots{in_.memory};
  Octants& octants = in_.octants;
  WordPtr reverse = no_word;
  if (!knots.is_cycle(path))
    path = close_by_doubling(path);
  else if (fill.doubled)
    reverse = knots.reversed_copy(path);
  const Scaled margin = in_.pens.nodes.extent(fill.pen);
  const int32_t tracing = in_.symbols.internal[int_trace_specs];
  fill_spec(octants.build_spec(path, margin, tracing, fill), !fill.doubled, fill);
  if (reverse != no_word) {
    Fill back = fill;
    back.reversed = true;
    const WordPtr spec = octants.build_spec(reverse, margin, tracing, back);
    fill_spec(spec, false, fill);
  }
}

// The spec filled into the fill's picture, without a nib or with its nib;
// an outline's orientation is checked first (which may turn the weight).
void PictureCommands::fill_spec(WordPtr spec, bool check_turns, Fill& fill) {
  if (check_turns) check_orientation(fill);
  in_.outlines.capture_spec(fill.picture, spec, fill.pen, fill.weight, fill.doubled);
  if (in_.pens.nodes.extent(fill.pen) == 0)
    in_.digitizer.fill_contour(spec, fill);
  else
    in_.envelopes.sweep_pen_outline(spec, fill);
}

// An outline should turn once counter-clockwise. With winding checks on, a
// clockwise one filled without a nib takes the opposite weight; one that
// does not turn at all, filled without a nib, passes when the checks are
// mild; anything else is reported and filled as it is.
void PictureCommands::check_orientation(Fill& fill) {
  Octants& octants = in_.octants;
  const Scaled check = in_.symbols.internal[int_winding_check];
  const int32_t turns = octants.turning_count;
  if (turns > 0 || check <= 0) return;
  const bool point_pen = !in_.pens.nodes.multi(fill.pen);
  if (turns < 0 && point_pen) {
    fill.weight = -fill.weight;
    return;
  }
  if (turns == 0 && check <= unity && point_pen) return;
  Errors& err = in_.errors;
  octants.trace_odd_path(turns == 0 ? P::TurnsZero : P::TurnsNegative);
  err.set_help({P::HelpStrangeCurve1, P::HelpStrangeCurve2, P::HelpStrangeCurve3});
  err.error_then_advance();
}

// An open path stroked on both sides becomes the cycle that runs along it
// and back: the reversed copy's knots follow the last knot, and the copy of
// the first knot takes the first knot's place.
WordPtr PictureCommands::close_by_doubling(WordPtr path) {
  KnotNodes knots{in_.memory};
  if (knots.next(path) == path) {
    for (int side = 0; side < 2; ++side) {
      knots.set_word(path, 3 + 2 * side, knots.x(path));
      knots.set_word(path, 4 + 2 * side, knots.y(path));
    }
    knots.set_in_kind(path, fixed_controls);
    knots.set_out_kind(path, fixed_controls);
    return path;
  }
  WordPtr last = path;
  while (knots.next(last) != path) last = knots.next(last);
  const WordPtr p = knots.reversed_copy(path);
  const WordPtr q = knots.next(p);  // the copy of the last knot
  knots.set_out_x(last, knots.out_x(q));
  knots.set_out_y(last, knots.out_y(q));
  knots.set_out_kind(last, knots.out_kind(q));
  knots.set_next(last, knots.next(q));
  in_.memory.give_block(q, knot_node_size);
  knots.set_out_x(p, knots.out_x(path));
  knots.set_out_y(p, knots.out_y(path));
  knots.set_out_kind(p, knots.out_kind(path));
  knots.set_next(p, knots.next(path));
  in_.memory.give_block(path, knot_node_size);
  return p;
}

// The sift statement: sift v retaining (a, b) or discarding (a, b), with a
// weight option.
void PictureCommands::cull_command() {
  InputStack& input = in_.input;
  Values& vals = in_.values;
  const WordPtr target = scan_picture_target(SiftOptionWord);
  if (target == no_word) return;
  bool good = false;
  bool keeping = false;
  Scaled x = 0, y = 0;
  if (input.tok_cmd == SiftOptionWord) {
    keeping = input.tok_mod != 0;
    input.read_expanded_token();
    in_.expressions.parse_expression();
    if (vals.current_type == PairTuple && in_.operators.is_known_pair(vals.current_node())) {
      const WordPtr tuple = vals.nodes.value_node(vals.current_node());
      x = vals.nodes.value(tuple);
      y = vals.nodes.value(WordPtr(tuple + 2));
      good = true;
    }
    vals.replace_current(0);
    int32_t weight = 1;
    while (input.tok_cmd == PictureOptionWord && input.tok_mod == OptionWeight)
      if (in_.declarations.read_with_option(NumericKnown)) weight = vals.current_value;
    vals.replace_current(0);
    good = good && x <= y && (keeping ? x > 0 || y < 0 : x <= 0 && 0 <= y);
    if (good) {
      const WordPtr h = in_.declarations.find_picture_variable(target);
      if (h != no_word) {
        // lo is x rounded up to a whole number, hi is y rounded down.
        const int32_t lo = int32_t((int64_t(x) + (unity - 1)) >> 16);
        const int32_t hi = y >> 16;
        in_.edges.current_picture = h;
        in_.edges.cull_picture(lo, hi, keeping ? 0 : weight, keeping ? weight : 0);
      }
      return;
    }
  }
  Errors& err = in_.errors;
  err.error_head(P::BadSiftAmounts);
  err.set_help({P::HelpBadSiftAmounts});
  err.report_error();
  vals.free_token_list(target);
}

}  // namespace sv
