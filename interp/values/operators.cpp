// The three dispatchers and their common frame, the nullary operations and
// the unary and binary operations on truths, strings, numbers and pairs.
// Transforms are in transforms.cpp.
#include "interp/values/operators.h"

#include <cstdint>
#include <utility>

#include "interp/geometry/pens.h"
#include "interp/interpreter.h"
#include "interp/numbers/wrapping.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

namespace {


// The margin of the fill spec whose turns a cycle's turning number counts:
// no coordinate of a path is ever cut back for it.
constexpr Scaled turning_margin = -1879080960;

// A full turn in Scaled degrees; sine and cosine take the argument modulo it.
constexpr Scaled full_turn_scaled = 23592960;


}  // namespace

// --- Set-up ------------------------------------------------------------------

Operators::Operators(Interpreter& in)
    : knots{in.memory}, in_(in), mem_(in.memory), nodes_{in.memory} {}

// Starts from the identity mapping, with unity on the diagonal and zero elsewhere, and from the
// pair (0, 0), which is also what require_pair leaves behind when the register holds no pair.
void Operators::init_operators() {
  t_xx = t_yy = unity;
  t_xy = t_yx = t_x = t_y = 0;
  pair_x = pair_y = 0;
}

// A tuple node whose value is 0 has no component block yet, so it must be turned away before the
// block is read. Components take two words each, which puts x at q and y at q + 2.
bool Operators::is_known_pair(WordPtr p) {
  if (nodes_.type(p) != PairTuple || nodes_.value(p) == 0) return false;
  WordPtr q = nodes_.value_node(p);
  return nodes_.type(q) == NumericKnown && nodes_.type(WordPtr(q + 2)) == NumericKnown;
}

// The comparison is strict: a setting of exactly 2 does not trace operations, anything above it
// does.
bool Operators::tracing_operations() const {
  return in_.symbols.internal[int_trace_commands] > 2 * unity;
}

// --- The common frame ----------------------------------------------------------

void Operators::trace_unary(Operation c) {
  Printer& pr = in_.printer;
  pr.begin_trace();
  pr.start_line_with('{');
  in_.symbols.emit_operator_name(c);
  pr.emit_char('(');
  // no_word stands for the register here, so the operand is shown as it was before the operation
  // replaces it.
  in_.display.emit_value(no_word, verbosity_terse);
  pr.emit_string(P::TraceOperandClose);
  pr.end_trace(false);
}

// Shows the stashed left operand, the operator and then the register. apply_binary calls this
// before it swaps independent operands for dependent copies, so the trace shows the operands as
// they were handed in.
void Operators::trace_binary(WordPtr p, Operation c) {
  Printer& pr = in_.printer;
  pr.begin_trace();
  pr.start_line_with(P::TraceOperandOpen);
  in_.display.emit_value(p, verbosity_terse);
  pr.emit_char(')');
  in_.symbols.emit_operator_name(c);
  pr.emit_char('(');
  in_.display.emit_value(no_word, verbosity_terse);
  pr.emit_string(P::TraceOperandClose);
  pr.end_trace(false);
}

// The type of an operand as the not-implemented message shows it: unknown
// numbers and pairs say so.
void Operators::emit_operand_type(ValueType t, WordPtr node) {
  Printer& pr = in_.printer;
  pr.emit_char('(');
  // Relies on the order of the type codes: the unknown kinds of number come after NumericKnown, up
  // to and including NumericIndependent.
  if (t > NumericKnown && t <= NumericIndependent)
    pr.emit_string(P::UnsolvedNumberName);
  else if (t == PairTuple && !is_known_pair(node))
    pr.emit_string(P::UnsolvedCoordName);
  else
    pr.emit_type_name(t);
  pr.emit_char(')');
}

// Some register types, a known number for one, keep their value directly in current_value, and
// reading that as a node address would reach unrelated memory. Callers take no_word to mean that
// there is no node to inspect.
WordPtr Operators::current_node_or_none() const {
  const Values& vals = in_.values;
  return current_holds_node(vals.current_type) ? vals.current_node() : no_word;
}

// Nothing here assigns a new result, so after the message the operand itself stands as the result
// of the operation.
void Operators::report_unary_not_implemented(Operation c) {
  Errors& err = in_.errors;
  err.show_bad_expression(no_word, P::NotImplemented);
  in_.symbols.emit_operator_name(c);
  emit_operand_type(in_.values.current_type, current_node_or_none());
  err.set_help({P::HelpNotImplemented1, P::HelpNotImplementedUnary1,
                P::HelpNotImplementedUnary2});
  err.error_then_advance();
}

void Operators::report_binary_not_implemented(WordPtr p, Operation c) {
  Errors& err = in_.errors;
  err.show_bad_expression(p, P::EmptyString);
  err.show_bad_expression(no_word, P::NotImplemented);
  ValueType tc = in_.values.current_type;
  // Operation codes below OpSubstring are written between their operands; from OpSubstring on the
  // operator comes first and a connecting word separates the two. The types are printed in the
  // same arrangement, so the order of the codes matters to this message.
  if (c < OpSubstring) {
    emit_operand_type(nodes_.type(p), p);
    in_.symbols.emit_operator_name(c);
    emit_operand_type(tc, current_node_or_none());
  } else {
    in_.symbols.emit_operator_name(c);
    emit_operand_type(nodes_.type(p), p);
    in_.printer.emit_string(P::PrimOn);
    emit_operand_type(tc, current_node_or_none());
  }
  err.set_help({P::HelpNotImplemented1, P::HelpNotImplementedBinary1,
                P::HelpNotImplementedBinary2});
  err.error_then_advance();
}

// An operation without operands that needs a part of the system still to be
// built: the message names it and the register stays void.
void Operators::report_nullary_not_implemented(Operation c) {
  Errors& err = in_.errors;
  err.error_head(P::NotImplemented);
  in_.symbols.emit_operator_name(c);
  err.set_help({P::HelpNotImplemented1, P::HelpNotImplementedUnary2});
  err.report_error();
  in_.values.current_type = VoidResult;
  in_.values.current_value = 0;
}

// Whether value node p is independent or a tuple with an independent part.
bool Operators::has_independent_part(WordPtr p) {
  ValueType t = nodes_.type(p);
  if (t == NumericIndependent) return true;
  if ((t != PairTuple && t != TransformTuple) || nodes_.value(p) == 0) return false;
  WordPtr q = nodes_.value_node(p);
  // tuple_size counts words, not components, hence the step of two: a pair is checked at offsets 0
  // and 2.
  for (int k = 0; k < tuple_size(t); k += 2)
    if (nodes_.type(WordPtr(q + k)) == NumericIndependent) return true;
  return false;
}

// A capsule holding a copy of p's value, in which no part is independent.
WordPtr Operators::dependent_copy(WordPtr p) {
  // The register serves as the workbench for the copy. Its own value is stashed first and brought
  // back last; bringing it back before the copy is stashed would overwrite the copy.
  Values& vals = in_.values;
  WordPtr saved = vals.stash_current();
  vals.copy_into_current(p);
  WordPtr copy = vals.stash_current();
  vals.unstash_current(saved);
  return copy;
}

