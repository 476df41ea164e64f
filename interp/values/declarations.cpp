// Equations, assignments and the declarative statements.
#include "interp/values/declarations.h"

#include "interp/interpreter.h"
#include "interp/numbers/fixed_point.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

namespace {

// Command tracing above this level also shows each equation and assignment.
constexpr Scaled trace_equations_level = 2 * unity;

bool is_macro_command(CommandCode c) {
  return c == UserMacro || c == SecondaryDefMacro || c == TertiaryDefMacro || c == PrimaryDefMacro;
}

// What a variable of type t becomes when it is assigned to: the unknown
// form of its declared type, so that the old value is forgotten.
ValueType unknown_form(ValueType t) {
  switch (t) {
    case BooleanKnown:
    case BooleanUnknown:
      return BooleanUnknown;
    case StringKnown:
    case StringUnknown:
      return StringUnknown;
    case PenKnown:
    case PenUnknown:
    case PenFromPath:
      return PenUnknown;
    case PathKnown:
    case PathUnknown:
      return PathUnknown;
    case PictureKnown:
    case PictureUnknown:
      return PictureUnknown;
    case TransformTuple:
    case PairTuple:
    case NumericFresh:
      return t;
    case NumericKnown:
    case NumericDependent:
    case NumericScaledDependent:
    case NumericIndependent:
      return NumericFresh;
    default:
      return TypeUnset;
  }
}

}  // namespace

// --- Equations and assignments ----------------------------------------------------

// The right side of "=" or ":=", which may itself be the left side of
// another equation or assignment of the chain.
void Declarations::scan_right_side() {
  InputStack& input = in_.input;
  input.read_expanded_token();
  in_.expressions.target_flag = AssignSign;
  in_.expressions.parse_expression();
  if (input.tok_cmd == EqualsSign)
    run_equation();
  else if (input.tok_cmd == AssignSign)
    run_assignment();
}

void Declarations::run_equation() {
  Values& values = in_.values;
  WordPtr lhs = values.stash_current();
  scan_right_side();
  if (in_.symbols.internal[int_trace_commands] > trace_equations_level) trace_equation(lhs);
  // An unknown path equated to a pair: the pair goes into the register, so
  // that the equation makes it a path.
  if (values.current_type == PathUnknown && values.nodes.type(lhs) == PairTuple) {
    const WordPtr rhs = values.stash_current();
    values.unstash_current(lhs);
    lhs = rhs;
  }
  in_.equations.equate_values(lhs);
}

void Declarations::trace_equation(WordPtr lhs) {
  Printer& printer = in_.printer;
  printer.begin_trace();
  printer.start_line_with(P::TraceOperandOpen);
  in_.display.emit_value(lhs, verbosity_terse);
  printer.emit_string(P::TraceEqualsJoin);
  in_.display.emit_value(no_word, verbosity_terse);
  printer.emit_string(P::TraceOperandClose);
  printer.end_trace(false);
}

void Declarations::run_assignment() {
  Values& values = in_.values;
  Errors& errors = in_.errors;
  if (values.current_type != TokenListValue) {
    errors.show_bad_expression(no_word, P::ImproperAssign);
    errors.set_help({P::HelpImproperAssign1, P::HelpImproperAssign2});
    errors.report_error();
    run_equation();
    return;
  }
  const WordPtr lhs = values.current_node();
  values.current_type = VoidResult;
  scan_right_side();
  if (in_.symbols.internal[int_trace_commands] > trace_equations_level) trace_assignment(lhs);
  WordMemory& mem = in_.memory;
  // An internal quantity as a target is one symbolic token above every
  // symbol.
  if (lhs >= mem.high_start && mem.payload(lhs) > internal_symbol_base)
    assign_to_internal(static_cast<Internal>(mem.payload(lhs) - internal_symbol_base));
  else
    assign_to_variable(lhs);
  values.free_token_list(lhs);
}

void Declarations::trace_assignment(WordPtr lhs) {
  Printer& printer = in_.printer;
  WordMemory& mem = in_.memory;
  printer.begin_trace();
  printer.start_line_with('{');
  if (lhs >= mem.high_start && mem.payload(lhs) > internal_symbol_base)
    printer.emit_string(in_.symbols.internal_name[mem.payload(lhs) - internal_symbol_base]);
  else
    in_.input.show_tokens(lhs, no_word, 1000, 0);
  printer.emit_string(P::PrimAssign);
  in_.display.emit_value(no_word, verbosity_terse);
  printer.emit_char('}');
  printer.end_trace(false);
}