// What the node refers to is released before the node itself, because releasing has to read the
// type and value that are still stored in the block.
void Operators::free_value_node(WordPtr p) {
  in_.values.release_value(p);
  mem_.give_block(p, value_node_size);
}

// Releases the register before a new result.
void Operators::release_current() { in_.values.replace_current(0); }

// --- Nullary operations ----------------------------------------------------------

void Operators::apply_nullary(Operation c) {
  Values& vals = in_.values;
  if (tracing_operations()) in_.errors.show_command_trace(NullaryOp, c);
  // The old value goes first, and the register is left as the known number 0. Cases with a numeric
  // result therefore set only current_value, while the others must set the type as well.
  release_current();
  switch (c) {
    case OpTrue:
    case OpFalse:
      vals.current_type = BooleanKnown;
      // The operation code is stored as the truth value, so OpTrue and OpFalse must have the same
      // codes as true_code and false_code, which the other operations on truths compare with.
      vals.current_value = c;
      break;
    case OpPointPen:
      vals.current_type = PenKnown;
      vals.current_value = empty_pen;
      break;
    case OpJobName:
      // A run that has no name yet gets one by opening its transcript. The register then takes a
      // reference of its own to the name; otherwise releasing the register would use up the
      // reference that run_name relies on.
      if (in_.files.run_name == 0) in_.files.open_transcript();
      vals.current_type = StringKnown;
      vals.current_value = in_.files.run_name;
      in_.pool.add_string_ref(in_.files.run_name);
      break;
    case OpReadString:
      read_terminal_string();
      break;
    case OpCirclePen: {
      // Its three points are the centre and the ends of two unit radii, so
      // that they follow every later transformation.
      WordPtr k = knots.new_knot(0, 0);
      // A free in side on the first knot is the mark by which pending_pen_to_pen later recognises
      // a round nib and tells it from an ordinary cycle or an open path.
      knots.set_in_kind(k, free_side);
      knots.set_out_kind(k, free_side);
      // The in point becomes (1, 0) and the out point (0, 1), around the knot at the origin.
      // ellipse_of_round_nib reads these two points back as the images of the unit radii.
      knots.set_in_x(k, unity);
      knots.set_out_y(k, unity);
      vals.current_type = PenFromPath;
      vals.current_value = k;
      break;
    }
    case OpNormalRandom:
      vals.current_value = in_.arith.normal_sample();
      break;
    case OpEmptyPicture:
      vals.current_type = PictureKnown;
      vals.current_value = in_.edges.new_picture();
      break;
    default:
      report_nullary_not_implemented(c);
      break;
  }
}

void Operators::read_terminal_string() {
  // In mode_no_stop and the modes below it nobody can be asked for a line, so the run ends here
  // instead of waiting for input.
  if (in_.errors.interaction_mode <= mode_no_stop)
    in_.errors.abort_with_message(P::HelpReadLineNoTerminal);
  InputStack& input = in_.input;
  StringPool& pool = in_.pool;
  // The typed line gets an input level of its own. The level is closed only after the characters
  // have been copied to the pool, since the bounds and the text are read from that level's part of
  // the line buffer.
  input.open_file_level();
  input.prompt_input(P::EmptyString);
  int32_t first = input.current.level_start;
  int32_t last = input.buffer_last;
  pool.ensure_pool_room(last - first);
  for (int32_t k = first; k < last; ++k) pool.append_pool_char(input.line_buffer[k]);
  in_.values.current_type = StringKnown;
  in_.values.current_value = pool.finish_string();
  input.close_file_level();
}

// --- Unary operations ---------------------------------------------------------------

void Operators::apply_unary(Operation c) {
  // An overflow left over from earlier work is reported before this operation starts, so that it
  // is not taken for a fault of this one. The same call at the end reports what this operation
  // itself caused, once its result is in the register. In between, done stays false when the
  // operand has a type the operation cannot use.
  in_.arith.report_pending_overflow();
  if (tracing_operations()) trace_unary(c);
  bool done;
  switch (c) {
    case DeclaredBoolean:
    case DeclaredString:
    case DeclaredPen:
    case DeclaredPath:
    case DeclaredPicture:
    case DeclaredTransform:
    case DeclaredPair:
    case DeclaredNumeric:
      done = unary_type_test(c);
      break;
    case OpPlus:
    case OpMinus:
      done = unary_plus_or_minus(c);
      break;
    case OpNot:
      done = in_.values.current_type == BooleanKnown;
      // Subtracting from the sum of the two codes swaps them: true_code gives false_code and the
      // other way round, whatever their numbers are.
      if (done) in_.values.current_value = true_code + false_code - in_.values.current_value;
      break;
    case OpIsKnown:
    case OpIsUnknown:
      // Equality of the two tests serves both operations: for a known operand, OpIsKnown compares
      // true with true and gives true, while OpIsUnknown compares true with false and gives false.
      // The operand is examined before the result releases it.
      set_boolean_result(current_is_known() == (c == OpIsKnown));
      done = true;
      break;
    case OpIsCycle: {
      Values& vals = in_.values;
      // An operand of another type is no error, it is just not a cycle. The type test must come
      // first, since only then is the register sure to hold a knot whose in side can be read; on
      // the first knot of an open path that side is end_of_path.
      bool cyclic =
          vals.current_type == PathKnown && knots.in_kind(vals.current_node()) != end_of_path;
      set_boolean_result(cyclic);
      done = true;
      break;
    }
    case OpFromOctal:
    case OpFromHex:
    case OpCharCode:
      done = unary_on_string(c);
      break;
    case OpTotalWeight:
      done = in_.values.current_type == PictureKnown;
      // The weight is computed as the argument, and so before set_number_result releases the
      // picture.
      if (done) set_number_result(in_.edges.weight_as_number(in_.values.current_node()));
      break;
    case OpLength:
      done = unary_length();
      break;
    case OpXPart:
    case OpYPart:
    case OpXXPart:
    case OpXYPart:
    case OpYXPart:
    case OpYYPart:
    case OpAngle:
    case OpTurning:
      done = unary_on_tuple(c);
      break;
    case OpReverse:
    case OpPathToPen:
      done = unary_path_forms(c);
      break;
    case OpIsOdd:
    case OpToDecimal:
    case OpCharString:
    case OpSqrt:
    case OpExp:
    case OpLog:
    case OpSinDeg:
    case OpCosDeg:
    case OpFloor:
    case OpUniformRandom:
    case OpCharExists:
      done = unary_on_known_number(c);
      break;
    case OpPenToPath:
      done = pen_as_path();
      break;
    default:
      done = false;
      break;
  }
  if (!done) report_unary_not_implemented(c);
  in_.arith.report_pending_overflow();
}

// Releases the old value first, so b must have been worked out beforehand. The same holds for the
// other functions that set a result.
void Operators::set_boolean_result(bool b) {
  release_current();
  in_.values.current_type = BooleanKnown;
  in_.values.current_value = b ? true_code : false_code;
}

// The register takes over one reference to s, which the caller must already have obtained. That
// matters when s is the string the register holds now: without an extra reference the release on
// the first line could discard it.
void Operators::set_string_result(StrNumber s) {
  release_current();
  in_.values.current_type = StringKnown;
  in_.values.current_value = s;
}

// Only the value is assigned, because releasing the register leaves it as a known number. The
// parameter is a copy, so it may have been read from the value that is released here.
void Operators::set_number_result(Scaled v) {
  release_current();
  in_.values.current_value = v;
}

bool Operators::current_is_known() {
  Values& vals = in_.values;
  switch (vals.current_type) {
    case VoidResult:
    case BooleanKnown:
    case StringKnown:
    case PenKnown:
    case PenFromPath:
    case PathKnown:
    case PictureKnown:
    case NumericKnown:
      return true;
    case PairTuple:
    case TransformTuple: {
      // A tuple counts as known only when each of its components is a known number; one dependent
      // or independent component is enough to make the whole unknown.
      WordPtr q = nodes_.value_node(vals.current_node());
      for (int k = 0; k < tuple_size(vals.current_type); k += 2)
        if (nodes_.type(WordPtr(q + k)) != NumericKnown) return false;
      return true;
    }
    default:
      return false;
  }
}

bool Operators::unary_type_test(Operation c) {
  ValueType t = in_.values.current_type;
  bool b;
  switch (c) {
    case DeclaredBoolean:
    case DeclaredString:
    case DeclaredPath:
    case DeclaredPicture:
      // A declaration's code is also the code of the known type, and the unknown variant of that
      // type has the next code. A declared but still unknown string therefore counts as a string
      // too.
      b = t == c || t == c + 1;
      break;
    case DeclaredPen:
      // The range takes in PenFromPath, so a pen that is still held as its path already counts as
      // a pen.
      b = t >= PenKnown && t <= PenFromPath;
      break;
    case DeclaredNumeric:
      b = is_numeric(t);
      break;
    default:  // transform, pair
      b = t == c;
      break;
  }
  set_boolean_result(b);
  return true;
}

bool Operators::unary_plus_or_minus(Operation c) {
  Values& vals = in_.values;
  ValueType t = vals.current_type;
  if (t != PairTuple && t != PictureKnown && !is_numeric(t)) return false;
  // Plus changes nothing, but it is accepted only after the type check above, so that plus on a
  // string or a path is refused just as minus is.
  if (c == OpPlus) return true;
  switch (t) {
    case NumericKnown:
      vals.current_value = wrap_neg(vals.current_value);
      return true;
    case NumericDependent:
    case NumericScaledDependent:
      // The register's capsule has a dependency list of its own, so it can be negated in place
      // without changing a variable.
      in_.equations.dep_negate(nodes_.dep_list(vals.current_node()));
      return true;
    case PictureKnown:
      in_.edges.negate_picture(vals.current_node());
      return true;
    default: {
      // A pair or an independent number: a copy, negated, so that no
      // variable changes. The old value is recycled only afterwards: an
      // independent that goes out of use makes the list that mentions it
      // most strongly (the copy's, as a rule) independent in its place.
      WordPtr old = vals.current_node();
      // The copy goes into the register without releasing what was there. The old node lives on
      // through the local variable alone and has to be freed explicitly below.
      vals.copy_into_current(old);
      if (vals.current_type == NumericKnown) {
        vals.current_value = wrap_neg(vals.current_value);
      } else if (vals.current_type == PairTuple) {
        WordPtr q = nodes_.value_node(vals.current_node());
        negate_component(q);
        negate_component(WordPtr(q + 2));
      } else {
        in_.equations.dep_negate(nodes_.dep_list(vals.current_node()));
      }
      free_value_node(old);
      return true;
    }
  }
}

// Component r (known or dependent) is negated in place.
void Operators::negate_component(WordPtr r) {
  if (nodes_.type(r) == NumericKnown)
    nodes_.set_value(r, wrap_neg(nodes_.value(r)));
  else
    in_.equations.dep_negate(nodes_.dep_list(r));
}

bool Operators::unary_on_known_number(Operation c) {
  Values& vals = in_.values;
  if (vals.current_type != NumericKnown) return false;
  Arithmetic& ar = in_.arith;
  // Taken out first, because the setters for truths and strings release the register. The numeric
  // cases keep the type NumericKnown and write only the new value.
  Scaled x = vals.current_value;
  switch (c) {
    case OpIsOdd:
      // The lowest bit also decides correctly for negative integers in two's complement: -3 & 1 is
      // 1, so -3 is odd.
      set_boolean_result((round_to_int(x) & 1) != 0);
      break;
    case OpToDecimal:
      set_string_result(decimal_string(x));
      break;
    case OpCharString:
    case OpCharExists: {
      // The remainder takes the sign of the dividend, so a negative code is lifted by 256 into 0
      // to 255: -1 becomes 255, and -257 first becomes -1 and then 255 as well.
      int32_t code = round_to_int(x) % 256;
      if (code < 0) code += 256;
      // A glyph exists once it has been delivered or given metrics.
      if (c == OpCharExists)
        set_boolean_result(in_.metrics.char_present[code]);
      else
        set_string_result(char_string(code));
      break;
    }
    case OpSqrt:
      vals.current_value = ar.scaled_sqrt(x);
      break;
    case OpExp:
      vals.current_value = ar.scaled_exp(x);
      break;
    case OpLog:
      vals.current_value = ar.scaled_log(x);
      break;
    case OpSinDeg:
    case OpCosDeg:
      // Angles are 16 times finer than Scaled degrees. Reducing to less than one turn first keeps
      // the product in range: it stays below 23592960 * 16 = 377487360, where a large x times 16
      // would overflow 32 bits. The two results are fractions and are converted on the next line.
      ar.sine_cosine((x % full_turn_scaled) * 16);
      vals.current_value = fraction_to_scaled(c == OpSinDeg ? ar.sin_result : ar.cos_result);
      break;
    case OpFloor:
      vals.current_value = floor_to_unit(x);
      break;
    default:  // OpUniformRandom
      vals.current_value = ar.uniform_sample(x);
      break;
  }
  return true;
}

bool Operators::unary_on_string(Operation c) {
  Values& vals = in_.values;
  if (vals.current_type != StringKnown) return false;
  if (c == OpCharCode) {
    StrNumber s = vals.current_value;
    StringPool& pool = in_.pool;
    // An empty string has no first byte to read, so it gives -1, a value that no character has.
    int32_t code = pool.length(s) == 0 ? -1 : pool.pool_bytes[pool.string_start[s]];
    set_number_result(code * unity);
  } else {
    from_radix(c == OpFromOctal ? 8 : 16);
  }
  return true;
}