// The variable forgets its value, keeping only its declared type, and is
// then equated to the value assigned.
void Declarations::assign_to_variable(WordPtr lhs) {
  Values& values = in_.values;
  const WordPtr p = values.locate_variable(lhs);
  if (p == no_word) {
    report_obliterated(lhs, false);
    return;
  }
  const WordPtr assigned = values.stash_current();
  const ValueType t = unknown_form(values.nodes.type(p));
  values.release_value(p);
  values.nodes.set_type(p, t);
  values.nodes.set_value(p, 0);
  values.copy_into_current(p);
  const WordPtr target = values.stash_current();
  values.unstash_current(assigned);
  in_.equations.equate_values(target);
}

void Declarations::assign_to_internal(Internal q) {
  Values& values = in_.values;
  if (values.current_type == NumericKnown) {
    in_.symbols.internal[q] = values.current_value;
    return;
  }
  Errors& errors = in_.errors;
  errors.show_bad_expression(no_word, P::InternalNeedsKnownIntro);
  in_.printer.emit_string(in_.symbols.internal_name[q]);
  in_.printer.emit_string(P::InternalNeedsKnownTail);
  errors.set_help({P::HelpInternalNeedsKnown1, P::HelpInternalNeedsKnown2});
  errors.error_then_advance();
}

// A name that stopped meaning a variable while it was read (a macro in its
// suffix redefined part of it). An assignment is then not done; a
// statement that wanted the variable's value goes on without it.
void Declarations::report_obliterated(WordPtr t, bool value_wanted) {
  Errors& errors = in_.errors;
  errors.error_head(P::VariableIntro);
  in_.input.show_tokens(t, no_word, 1000, 0);
  in_.printer.emit_string(P::VariableObliterated);
  if (value_wanted)
    errors.set_help({P::HelpObliterated1, P::HelpObliterated2, P::HelpObliteratedZero1,
                     P::HelpObliteratedZero2, P::HelpObliteratedZero3});
  else
    errors.set_help({P::HelpObliterated1, P::HelpObliterated2, P::HelpObliterated3,
                     P::HelpObliterated4, P::HelpObliterated5});
  errors.report_error();
}

// --- Type declarations --------------------------------------------------------------

void Declarations::run_declaration(uint16_t m) {
  const ValueType t =
      m >= TransformTuple ? static_cast<ValueType>(m) : static_cast<ValueType>(m + 1);
  do {
    declare_one_name(t);
  } while (in_.input.tok_cmd == CommaSign);
}

void Declarations::declare_one_name(ValueType t) {
  Values& values = in_.values;
  const WordPtr name = in_.expander.scan_declared_variable();
  discard_matching_variables(name);
  const WordPtr q = values.locate_variable(name);
  if (q != no_word) {
    values.nodes.set_type(q, t);
    values.nodes.set_value(q, 0);
  } else {
    in_.errors.error_head(P::DeclaredConflictsWithMacro);
    in_.errors.set_help({P::HelpDeclaredConflicts1, P::HelpDeclaredConflicts2});
    in_.errors.report_error();
  }
  values.free_token_list(name);
  if (in_.input.tok_cmd < CommaSign) report_illegal_suffix();
}

// A declared name continues only with names and "[]"; the rest of it, up to
// the next comma or the end of the statement, is thrown away.
void Declarations::report_illegal_suffix() {
  Errors& errors = in_.errors;
  errors.error_head(P::IllegalDeclaredSuffix);
  const StrNumber why =
      in_.input.tok_cmd == NumericConst ? P::HelpIllegalSuffixNumber : P::HelpIllegalSuffix3;
  errors.set_help({P::HelpIllegalSuffix1, P::HelpIllegalSuffix2, why, P::HelpIllegalSuffix4,
                   P::HelpIllegalSuffix5});
  errors.error_and_reread();
  in_.statements.flush_until(CommaSign);
}

void Declarations::discard_matching_variables(WordPtr t) {
  const Symbol x = in_.memory.payload(t);
  SymbolTable& symbols = in_.symbols;
  if (symbols.command_code(x) != TagSymbol || symbols.sym_meaning(x) == no_word) return;
  discard_below(symbols.sym_meaning(x), in_.memory.chain(t));
}

// p is an entry that matches the name so far; t is the rest of the name. A
// collective subscript matches every subscript entry and the collective
// entry itself.
void Declarations::discard_below(WordPtr p, WordPtr t) {
  if (t == no_word) {
    clear_variable(p);
    return;
  }
  ValueNodes& nodes = in_.values.nodes;
  if (nodes.type(p) != StructuredVar) return;
  WordMemory& mem = in_.memory;
  const WordPtr rest = mem.chain(t);
  if (t < mem.high_start) {
    // A numeric subscript (not written so in declarations, but a name may
    // hold one).
    const Scaled n = nodes.value(t);
    for (WordPtr q = nodes.subscript_list(p); nodes.role(q) == Subscript; q = nodes.link(q))
      if (nodes.subscript(q) == n) discard_below(q, rest);
    return;
  }
  const uint16_t key = mem.payload(t);
  if (key == collective_key)
    for (WordPtr q = nodes.subscript_list(p); nodes.role(q) == Subscript; q = nodes.link(q))
      discard_below(q, rest);
  for (WordPtr q = nodes.link(nodes.attribute_list(p)); q != attribute_end; q = nodes.link(q)) {
    if (nodes.attr_key(q) == key) {
      discard_below(q, rest);
      break;
    }
    if (nodes.attr_key(q) > key) break;
  }
}

// Entry p keeps its place in its tree but loses its value and everything
// below it, as if it had never been used.
void Declarations::clear_variable(WordPtr p) {
  Values& values = in_.values;
  ValueNodes& nodes = values.nodes;
  if (nodes.type(p) != StructuredVar) {
    values.release_value(p);
    nodes.set_value(p, 0);
    return;
  }
  WordPtr q = nodes.subscript_list(p);
  while (nodes.role(q) == Subscript) {
    const WordPtr next = nodes.link(q);
    values.free_variable(q);
    q = next;
  }
  const WordPtr self = nodes.attribute_list(p);
  q = nodes.link(self);
  while (q != attribute_end) {
    const WordPtr next = nodes.link(q);
    values.free_variable(q);
    q = next;
  }
  // The structure's own value kept the size of the entry it was made from.
  values.release_value(self);
  const NodeRole r = nodes.role(p);
  in_.memory.give_block(self,
                        r == Subscript || r == Attribute ? attribute_node_size : value_node_size);
  nodes.set_type(p, TypeUnset);
  nodes.set_value(p, 0);
}

// --- The other declarative statements ------------------------------------------------

void Declarations::run_outer_mark(uint16_t m) {
  InputStack& input = in_.input;
  SymbolTable& symbols = in_.symbols;
  do {
    in_.expander.read_symbol_token();
    const Symbol s = input.tok_sym;
    const uint16_t c = symbols.sym_command(s);
    // The stand-in for a symbol that cannot be read here stays unmarked:
    // error recovery inserts it, and it must never be outer.
    if (s != forbidden_symbol) {
      if (m == Unprotect && c >= outer_mark)
        symbols.set_equivalent(s, c - outer_mark, symbols.sym_meaning(s));
      else if (m == Protect && c < outer_mark)
        symbols.set_equivalent(s, c + outer_mark, symbols.sym_meaning(s));
    }
    input.read_expanded_token();
  } while (input.tok_cmd == CommaSign);
}

void Declarations::run_local_internal() {
  InputStack& input = in_.input;
  input.read_expanded_token();
  if (input.tok_cmd == InternalVar) {
    in_.symbols.stash_internal_for_group(static_cast<Internal>(input.tok_mod));
    input.push_back_token();
  } else {
    Errors& errors = in_.errors;
    errors.error_head(P::TheSymbolIntro);
    in_.printer.emit_string(input.tok_sym == 0 ? P::NoTextToken
                                               : in_.symbols.sym_name(input.tok_sym));
    in_.printer.emit_string(P::NotAnInternal);
    errors.set_help({P::HelpNotAnInternal});
    errors.error_and_reread();
  }
  in_.statements.run_statement();
}

void Declarations::run_alias() {
  InputStack& input = in_.input;
  SymbolTable& symbols = in_.symbols;
  in_.expander.read_symbol_token();
  const Symbol l = input.tok_sym;
  input.read_expanded_token();
  if (input.tok_cmd != EqualsSign && input.tok_cmd != AssignSign) {
    in_.errors.report_missing_token('=');
    in_.errors.set_help(
        {P::HelpAliasMissingEquals1, P::HelpMissingEquals3, P::HelpAliasMissingEquals2});
    in_.errors.error_and_reread();
  }
  in_.expander.read_symbol_token();
  const CommandCode c = input.tok_cmd;
  const uint16_t meaning = static_cast<uint16_t>(input.tok_mod);
  // The new name shares the macro; the reference is taken before l is
  // cleared, in case l is the same symbol.
  if (is_macro_command(c)) in_.expander.add_macro_ref(meaning);
  symbols.forget_symbol(l, false);
  symbols.set_equivalent(l, c, c == TagSymbol ? 0 : meaning);
  input.read_expanded_token();
}