// Reads the register's string as a number, digit by digit from the left. Bad digits and large
// values are reported but do not stop the conversion; a number always results, and an empty string
// gives 0.
void Operators::from_radix(int base) {
  StringPool& pool = in_.pool;
  StrNumber s = in_.values.current_value;
  int32_t n = 0;
  bool bad = false;
  for (int32_t k = pool.string_start[s]; k < pool.string_start[s + 1]; ++k) {
    ASCIICode ch = pool.pool_bytes[k];
    int d;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (ch >= 'A' && ch <= 'F')
      d = ch - 'A' + 10;
    else if (ch >= 'a' && ch <= 'f')
      d = ch - 'a' + 10;
    else
      d = base;
    // A character that is no digit at all was given d = base above, so one test catches it
    // together with digits too large for the base, such as 8 in octal. It counts as 0 but keeps
    // its place: octal 1x2 gives 1 * 64 + 0 * 8 + 2 = 66.
    if (d >= base) {
      bad = true;
      d = 0;
    }
    // Caps n at 32767. In base 16 the limit is 2048: 2047 with digit 15 gives exactly 32767, while
    // 2048 would go beyond it. Once capped, n stays there, since 32767 is above the limit in both
    // bases, and n * unity still fits in 32 bits.
    n = n < 32768 / base ? n * base + d : 32767;
  }
  Errors& err = in_.errors;
  if (bad) {
    err.show_bad_expression(no_word, P::IllegalDigits);
    err.set_help({base == 8 ? P::HelpIllegalOctal : P::HelpIllegalHex});
    err.error_then_advance();
  }
  // This is only a complaint: after the message the value is used all the same. Both messages come
  // before the result is set, while the register still holds the string that the first one
  // displays.
  if (n > 4095) {
    err.error_head(P::NumberTooLargeParen);
    in_.printer.emit_int(n);
    in_.printer.emit_char(')');
    err.set_help({P::HelpNumberTooLargeParen});
    err.error_then_advance();
  }
  set_number_result(n * unity);
}

bool Operators::unary_length() {
  Values& vals = in_.values;
  switch (vals.current_type) {
    case StringKnown:
      set_number_result(in_.pool.length(vals.current_value) * unity);
      return true;
    case PathKnown: {
      WordPtr first = vals.current_node();
      int32_t n = 0;
      WordPtr k = first;
      do {
        ++n;
        k = knots.next(k);
      } while (k != first);
      // The ring holds one more knot than an open path has segments, but just as many as a cycle
      // has. Three knots give length 2 when open and 3 when cyclic, and a single open knot gives
      // 0.
      if (knots.in_kind(first) == end_of_path) --n;
      set_number_result(n * unity);
      return true;
    }
    case NumericKnown:
      if (vals.current_value < 0) vals.current_value = wrap_neg(vals.current_value);
      return true;
    case PairTuple:
      // The length of a pair is its distance from the origin, so (3, 4) gives 5. That needs both
      // components as numbers, and a pair with an unknown part is refused.
      if (!is_known_pair(vals.current_node())) return false;
      {
        WordPtr q = nodes_.value_node(vals.current_node());
        set_number_result(in_.arith.hypot_sum(nodes_.value(q), nodes_.value(WordPtr(q + 2))));
      }
      return true;
    default:
      return false;
  }
}

bool Operators::unary_on_tuple(Operation c) {
  Values& vals = in_.values;
  ValueType t = vals.current_type;
  switch (c) {
    case OpXPart:
    case OpYPart:
      if (t != PairTuple && t != TransformTuple) return false;
      extract_component(c);
      return true;
    case OpTurning:
      // A pair and an open path turn 0 times; a cycle as often as its fill
      // spec counts, cut as for a contour filled with the point pen.
      if (t == PairTuple || (t == PathKnown && !knots.is_cycle(vals.current_node()))) {
        set_number_result(0);
        return true;
      }
      if (t != PathKnown) return false;
      {
        Octants& octants = in_.octants;
        // build_spec's result takes the path's place in the register, so that set_number_result
        // releases the list as it is now and not through an outdated pointer. The turning count is
        // read in the argument, before that release.
        vals.current_value = octants.build_spec(vals.current_node(), turning_margin, 0, Fill{});
        set_number_result(octants.turning_count * unity);
      }
      return true;
    case OpAngle: {
      if (!is_known_pair(vals.current_node())) return false;
      WordPtr q = nodes_.value_node(vals.current_node());
      Angle a = in_.arith.vector_angle(nodes_.value(q), nodes_.value(WordPtr(q + 2)));
      // Turns the finer angle unit back into Scaled degrees, rounded to the nearest. Division
      // truncates towards zero, so the half added must have the sign of a: 24 gives 32 / 16 = 2
      // and -24 gives -32 / 16 = -2.
      set_number_result(a < 0 ? (a - 8) / 16 : (a + 8) / 16);
      return true;
    }
    default:  // the parts of a transform
      if (t != TransformTuple) return false;
      extract_component(c);
      return true;
  }
}

bool Operators::unary_path_forms(Operation c) {
  Values& vals = in_.values;
  // A pair is accepted as a path of one knot. The conversion goes through require_pair, so an
  // unknown component is reported and taken as 0.
  if (vals.current_type == PairTuple) pair_as_path();
  if (vals.current_type != PathKnown) return false;
  if (c == OpPathToPen) {
    // Only the type changes; the knots stay as they are. Making a real pen is put off until
    // pending_pen_to_pen, so that mappings applied before then can still work on the path.
    vals.current_type = PenFromPath;
    return true;
  }
  // An open path's reversal begins at its old last knot, whose copy follows
  // the copy of the old first one.
  WordPtr old = vals.current_node();
  WordPtr r = knots.reversed_copy(old);
  // For an open path with knots a, b, c, r is the copy of a, which now ends the path, and the knot
  // after it in the ring is the copy of c. A cycle has no such end and keeps r as its first knot.
  if (knots.out_kind(r) == end_of_path) r = knots.next(r);
  knots.free_knot_list(old);
  vals.current_value = r;
  return true;
}

void Operators::extract_component(Operation c) {
  Values& vals = in_.values;
  WordPtr capsule = vals.current_node();
  // The codes of the part operations follow the order of the components, which are two words
  // apart: OpXPart selects offset 0 and OpYPart offset 2. A new component order would have to
  // change both together.
  WordPtr part = WordPtr(nodes_.value_node(capsule) + 2 * (c - OpXPart));
  vals.copy_into_current(part);
  // Comes after the copy because the part lies inside this tuple. Filling the register did not
  // release the capsule, so it is freed here, along with the other components.
  free_value_node(capsule);
}

// --- Pairs and paths --------------------------------------------------------------

void Operators::require_pair() {
  // Moves the register's pair into pair_x and pair_y and empties the register. It does not fail:
  // after an error message, a value that is no pair counts as (0, 0), and an unknown component as
  // 0 while the other one keeps its value.
  Values& vals = in_.values;
  Errors& err = in_.errors;
  if (vals.current_type != PairTuple) {
    err.show_bad_expression(no_word, P::NotACoord);
    err.set_help({P::HelpNotACoord, P::HelpCoordZero1, P::HelpCoordZero2,
                  P::HelpCoordZero3, P::HelpCoordZero4});
    err.error_then_advance();
    pair_x = pair_y = 0;
  } else {
    WordPtr q = nodes_.value_node(vals.current_node());
    pair_x = known_part(q, P::UndefinedCoordX, P::HelpUndefinedCoordX);
    pair_y =
        known_part(WordPtr(q + 2), P::UndefinedCoordY, P::HelpUndefinedCoordY);
  }
  // Must come last, since the components and the error messages above still use the register's
  // nodes.
  vals.replace_current(0);
}

Scaled Operators::known_part(WordPtr r, StrNumber message, StrNumber help) {
  if (nodes_.type(r) == NumericKnown) return nodes_.value(r);
  Errors& err = in_.errors;
  err.show_bad_expression(r, message);
  err.set_help({help, P::HelpCoordZero1, P::HelpCoordZero2,
                P::HelpCoordZero3, P::HelpCoordZero4});
  err.error_then_advance();
  // After the message the component is made a known 0 in place. Its dependency list is released
  // here, and with the type changed to NumericKnown the later release of the whole pair does not
  // try to release that list again.
  in_.values.release_value(r);
  nodes_.set_type(r, NumericKnown);
  nodes_.set_value(r, 0);
  return 0;
}

WordPtr Operators::pair_knot() {
  require_pair();
  return knots.new_knot(pair_x, pair_y);
}

void Operators::pair_as_path() {
  // pair_knot has already emptied the register into the new knot, so type and value can be
  // overwritten without another release.
  WordPtr k = pair_knot();
  in_.values.current_type = PathKnown;
  in_.values.current_value = k;
}

// Turns the path the register holds into a real pen. The in side of its first knot decides: an
// open path is an error and gives the empty pen, a free side marks the round nib, and other cycles
// are taken as polygons directly.
void Operators::pending_pen_to_pen() {
  Values& vals = in_.values;
  Errors& err = in_.errors;
  WordPtr path = vals.current_node();
  WordPtr pen = empty_pen;
  if (knots.in_kind(path) == end_of_path) {
    err.error_head(P::NibFromOpenCurve);
    err.set_help({P::HelpNibFromOpenCurve, P::HelpNibReplaced});
    err.report_error();
  } else if (knots.in_kind(path) == free_side) {
    const WordPtr h = ellipse_of_round_nib(path);
    pen = in_.pens.polygon_pen(h);
    knots.free_knot_list(h);
  } else {
    pen = in_.pens.polygon_pen(path);
  }
  // The path's knots are freed in all three cases, and only after the pen has been built from
  // them. The temporary ellipse polygon has been freed separately by then.
  knots.free_knot_list(path);
  vals.current_type = PenKnown;
  vals.current_value = pen;
}

// The round nib's one knot carries three points that followed every
// mapping: its centre and the images of (1, 0) and (0, 1). The ellipse
// they describe becomes the vertices of a polygon about that centre.
WordPtr Operators::ellipse_of_round_nib(WordPtr k) {
  Arithmetic& ar = in_.arith;
  const Scaled tx = knots.x(k), ty = knots.y(k);
  const Scaled txx = knots.in_x(k) - tx, tyx = knots.in_y(k) - ty;
  const Scaled txy = knots.out_x(k) - tx, tyy = knots.out_y(k) - ty;
  // With the two radii taken relative to the centre, the half sum and half difference of these
  // lengths are the ellipse's half axes. For a nib scaled by 3 in x only, a = 3 - 1 = 2 and b = 3
  // + 1 = 4, so major is 3 and minor is 1.
  const int32_t a = ar.hypot_sum(txx - tyy, tyx + txy);
  const int32_t b = ar.hypot_sum(txx + tyy, tyx - txy);
  const Scaled major = (a + b) / 2;
  const Scaled minor = (b > a ? b - a : a - b) / 2;
  // Equal axes mean a circle, for which one of a and b is zero and so has no direction to measure;
  // the angle is then simply 0. Otherwise the tilt is the mean of the directions of the two
  // vectors.
  const Angle theta =
      major == minor
          ? 0
          : (vector_angle(txx - tyy, tyx + txy) + vector_angle(txx + tyy, tyx - txy)) / 2;
  const WordPtr h = in_.pens.ellipse_polygon(major, minor, theta);
  // The polygon was made around the origin, so each vertex is moved by the nib's centre. The loop
  // tests at its end, so that h itself is moved too.
  if (tx != 0 || ty != 0) {
    WordPtr q = h;
    do {
      knots.set_x(q, knots.x(q) + tx);
      knots.set_y(q, knots.y(q) + ty);
      q = knots.next(q);
    } while (q != h);
  }
  return h;
}

// The register's pen (a pending one made a pen first) as the path through
// its vertices; false when it holds no pen.
bool Operators::pen_as_path() {
  Values& vals = in_.values;
  if (vals.current_type == PenFromPath) pending_pen_to_pen();
  if (vals.current_type != PenKnown) return false;
  const WordPtr pen = WordPtr(vals.current_value);
  const WordPtr h = in_.pens.pen_outline(pen);
  // The register's hold on the pen is given up by hand, after the outline has been taken, since
  // the lines below overwrite the register without releasing it.
  in_.pens.drop_pen_reference(pen);
  vals.current_type = PathKnown;
  vals.current_value = h;
  return true;
}

// The offset of the register's pen for the direction of the known pair p.
bool Operators::binary_pen_offset(WordPtr p) {
  Values& vals = in_.values;
  // The direction is checked before a pending pen is converted, so that a refused operation leaves
  // the register as it was for the error message.
  if (!is_known_pair(p)) return false;
  if (vals.current_type == PenFromPath) pending_pen_to_pen();
  if (vals.current_type != PenKnown) return false;
  const WordPtr q = nodes_.value_node(p);
  const Point o = in_.pens.pen_offset(nodes_.value(q), nodes_.value(WordPtr(q + 2)),
                                      WordPtr(vals.current_value));
  // The offset was returned by value, so it survives the release of the pen inside this call.
  set_pair_result(o.x, o.y);
  return true;
}

// --- Binary operations ----------------------------------------------------------------