void Declarations::run_declare_internal() {
  InputStack& input = in_.input;
  SymbolTable& symbols = in_.symbols;
  do {
    in_.expander.read_symbol_and_forget();
    const Symbol s = input.tok_sym;
    const Internal q = symbols.new_internal(symbols.sym_name(s));
    symbols.set_equivalent(s, InternalVar, q);
    input.read_expanded_token();
  } while (input.tok_cmd == CommaSign);
}

void Declarations::run_seed() {
  InputStack& input = in_.input;
  Errors& errors = in_.errors;
  Values& values = in_.values;
  input.read_expanded_token();
  if (input.tok_cmd != AssignSign) {
    errors.report_missing_token(P::PrimAssign);
    errors.set_help({P::HelpReseedNeedsAssign});
    errors.error_and_reread();
  }
  input.read_expanded_token();
  in_.expressions.parse_expression();
  if (values.current_type != NumericKnown) {
    errors.show_bad_expression(no_word, P::UnknownValueIgnored);
    errors.set_help({P::HelpUnknownValueIgnored1, P::HelpUnknownValueIgnored2});
    errors.error_advance_discard(0);
    return;
  }
  const Scaled seed = values.current_value;
  in_.arith.seed_randoms(seed);
  Printer& printer = in_.printer;
  if (printer.target == to_log || printer.target == to_both) {
    const OutputTarget old = printer.target;
    printer.target = to_log;
    printer.start_line_with(P::ReseedTrace);
    printer.emit_scaled(seed);
    printer.emit_char('}');
    printer.start_line_with(P::EmptyString);
    printer.target = old;
  }
}

void Declarations::run_delimiter_pair() {
  InputStack& input = in_.input;
  in_.expander.read_symbol_and_forget();
  const Symbol l = input.tok_sym;
  in_.expander.read_symbol_and_forget();
  const Symbol r = input.tok_sym;
  in_.symbols.set_equivalent(l, OpenDelimiter, r);
  in_.symbols.set_equivalent(r, CloseDelimiter, l);
  input.read_expanded_token();
}

// --- Readers for the picture and display commands -------------------------------------

bool Declarations::read_with_option(ValueType t) {
  Values& values = in_.values;
  Errors& errors = in_.errors;
  values.current_type = VoidResult;
  in_.input.read_expanded_token();
  in_.expressions.parse_expression();
  if (values.current_type != t) {
    errors.show_bad_expression(no_word, P::ImproperTypeOption);
    errors.set_help({t == PenKnown ? P::HelpImproperNibOption : P::HelpImproperWeightOption,
                     P::HelpOptionIgnored});
    errors.error_advance_discard(0);
    return false;
  }
  if (t == PenKnown) return true;
  const int32_t w = round_to_int(values.current_value);
  values.current_value = w;
  if (w != 0 && w >= -3 && w <= 3) return true;
  errors.error_head(P::ImproperWeight);
  errors.set_help({P::HelpOptionIgnored});
  errors.error_advance_discard(0);
  return false;
}

WordPtr Declarations::find_picture_variable(WordPtr t) {
  Values& values = in_.values;
  Errors& errors = in_.errors;
  WordPtr picture = no_word;
  const WordPtr p = values.locate_variable(t);
  if (p == no_word) {
    report_obliterated(t, true);
  } else if (values.nodes.type(p) != PictureKnown) {
    errors.error_head(P::VariableIntro);
    in_.input.show_tokens(t, no_word, 1000, 0);
    in_.printer.emit_string(P::NotAnImageIntro);
    in_.printer.emit_type_name(values.nodes.type(p));
    in_.printer.emit_char(')');
    errors.set_help({P::HelpNotAnImage, P::HelpStatementIgnored});
    errors.report_error();
  } else {
    picture = values.nodes.value_node(p);
  }
  values.free_token_list(t);
  return picture;
}

bool Declarations::read_optional_pair(CommandCode c) {
  InputStack& input = in_.input;
  Values& values = in_.values;
  if (input.tok_cmd != c) return false;
  input.read_expanded_token();
  in_.expressions.parse_expression();
  bool known =
      values.current_type == PairTuple && in_.operators.is_known_pair(values.current_node());
  if (known) {
    const WordPtr tuple = values.nodes.value_node(values.current_node());
    in_.operators.pair_x = values.nodes.value(tuple);
    in_.operators.pair_y = values.nodes.value(WordPtr(tuple + 2));
  }
  values.replace_current(0);
  return known;
}

}  // namespace sv