void Operators::apply_binary(WordPtr p, Operation c) {
  // Combines the stashed left operand p with the register, leaves the result in the register and
  // uses p up. Helpers that take p by reference may move its value into the register and set p to
  // no_word, or put another node in its place; whatever p names at the end is freed here.
  Values& vals = in_.values;
  in_.arith.report_pending_overflow();
  if (tracing_operations()) trace_binary(p, c);
  // An operation never changes an independent variable: such operands are
  // replaced by dependent copies, and recycled at the end.
  WordPtr old_p = no_word;
  WordPtr old_right = no_word;
  if (has_independent_part(p)) {
    old_p = p;
    p = dependent_copy(p);
  }
  WordPtr right = current_node_or_none();
  if (right != no_word && has_independent_part(right)) {
    old_right = right;
    // The register now holds the copy, and only old_right still refers to the original node.
    vals.copy_into_current(right);
  }
  bool done;
  switch (c) {
    case OpPlus:
    case OpMinus:
      done = binary_sum(p, c);
      break;
    case OpTimes:
      done = binary_times(p);
      break;
    case OpOver:
      done = binary_over(p);
      break;
    case OpHypotAdd:
    case OpHypotSub:
      done = nodes_.type(p) == NumericKnown && vals.current_type == NumericKnown;
      if (done)
        vals.current_value = c == OpHypotAdd
                                 ? in_.arith.hypot_sum(nodes_.value(p), vals.current_value)
                                 : in_.arith.hypot_diff(nodes_.value(p), vals.current_value);
      break;
    case OpOr:
    case OpAnd:
      done = nodes_.type(p) == BooleanKnown && vals.current_type == BooleanKnown;
      // Or: a true left side decides; and: a false one does.
      if (done && nodes_.value(p) == (c == OpOr ? true_code : false_code))
        vals.current_value = nodes_.value(p);
      break;
    case OpLess:
    case OpLessEq:
    case OpGreater:
    case OpGreaterEq:
    case OpEqual:
    case OpNotEqual:
      done = binary_compare(p, c);
      break;
    case OpConcat:
      done = nodes_.type(p) == StringKnown && vals.current_type == StringKnown;
      // The new string is finished before the register's old string is released.
      if (done) set_string_result(concat_strings(nodes_.value(p), vals.current_value));
      break;
    case OpRotated:
    case OpSlanted:
    case OpScaled:
    case OpShifted:
    case OpTransformed:
    case OpXScaled:
    case OpYScaled:
    case OpZScaled:
      done = binary_transform(p, c);
      break;
    case OpSubstring:
      done = is_known_pair(p) && vals.current_type == StringKnown;
      if (done) binary_substring(p);
      break;
    case OpIntersectionTimes:
    case OpSubpath:
    case OpDirectionTime:
    case OpPointOf:
    case OpPreControlOf:
    case OpPostControlOf:
      done = binary_path_query(p, c);
      break;
    case OpPenOffsetOf:
      done = binary_pen_offset(p);
      break;
    default:
      done = false;
      break;
  }
  if (!done) report_binary_not_implemented(p, c);
  in_.arith.report_pending_overflow();
  // The checks for no_word skip a left operand whose value has moved into the register; freeing it
  // as well would release the result. The originals of independent operands go last, when the
  // result no longer needs their copies.
  if (p != no_word) free_value_node(p);
  if (old_p != no_word) free_value_node(old_p);
  if (old_right != no_word) free_value_node(old_right);
}

bool Operators::binary_sum(WordPtr p, Operation c) {
  Values& vals = in_.values;
  ValueType tp = nodes_.type(p);
  ValueType tc = vals.current_type;
  if (is_numeric(tp) && is_numeric(tc)) {
    sum_or_difference(p, no_word, c);
    return true;
  }
  if (tp == PairTuple && tc == PairTuple) {
    // Pairs are combined component by component in the register's own block, so the sum takes the
    // place of the right operand. What is left of p is freed by apply_binary.
    WordPtr a = nodes_.value_node(p);
    WordPtr b = nodes_.value_node(vals.current_node());
    sum_or_difference(a, b, c);
    sum_or_difference(WordPtr(a + 2), WordPtr(b + 2), c);
    return true;
  }
  if (tp == PictureKnown && tc == PictureKnown) {
    // The right operand, negated for a difference, takes the left one's
    // edges; the left one is freed with its emptied rows.
    Edges& edges = in_.edges;
    edges.current_picture = vals.current_node();
    if (c == OpMinus) edges.negate_picture(edges.current_picture);
    edges.merge_picture(nodes_.value_node(p));
    return true;
  }
  return false;
}

// Puts p plus or minus the right operand in the right operand's place: the register when q is
// no_word, else component q. A difference is formed by negating the right side and adding, so (2a
// + 3) - 4 becomes (2a + 3) + (-4) = 2a - 1. Neither side may be independent, since anything not
// known is read as having a dependency list. p may lose its list to the result and must only be
// freed afterwards.
void Operators::sum_or_difference(WordPtr p, WordPtr q, Operation c) {
  Values& vals = in_.values;
  Equations& eq = in_.equations;
  Arithmetic& ar = in_.arith;
  bool into_register = q == no_word;
  ValueType t = into_register ? vals.current_type : nodes_.type(q);
  WordPtr target = into_register ? current_node_or_none() : q;

  if (t == NumericKnown) {
    Scaled v = into_register ? vals.current_value : nodes_.value(q);
    if (c == OpMinus) v = wrap_neg(v);
    if (nodes_.type(p) == NumericKnown) {
      v = ar.add_saturating(nodes_.value(p), v);
      if (into_register)
        vals.current_value = v;
      else
        nodes_.set_value(q, v);
      return;
    }
    // The sum is p's list with v added to its constant; the list moves to
    // q, which takes p's place in the chain of dependents.
    WordPtr list = nodes_.dep_list(p);
    WordPtr k = eq.constant_of(list);
    nodes_.set_coef(k, ar.add_saturating(nodes_.coef(k), v));
    if (into_register) {
      // A known number in the register has no node to hang a list on, so a capsule is made to
      // receive the one from p. A component already has its node and only changes its type.
      q = vals.new_capsule(nodes_.type(p));
      vals.current_type = nodes_.type(p);
      vals.current_value = q;
    } else {
      nodes_.set_type(q, nodes_.type(p));
    }
    nodes_.set_dep_list(q, list);
    // The node before p in the chain is redirected to q, and q records it as its predecessor.
    // Without this the chain would still lead to p, which is given back soon after.
    WordPtr pred = nodes_.chain_pred(p);
    nodes_.set_chain_pred(q, pred);
    mem_.set_chain(pred, q);
    nodes_.set_type(p, NumericKnown);  // so that recycling p keeps the list
    return;
  }

  WordPtr v = nodes_.dep_list(target);
  if (c == OpMinus) eq.dep_negate(v);
  if (nodes_.type(p) == NumericKnown) {
    // A known p only shifts the constant term of the right side's list; the other terms stay as
    // they are.
    WordPtr k = eq.constant_of(v);
    nodes_.set_coef(k, ar.add_saturating(nodes_.coef(k), nodes_.value(p)));
  } else {
    ValueType s = nodes_.type(p);
    WordPtr r = nodes_.dep_list(p);
    // Two plain dependent lists are added directly while the sum of their largest coefficients
    // stays below coefficient_bound; the sum is formed in 64 bits so that it cannot wrap.
    // Otherwise the right side's list is first converted to the scaled form, and the addition
    // below is done in that form, converting p's list if it is still of the plain kind.
    bool summed = false;
    if (t == NumericDependent) {
      if (s == NumericDependent &&
          int64_t{eq.dep_max_coefficient(r)} + eq.dep_max_coefficient(v) < coefficient_bound) {
        v = eq.dep_add(v, r, NumericDependent);
        summed = true;
      } else {
        v = eq.dep_divide(v, unity, NumericDependent, NumericScaledDependent);
        t = NumericScaledDependent;
      }
    }
    if (!summed)
      v = s == NumericScaledDependent
              ? eq.dep_add(v, r, NumericScaledDependent)
              : eq.dep_add_scaled_multiple(v, unity, r, NumericScaledDependent, NumericDependent);
  }
  eq.finish_dependency(v, q, t);
}

bool Operators::binary_times(WordPtr& p) {
  Values& vals = in_.values;
  ValueType tp = nodes_.type(p);
  ValueType tc = vals.current_type;
  auto multiplicand = [](ValueType t) { return t == PairTuple || is_numeric(t); };
  if (tp == NumericKnown && multiplicand(tc)) {
    scale_register(nodes_.value(p));
    return true;
  }
  if (tc == NumericKnown && multiplicand(tp)) {
    // Multiplication is symmetric, so the left operand is brought into the register and scaled
    // there. The factor must be saved first, because this overwrites it; p is cleared since its
    // node now belongs to the register.
    Scaled v = vals.current_value;
    vals.unstash_current(p);
    p = no_word;
    scale_register(v);
    return true;
  }
  // Both cases with a known number have returned above, so the number in this test is an unknown
  // one. Products of two unknown numbers or of two pairs fall through and are refused.
  if ((is_known_pair(p) && is_numeric(tc)) ||
      (tc == PairTuple && is_known_pair(vals.current_node()) && is_numeric(tp))) {
    times_unknown_number(p);
    return true;
  }
  return false;
}

// The register (a number or a pair) times the known v.
void Operators::scale_register(Scaled v) {
  Values& vals = in_.values;
  Equations& eq = in_.equations;
  if (vals.current_type == NumericKnown) {
    vals.current_value = in_.arith.scaled_product(vals.current_value, v);
  } else if (vals.current_type == PairTuple) {
    WordPtr q = nodes_.value_node(vals.current_node());
    eq.scale_current(q, v, true);
    eq.scale_current(WordPtr(q + 2), v, true);
  } else {
    eq.scale_current(no_word, v, true);
  }
}

// A known pair times an unknown number, in either order: each component
// becomes the number's list times the component.
void Operators::times_unknown_number(WordPtr& p) {
  Values& vals = in_.values;
  Equations& eq = in_.equations;
  // Exchanges the operands if needed, so that the pair is in the register and p is the number. The
  // caller's p is updated too, and the number's capsule gets freed in its place.
  if (nodes_.type(p) == PairTuple) {
    WordPtr number = vals.stash_current();
    vals.unstash_current(p);
    p = number;
  }
  WordPtr q = nodes_.value_node(vals.current_node());
  for (int k = 0; k < 4; k += 2) {
    WordPtr r = WordPtr(q + k);
    // The factor must be read before the type changes and the node takes a list instead of a
    // number. Each component gets its own copy of the list because scaling alters it: (2, 3) times
    // x becomes (2x, 3x).
    Scaled v = nodes_.value(r);
    nodes_.set_type(r, nodes_.type(p));
    eq.attach_dependency(r, eq.dep_copy(nodes_.dep_list(p)));
    eq.scale_current(r, v, true);
  }
}

bool Operators::binary_over(WordPtr& p) {
  Values& vals = in_.values;
  ValueType tp = nodes_.type(p);
  if (vals.current_type != NumericKnown || (tp != PairTuple && !is_numeric(tp))) return false;
  Scaled v = vals.current_value;
  // The dividend replaces the divisor in the register, and p is cleared so that it is not freed
  // again. The divisor was saved above.
  vals.unstash_current(p);
  p = no_word;
  // Division by zero is reported and then counts as handled: the dividend is already in the
  // register and stays there unchanged as the result.
  if (v == 0) {
    Errors& err = in_.errors;
    err.show_bad_expression(no_word, P::DivisionByZero);
    err.set_help({P::HelpDivisionByZero1, P::HelpDivisionByZero2});
    err.error_then_advance();
    return true;
  }
  Equations& eq = in_.equations;
  if (vals.current_type == NumericKnown) {
    vals.current_value = in_.arith.scaled_quotient(vals.current_value, v);
  } else if (vals.current_type == PairTuple) {
    WordPtr q = nodes_.value_node(vals.current_node());
    eq.divide_current(q, v);
    eq.divide_current(WordPtr(q + 2), v);
  } else {
    eq.divide_current(no_word, v);
  }
  return true;
}

// Each comparison is reduced to the sign of p minus the register, which then is compared with 0: 2
// < 5 becomes -3 < 0 and is true. Operands that are not both numeric must have exactly the same
// type.
bool Operators::binary_compare(WordPtr p, Operation c) {
  Values& vals = in_.values;
  ValueType tp = nodes_.type(p);
  ValueType tc = vals.current_type;
  if (!is_numeric(tp) || !is_numeric(tc)) {
    if (tp != tc) return false;
    switch (tc) {
      case StringKnown: {
        int32_t d = in_.pool.compare_strings(nodes_.value(p), vals.current_value);
        // Only the sign is used later, so the raw values 1 and -1 are enough and need not be
        // multiples of unity.
        set_number_result(d > 0 ? 1 : d < 0 ? -1 : 0);
        break;
      }
      case StringUnknown:
      case BooleanUnknown: {
        // Equal when p is in the register's ring; otherwise unknown.
        WordPtr r = vals.current_node();
        WordPtr q = nodes_.value_node(r);
        while (q != no_word && q != r && q != p) q = nodes_.value_node(q);
        // If p is not in the ring, the register keeps its unknown type, and that is what leads to
        // the report of an unknown relation below.
        if (q == p) set_number_result(0);
        break;
      }
      case PairTuple:
      case TransformTuple:
        compare_tuples(p);
        break;
      case BooleanKnown:
        // The register minus p: true compares greater than false.
        set_number_result(vals.current_value - nodes_.value(p));
        break;
      default:
        return false;
    }
  } else {
    // The difference overwrites the register's operand and may use up p's list, which does no harm
    // since the comparison leaves only a truth value.
    sum_or_difference(p, no_word, OpMinus);
  }
  if (vals.current_type == NumericKnown) {
    Scaled v = vals.current_value;
    bool b;
    switch (c) {
      case OpLess:
        b = v < 0;
        break;
      case OpLessEq:
        b = v <= 0;
        break;
      case OpGreater:
        b = v > 0;
        break;
      case OpGreaterEq:
        b = v >= 0;
        break;
      case OpEqual:
        b = v == 0;
        break;
      default:
        b = v != 0;
        break;
    }
    set_boolean_result(b);
  } else {
    report_unknown_relation(p);
  }
  return true;
}

// The components of p minus those of the register, from the first; the
// result is the first one that is not a known 0.
void Operators::compare_tuples(WordPtr p) {
  Values& vals = in_.values;
  WordPtr a = nodes_.value_node(p);
  WordPtr b = nodes_.value_node(vals.current_node());
  int n = tuple_size(vals.current_type) / 2;
  int k = 0;
  for (;; ++k) {
    WordPtr r = WordPtr(b + 2 * k);
    sum_or_difference(WordPtr(a + 2 * k), r, OpMinus);
    // Stops at the first component that decides or cannot be decided, and at the last one in any
    // case, so that equal tuples yield 0. For (1, 5) against (1, 3) the first difference is 0 and
    // the second is 2, so the left pair is the greater.
    if (nodes_.type(r) != NumericKnown || nodes_.value(r) != 0 || k == n - 1) break;
  }
  // Makes that one difference the register's value and frees the rest of the tuple, so the caller
  // sees an ordinary number.
  extract_component(Operation(OpXPart + k));
}

void Operators::report_unknown_relation(WordPtr p) {
  Values& vals = in_.values;
  Errors& err = in_.errors;
  // For numbers and tuples the register already holds the difference, which stands for both
  // operands, so only that is shown. Unknown strings and truths were not subtracted, and p has to
  // be shown as well.
  if (is_numeric(vals.current_type)) {
    err.set_help({P::HelpUnknownRelation2, P::HelpUnknownRelation3});
  } else {
    err.show_bad_expression(p, P::EmptyString);
    err.set_help({P::HelpUnknownRelation1});
  }
  err.show_bad_expression(no_word, P::UnknownRelation);
  err.error_then_advance();
  // The result is false whichever relation was asked for, so for the same two unknown operands
  // both the test for equality and the one for inequality give false.
  set_boolean_result(false);
}

// --- Strings --------------------------------------------------------------------------

// --- Path queries -------------------------------------------------------------------

// The left operand, a pair, becomes a one-knot path; p is then the node
// that holds it.
void Operators::left_pair_as_path(WordPtr& p) {
  Values& vals = in_.values;
  // pair_as_path works on the register only, so the right operand steps aside and comes back at
  // the end. The old pair node is used up on the way, which is why p must be set to the new
  // capsule that apply_binary will free.
  const WordPtr right = vals.stash_current();
  vals.unstash_current(p);
  pair_as_path();
  p = vals.stash_current();
  vals.unstash_current(right);
}

// The register becomes the known pair (x, y).
void Operators::set_pair_result(Scaled x, Scaled y) {
  release_current();
  in_.values.current_type = PairTuple;
  in_.values.current_value = in_.values.make_known_pair(x, y);
}

// Intersection times (a pair on either side stands for a one-knot path),
// the subpath between the two times of a known pair (of a path or a pair),
// the direction time of a known pair, and the point or control points at
// a known time.
bool Operators::binary_path_query(WordPtr& p, Operation c) {
  Values& vals = in_.values;
  PathQueries& queries = in_.queries;
  if (c == OpIntersectionTimes && nodes_.type(p) == PairTuple) left_pair_as_path(p);
  if ((c == OpIntersectionTimes || c == OpSubpath) && vals.current_type == PairTuple)
    pair_as_path();
  // Checked after the conversions, so that a pair which was just made a path passes. Other types
  // are refused before the register is read as a knot.
  if (vals.current_type != PathKnown) return false;
  const WordPtr path = vals.current_node();
  switch (c) {
    case OpIntersectionTimes:
      if (nodes_.type(p) != PathKnown) return false;
      queries.intersect_paths(nodes_.value_node(p), path);
      // The two times are kept in the query object and passed by value, so releasing the
      // right-hand path inside the call does not affect them.
      set_pair_result(queries.first_time, queries.second_time);
      return true;
    case OpSubpath:
    case OpDirectionTime: {
      if (!is_known_pair(p)) return false;
      const WordPtr q = nodes_.value_node(p);
      // For a subpath a and b are the two times to cut at; for a direction time they are the x and
      // y of the direction.
      const Scaled a = nodes_.value(q);
      const Scaled b = nodes_.value(WordPtr(q + 2));
      if (c == OpSubpath)
        vals.current_value = queries.cut_subpath(path, a, b);
      else
        set_number_result(queries.time_of_direction(a, b, path));
      return true;
    }
    default: {
      if (nodes_.type(p) != NumericKnown) return false;
      const PathQueries::Where where = c == OpPointOf      ? PathQueries::at_point
                                       : c == OpPreControlOf ? PathQueries::before_point
                                                             : PathQueries::after_point;
      Scaled x;
      Scaled y;
      // x and y are filled in here while the path still exists; storing the pair afterwards
      // releases it.
      queries.point_at(path, nodes_.value(p), where, x, y);
      set_pair_result(x, y);
      return true;
    }
  }
}

void Operators::binary_substring(WordPtr p) {
  Values& vals = in_.values;
  WordPtr q = nodes_.value_node(p);
  int32_t a = round_to_int(nodes_.value(q));
  int32_t b = round_to_int(nodes_.value(WordPtr(q + 2)));
  // A first index beyond the second asks for the characters backwards. With abcdef and (4, 1), the
  // ends are swapped to 1 and 4, and the characters bcd come out as dcb.
  bool reversed = a > b;
  if (reversed) std::swap(a, b);
  StrNumber s = vals.current_value;
  int32_t len = in_.pool.length(s);
  // Both ends are forced into 0 to len after the swap, which keeps a no greater than b. For a
  // string of length 6, (-2, 9) gives the whole string and (7, 9) becomes (6, 6), an empty result,
  // without an error.
  if (a < 0) a = 0;
  if (b < 0) b = 0;
  if (b > len) b = len;
  if (a > len) a = len;
  set_string_result(substring(s, a, b, reversed));
}

// Characters a to b - 1 of s, in reverse order when asked.
StrNumber Operators::substring(StrNumber s, int32_t a, int32_t b, bool reversed) {
  StringPool& pool = in_.pool;
  int32_t n = b - a;
  if (n == 0) return P::EmptyString;
  int32_t start = pool.string_start[s];
  // A single character reads the same in both directions and can often share an existing string,
  // so no new text is stored for it here.
  if (n == 1) return char_string(pool.pool_bytes[start + a]);
  // Room for the whole result is secured before the first character is appended.
  pool.ensure_pool_room(n);
  for (int32_t k = 0; k < n; ++k)
    pool.append_pool_char(pool.pool_bytes[start + (reversed ? b - 1 - k : a + k)]);
  return pool.finish_string();
}

StrNumber Operators::concat_strings(StrNumber a, StrNumber b) {
  StringPool& pool = in_.pool;
  int32_t la = pool.length(a);
  int32_t lb = pool.length(b);
  if (la == 0 || lb == 0) {
    StrNumber s = la == 0 ? b : a;
    // The other string is shared instead of copied. It needs one more reference, because both
    // operands are released once the result is set, and one of those releases would otherwise take
    // away the result. If both are empty, b is returned.
    pool.add_string_ref(s);
    return s;
  }
  pool.ensure_pool_room(la + lb);
  for (int32_t k = 0; k < la; ++k) pool.append_pool_char(pool.pool_bytes[pool.string_start[a] + k]);
  for (int32_t k = 0; k < lb; ++k) pool.append_pool_char(pool.pool_bytes[pool.string_start[b] + k]);
  return pool.finish_string();
}

StrNumber Operators::decimal_string(Scaled v) {
  Printer& pr = in_.printer;
  // The longest form of a Scaled has 17 characters.
  in_.pool.ensure_pool_room(17);
  // The number is printed in the usual way, but into the string under construction. The former
  // target must be put back, or later output would end up in the pool as well.
  OutputTarget old = pr.target;
  pr.target = to_new_string;
  pr.emit_scaled(v);
  pr.target = old;
  return in_.pool.finish_string();
}

// The string of one character: the character's own string when it is that
// character alone, else a new one.
StrNumber Operators::char_string(int32_t code) {
  StringPool& pool = in_.pool;
  if (pool.length(code) == 1) {
    // The caller receives a reference of its own in either case: one added to the shared string
    // here, or the one that comes with the new string below.
    pool.add_string_ref(code);
    return code;
  }
  pool.ensure_pool_room(1);
  pool.append_pool_char(ASCIICode(code));
  return pool.finish_string();
}

}  // namespace sv
