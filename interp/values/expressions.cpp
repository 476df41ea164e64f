// The four levels of expressions, their primaries, the mediation and the
// variables with their suffixes, numeric literals with fractions and
// juxtaposition, and the construction of paths from joins.
#include "interp/values/expressions.h"

#include <cstdint>
#include <initializer_list>

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

namespace {

// Where the scanner's current token may start a primary, and the operators
// of each level.
constexpr bool starts_primary(CommandCode c) { return c >= TypeDeclarator && c <= SignOp; }
constexpr bool is_suffix_token(CommandCode c) { return c >= InternalVar && c <= NumericConst; }

// The least tension: three quarters.
constexpr Scaled least_tension = 49152;

}  // namespace

Expressions::Expressions(Interpreter& in) : in_(in) {}

void Expressions::init_expressions() { target_flag = 0; }

void Expressions::next_token() { in_.input.read_expanded_token(); }
CommandCode Expressions::cmd() const { return in_.input.tok_cmd; }
int32_t Expressions::mod() const { return in_.input.tok_mod; }

bool Expressions::tracing_commands(Scaled above) const {
  return in_.symbols.internal[int_trace_commands] > above;
}

// --- Errors the scanner repairs ------------------------------------------------

// Something that cannot start the construct of `level`: it is read again
// after a zero that is inserted in front of it.
void Expressions::bad_expression(StrNumber level) {
  InputStack& input = in_.input;
  Errors& err = in_.errors;
  err.error_head(level);
  in_.printer.emit_string(P::CannotBeginWith);
  in_.symbols.emit_command(input.tok_cmd, input.tok_mod);
  in_.printer.emit_char('\'');
  err.set_help({P::HelpBadExpression1, P::HelpBadExpression2,
                P::HelpBadExpression3, P::HelpBadExpression4});
  input.push_back_token();
  input.tok_sym = 0;
  input.tok_cmd = NumericConst;
  input.tok_mod = 0;
  err.error_and_insert();
  CommandCode saved = target_flag;
  target_flag = 0;
  next_token();
  target_flag = saved;
}

void Expressions::improper_subscript() {
  Errors& err = in_.errors;
  err.show_bad_expression(no_word, P::ImproperSubscript);
  err.set_help({P::HelpImproperSubscript1, P::HelpImproperSubscript2,
                P::HelpImproperSubscript3});
  err.error_and_discard(0);
}

// The closing delimiter that matches `left` (whose partner is `right`).
void Expressions::match_delimiter(Symbol left, Symbol right) {
  InputStack& input = in_.input;
  Errors& err = in_.errors;
  if (input.tok_cmd == CloseDelimiter && input.tok_mod == left) return;
  if (input.tok_sym == right) {
    err.error_head(P::TheSymbolIntro);
    in_.printer.emit_string(in_.symbols.sym_name(right));
    in_.printer.emit_string(P::NoLongerDelimiter);
    err.set_help({P::HelpNoLongerDelimiter1, P::HelpNoLongerDelimiter2,
                  P::HelpNoLongerDelimiter3});
    err.report_error();
    return;
  }
  err.report_missing_token(in_.symbols.sym_name(right));
  err.set_help({P::HelpMissingDelimiter1, P::HelpMissingDelimiter2});
  err.error_and_reread();
}

// --- Calls into the statement loop and the expander ------------------------------

// A group runs statements, and a macro met in an expression is expanded:
// the language nests statements and macro calls inside expressions, so the
// scanner calls up into the statement loop and the expander here.
void Expressions::run_statement() { in_.statements.run_statement(); }

void Expressions::call_macro(WordPtr macro, WordPtr args, Symbol name) {
  in_.expander.call_macro(macro, args, name);
}

void Expressions::call_binary_macro(WordPtr p, WordPtr macro, Symbol name) {
  call_macro(macro, in_.expander.argument_list({p, in_.values.stash_current()}), name);
}

void Expressions::push_back_value() {
  WordPtr p = in_.values.stash_current();
  in_.memory.set_chain(p, no_word);
  in_.input.push_back_list(p);
}

// --- Primaries -------------------------------------------------------------------

void Expressions::parse_primary() {
  // Every nesting of expressions and groups passes here.
  NestingLevel level{in_.nesting};
  InputStack& input = in_.input;
  Values& vals = in_.values;
  Operators& ops = in_.operators;
  CommandCode target_here = target_flag;
  target_flag = 0;
  for (;;) {
    in_.arith.report_pending_overflow();
    if (in_.errors.interrupt_pending != 0) in_.errors.pause_for_interrupt();
    switch (input.tok_cmd) {
      case TypeDeclarator:
      case UnaryOp:
      case CycleWord:
      case SignOp: {
        Operation c = Operation(mod());
        next_token();
        parse_primary();
        ops.apply_unary(c);
        break;
      }
      case OpenDelimiter:
        parse_delimited();
        next_token();
        break;
      case GroupOpen:
        parse_group();
        next_token();
        break;
      case NullaryOp:
        ops.apply_nullary(Operation(mod()));
        next_token();
        break;
      case SuffixToString:
        parse_suffix_string();
        break;
      case OfBinaryOp:
        parse_of_operation();
        break;
      case CapsuleCmd:
        vals.copy_into_current(WordPtr(mod()));
        next_token();
        break;
      case StringConst:
        vals.current_type = StringKnown;
        vals.current_value = mod();
        next_token();
        break;
      case InternalVar: {
        bool ended = false;
        parse_internal(uint16_t(mod()), target_here, ended);
        if (ended) return;
        break;
      }
      case TagSymbol: {
        bool restart = false;
        if (!parse_variable(target_here, restart)) return;
        if (restart) continue;
        break;
      }
      case NumericConst: {
        bool stop = false;
        parse_numeric_literal(stop);
        if (stop) return;
        break;
      }
      default:
        bad_expression(P::BadPrimaryStart);
        continue;
    }
    break;
  }
  if (input.tok_cmd == OpenBracket && is_numeric(vals.current_type)) parse_mediation();
}

// A parenthesised expression, or a pair when a comma follows a number.
void Expressions::parse_delimited() {
  InputStack& input = in_.input;
  Values& vals = in_.values;
  Symbol left = input.tok_sym;
  Symbol right = Symbol(input.tok_mod);
  next_token();
  parse_expression();
  if (input.tok_cmd == CommaSign && is_numeric(vals.current_type)) {
    WordPtr p = vals.new_capsule(PairTuple);
    vals.init_tuple(p);
    WordPtr q = vals.nodes.value_node(p);
    store_component(q);
    next_token();
    parse_expression();
    if (!is_numeric(vals.current_type)) {
      Errors& err = in_.errors;
      err.show_bad_expression(no_word, P::NonNumericCoordY);
      err.set_help({P::HelpNonNumericCoordY1, P::HelpNonNumericCoordY2,
                    P::HelpNonNumericCoordY3, P::HelpNonNumericCoordY4});
      err.error_advance_discard(0);
    }
    store_component(WordPtr(q + 2));
    vals.unstash_current(p);
  }
  match_delimiter(left, right);
}

// The numeric register moves into tuple component r; the register becomes
// void.
void Expressions::store_component(WordPtr r) {
  Values& vals = in_.values;
  Equations& eq = in_.equations;
  ValueNodes& n = vals.nodes;
  ValueType t = vals.current_type;
  if (t == NumericKnown) {
    n.set_type(r, NumericKnown);
    n.set_value(r, vals.current_value);
  } else if (t == NumericIndependent) {
    WordPtr cur = vals.current_node();
    WordPtr list = eq.dep_of_independent(cur);
    if (n.term_var(list) == no_word) {
      in_.memory.give_block(list, term_node_size);
      n.set_type(r, NumericKnown);
      n.set_value(r, 0);
    } else {
      n.set_type(r, NumericDependent);
      eq.attach_dependency(r, list);
    }
    vals.release_value(cur);
    in_.memory.give_block(cur, value_node_size);
  } else {
    // A dependent capsule: r takes its list and its place in the chain.
    WordPtr cur = vals.current_node();
    n.set_type(r, t);
    n.set_dep_list(r, n.dep_list(cur));
    WordPtr pred = n.chain_pred(cur);
    n.set_chain_pred(r, pred);
    in_.memory.set_chain(pred, r);
    in_.memory.give_block(cur, value_node_size);
  }
  vals.current_type = VoidResult;
}

// A group: statements until the end of the group; its value is that of an
// expression standing right before the end.
void Expressions::parse_group() {
  InputStack& input = in_.input;
  Errors& err = in_.errors;
  int32_t first_line = input.line_number;
  if (tracing_commands(0)) err.show_command_trace(input.tok_cmd, input.tok_mod);
  in_.symbols.open_group();
  do run_statement();
  while (input.tok_cmd == SemicolonSign);
  if (input.tok_cmd != GroupClose) {
    err.error_head(P::BlockNotEnded);
    in_.printer.emit_int(first_line);
    in_.printer.emit_string(P::BlockNeverEnded);
    err.set_help({P::HelpBlockNotEnded1, P::HelpBlockNotEnded2});
    err.error_and_reread();
    input.tok_cmd = GroupClose;
  }
  in_.symbols.close_group();
  if (tracing_commands(0)) err.show_command_trace(input.tok_cmd, input.tok_mod);
}

void Expressions::parse_suffix_string() {
  Values& vals = in_.values;
  Printer& pr = in_.printer;
  next_token();
  parse_suffix();
  WordPtr list = vals.current_node();
  OutputTarget old = pr.target;
  pr.target = to_new_string;
  in_.input.show_tokens(list, no_word, 100000, 0);
  pr.target = old;
  vals.free_token_list(list);
  vals.current_type = StringKnown;
  vals.current_value = in_.pool.finish_string();
}

void Expressions::parse_of_operation() {
  InputStack& input = in_.input;
  Values& vals = in_.values;
  Operation c = Operation(mod());
  next_token();
  parse_expression();
  if (input.tok_cmd != OfWord) {
    Errors& err = in_.errors;
    err.report_missing_token(P::PrimOn);
    in_.printer.emit_string(P::MissingOnFor);
    in_.symbols.emit_operator_name(c);
    err.set_help({P::HelpMissingOn});
    err.error_and_reread();
  }
  WordPtr p = vals.stash_current();
  next_token();
  parse_primary();
  in_.operators.apply_binary(p, c);
}

// An internal quantity: its value, or, as the target of an assignment, a
// token list naming it.
void Expressions::parse_internal(uint16_t q, CommandCode target_here, bool& ended) {
  InputStack& input = in_.input;
  Values& vals = in_.values;
  if (target_here == AssignSign) {
    next_token();
    if (input.tok_cmd == AssignSign) {
      WordPtr t = in_.memory.take_word();
      in_.memory.set_payload(t, uint16_t(internal_symbol_base + q));
      vals.current_type = TokenListValue;
      vals.current_value = t;
      ended = true;
      return;
    }
    input.push_back_token();
  }
  vals.current_type = NumericKnown;
  vals.current_value = in_.symbols.internal[q];
  next_token();
}

// --- Numeric literals --------------------------------------------------------------

void Expressions::parse_numeric_literal(bool& stop) {
  InputStack& input = in_.input;
  Values& vals = in_.values;
  Scaled literal = mod();
  vals.current_type = NumericKnown;
  vals.current_value = literal;
  next_token();
  Scaled n = 0;
  Scaled d = 0;
  if (input.tok_cmd == SlashSign) {
    next_token();
    if (input.tok_cmd != NumericConst) {
      input.push_back_token();
      input.tok_cmd = SlashSign;
      input.tok_mod = OpOver;
      input.tok_sym = locked_slash;
      stop = true;
      return;
    }
    n = literal;
    d = mod();
    if (d == 0) {
      Errors& err = in_.errors;
      err.error_head(P::DivisionByZero);
      err.set_help({P::HelpFractionZeroDenominator});
      err.report_error();
    } else {
      vals.current_value = in_.arith.scaled_quotient(n, d);
    }
    in_.arith.report_pending_overflow();
    next_token();
  }
  // A primary that is no literal and no sign multiplies the number: 3x,
  // and 1/3x exactly.
  if (input.tok_cmd >= TypeDeclarator && input.tok_cmd < NumericConst) {
    WordPtr p = vals.stash_current();
    parse_primary();
    if (magnitude(n) >= magnitude(d) || vals.current_type < PairTuple) {
      in_.operators.apply_binary(p, OpTimes);
    } else {
      scale_by_fraction(n, d);
      vals.release_value(p);
      in_.memory.give_block(p, value_node_size);
    }
  }
}

void Expressions::scale_by_fraction(Scaled n, Scaled d) {
  Values& vals = in_.values;
  Equations& eq = in_.equations;
  if (tracing_commands(2 * unity)) {
    Printer& pr = in_.printer;
    pr.begin_trace();
    pr.start_line_with(P::TraceOperandOpen);
    pr.emit_scaled(n);
    pr.emit_char('/');
    pr.emit_scaled(d);
    pr.emit_string(P::TraceTimesJoin);
    in_.display.emit_value(no_word, verbosity_terse);
    pr.emit_string(P::TraceOperandClose);
    pr.end_trace(false);
  }
  // An independent variable is never changed: the scaling works on a copy.
  WordPtr old = no_word;
  ValueType t = vals.current_type;
  if (t == NumericIndependent) {
    old = vals.current_node();
  } else if (t == PairTuple) {
    WordPtr q = vals.nodes.value_node(vals.current_node());
    if (vals.nodes.type(q) == NumericIndependent ||
        vals.nodes.type(WordPtr(q + 2)) == NumericIndependent)
      old = vals.current_node();
  }
  if (old != no_word) vals.copy_into_current(old);
  Fraction v = in_.arith.fraction_quotient(n, d);
  if (vals.current_type == NumericKnown) {
    vals.current_value = in_.arith.fraction_product(vals.current_value, v);
  } else if (vals.current_type == PairTuple) {
    WordPtr q = vals.nodes.value_node(vals.current_node());
    eq.scale_current(q, v, false);
    eq.scale_current(WordPtr(q + 2), v, false);
  } else {
    eq.scale_current(no_word, v, false);
  }
  if (old != no_word) {
    vals.release_value(old);
    in_.memory.give_block(old, value_node_size);
  }
}

// --- Mediation: t[a,b] is a + t(b - a) -----------------------------------------------

void Expressions::parse_mediation() {
  InputStack& input = in_.input;
  Values& vals = in_.values;
  Operators& ops = in_.operators;
  WordPtr t = vals.stash_current();
  next_token();
  parse_expression();
  if (input.tok_cmd != CommaSign) {
    // Not a mediation: the bracket and the expression are read again later
    // (as a subscript, or as an error).
    input.push_back_token();
    push_back_value();
    input.tok_cmd = OpenBracket;
    input.tok_mod = 0;
    input.tok_sym = locked_left_bracket;
    vals.unstash_current(t);
    return;
  }
  WordPtr a = vals.stash_current();
  next_token();
  parse_expression();
  if (input.tok_cmd != CloseBracket) {
    Errors& err = in_.errors;
    err.report_missing_token(']');
    err.set_help({P::HelpMissingBracketInterp1, P::HelpMissingBracketGeneric,
                  P::HelpInsertedToken});
    err.error_and_reread();
  }
  WordPtr b = vals.stash_current();
  vals.copy_into_current(a);
  ops.apply_binary(b, OpMinus);
  ops.apply_binary(t, OpTimes);
  ops.apply_binary(a, OpPlus);
  next_token();
}

// --- Variables -------------------------------------------------------------------------

// After an opening bracket in a name: a known subscript becomes the current
// token as a numeric literal; anything but a closing bracket after the
// expression puts the bracket and the expression back.
void Expressions::scan_subscript() {
  InputStack& input = in_.input;
  Values& vals = in_.values;
  next_token();
  parse_expression();
  if (input.tok_cmd != CloseBracket) {
    input.push_back_token();
    push_back_value();
    input.tok_cmd = OpenBracket;
    input.tok_mod = 0;
    input.tok_sym = locked_left_bracket;
    return;
  }
  if (vals.current_type != NumericKnown) improper_subscript();
  input.tok_cmd = NumericConst;
  input.tok_mod = vals.current_value;
  input.tok_sym = 0;
  vals.current_type = VoidResult;
}

// The type of the variable that token list `name` names so far, found in
// the variable trees without making nodes; node is its value node. TypeUnset
// when the name leads nowhere.
ValueType Expressions::approximate_type(WordPtr name, WordPtr& node) {
  WordMemory& mem = in_.memory;
  ValueNodes& n = in_.values.nodes;
  Symbol s = Symbol(mem.payload(name));
  if (in_.symbols.command_code(s) != TagSymbol) return TypeUnset;
  WordPtr q = in_.symbols.sym_meaning(s);
  if (q == no_word) return TypeUnset;
  for (WordPtr t = mem.chain(name); t != no_word; t = mem.chain(t)) {
    if (n.type(q) != StructuredVar) return TypeUnset;
    q = mem.chain(n.attribute_list(q));  // the collective subscript entry
    if (t >= in_.memory.high_start) {    // a symbolic suffix: an attribute
      uint16_t key = mem.payload(t);
      while (n.attr_key(q) < key) q = mem.chain(q);
      if (n.attr_key(q) != key) return TypeUnset;
    }
  }
  node = q;
  return n.type(q);
}

// A variable, or a macro that its name turns out to be. Returns false when
// the primary ends here (a token list for a target); restart is set when a
// macro was called and scanning starts again from its expansion.
//
// The name is read token by token while the variable trees say what it
// names so far. A plain macro is called at once with the name before it; a
// suffixed macro collects the rest of the name as its suffix first.
bool Expressions::parse_variable(CommandCode target_here, bool& restart) {
  InputStack& input = in_.input;
  Values& vals = in_.values;
  WordMemory& mem = in_.memory;
  WordPtr head = mem.take_word();
  mem.set_payload(head, input.tok_sym);
  WordPtr tail = head;            // the last node of the name so far
  WordPtr suffix_head = no_word;  // the suffix of a suffixed macro: its @ first
  WordPtr suffix_tail = no_word;
  WordPtr macro = no_word;
  bool looking = true;
  WordPtr t = head;  // the token read last
  for (;;) {
    if (looking) {
      WordPtr node = no_word;
      ValueType tt = approximate_type(head, node);
      if (tt == TypeUnset) looking = false;
      if (tt >= PlainMacro) {
        WordPtr prefix = cut_before(head, t);
        if (tt == PlainMacro) {
          call_name_macro(WordPtr(vals.nodes.value(node)), {prefix, t});
          restart = true;
          return true;
        }
        macro = WordPtr(vals.nodes.value(node));
        mem.inc_payload(macro);
        suffix_head = t;
        suffix_tail = t;
        head = prefix;
        looking = false;
      }
    }
    next_token();
    if (input.tok_cmd == OpenBracket) scan_subscript();
    if (!is_suffix_token(input.tok_cmd)) break;
    t = make_suffix_token();
    WordPtr& end = macro != no_word ? suffix_tail : tail;
    mem.set_chain(end, t);
    end = t;
  }
  if (macro != no_word) {
    // The name before the macro, the macro's own token, and the rest.
    input.push_back_token();
    WordPtr rest = mem.chain(suffix_head);
    mem.set_chain(suffix_head, no_word);
    call_name_macro(macro, {head, suffix_head, rest});
    vals.release_token_list(macro);
    restart = true;
    return true;
  }
  return take_variable(head, target_here);
}

// Token list `head` is cut before its node t; returns what stays before t
// (head, or no_word when t was first).
WordPtr Expressions::cut_before(WordPtr head, WordPtr t) {
  WordMemory& mem = in_.memory;
  if (t == head) return no_word;
  WordPtr before = head;
  while (mem.chain(before) != t) before = mem.chain(before);
  mem.set_chain(before, no_word);
  return head;
}

// The current token (a numeric subscript, a tag or an internal quantity) as
// a one-token node of a name.
WordPtr Expressions::make_suffix_token() {
  InputStack& input = in_.input;
  if (input.tok_cmd == NumericConst) return in_.values.make_number_token(input.tok_mod);
  WordPtr t = in_.memory.take_word();
  in_.memory.set_payload(t, input.tok_sym);
  return t;
}

// Calls a macro met in a name with its arguments (token lists, or no_word)
// and reads the first token of its expansion.
void Expressions::call_name_macro(WordPtr macro, std::initializer_list<WordPtr> args) {
  call_macro(macro, in_.expander.argument_list(args), 0);
  next_token();
}

// The name `head` of a variable that is no macro: the token list itself
// when the target of an assignment follows (the primary ends; returns
// false), else the variable's value, or an error when the name leads to no
// variable. The list is given back in the second case.
bool Expressions::take_variable(WordPtr head, CommandCode target_here) {
  InputStack& input = in_.input;
  Values& vals = in_.values;
  if (input.tok_cmd == target_here) {
    vals.current_type = TokenListValue;
    vals.current_value = head;
    return false;
  }
  WordPtr p = vals.locate_variable(head);
  if (p != no_word) {
    vals.copy_into_current(p);
  } else {
    Errors& err = in_.errors;
    err.error_head(P::VariableIntro);
    input.show_tokens(head, no_word, 1000, 0);
    in_.printer.emit_string(P::VariableObliterated);
    err.set_help({P::HelpObliterated1, P::HelpObliterated2,
                  P::HelpObliteratedZero1, P::HelpObliteratedZero2,
                  P::HelpObliteratedZero3});
    err.error_advance_discard(0);
  }
  vals.free_token_list(head);
  return true;
}

void Expressions::parse_suffix() {
  InputStack& input = in_.input;
  Values& vals = in_.values;
  WordMemory& mem = in_.memory;
  WordPtr head = no_word;
  WordPtr tail = no_word;
  for (;;) {
    if (input.tok_cmd == OpenBracket) {
      next_token();
      parse_expression();
      if (vals.current_type != NumericKnown) improper_subscript();
      if (input.tok_cmd != CloseBracket) {
        Errors& err = in_.errors;
        err.report_missing_token(']');
        err.set_help({P::HelpMissingBracketSubscript,
                      P::HelpMissingBracketGeneric, P::HelpInsertedToken});
        err.error_and_reread();
      }
      input.tok_cmd = NumericConst;
      input.tok_mod = vals.current_value;
    }
    WordPtr t;
    if (input.tok_cmd == NumericConst)
      t = vals.make_number_token(input.tok_mod);
    else if (input.tok_cmd == TagSymbol || input.tok_cmd == InternalVar) {
      t = mem.take_word();
      mem.set_payload(t, input.tok_sym);
    } else {
      break;
    }
    if (tail == no_word)
      head = t;
    else
      mem.set_chain(tail, t);
    tail = t;
    next_token();
  }
  vals.current_type = TokenListValue;
  vals.current_value = head;
}

// --- The three upper levels ---------------------------------------------------------------

// One binary operator of a level, whose right operand `parse_operand`
// reads: the operator itself, or a macro defined as an operator of this
// level (macro_cmd). True when a macro was called: its expansion is then
// read from the start of the level again.
bool Expressions::apply_level_operator(CommandCode macro_cmd,
                                       void (Expressions::*parse_operand)()) {
  InputStack& input = in_.input;
  Values& vals = in_.values;
  WordPtr p = vals.stash_current();
  uint16_t c = uint16_t(mod());
  WordPtr macro = no_word;
  Symbol name = 0;
  if (input.tok_cmd == macro_cmd) {
    macro = WordPtr(c);
    name = input.tok_sym;
    in_.memory.inc_payload(macro);
  }
  next_token();
  (this->*parse_operand)();
  if (macro == no_word) {
    in_.operators.apply_binary(p, Operation(c));
    return false;
  }
  input.push_back_token();
  call_binary_macro(p, macro, name);
  vals.release_token_list(macro);
  next_token();
  return true;
}

void Expressions::parse_secondary() {
  InputStack& input = in_.input;
  for (;;) {
    if (!starts_primary(input.tok_cmd)) bad_expression(P::BadSecondaryStart);
    parse_primary();
    bool restarted = false;
    while (!restarted && input.tok_cmd >= AndWord && input.tok_cmd <= SecondaryOp)
      restarted = apply_level_operator(PrimaryDefMacro, &Expressions::parse_primary);
    if (!restarted) return;
  }
}

void Expressions::parse_tertiary() {
  InputStack& input = in_.input;
  for (;;) {
    if (!starts_primary(input.tok_cmd)) bad_expression(P::BadTertiaryStart);
    parse_secondary();
    if (in_.values.current_type == PenFromPath) in_.operators.pending_pen_to_pen();
    bool restarted = false;
    while (!restarted && input.tok_cmd >= SignOp && input.tok_cmd <= TertiaryOp)
      restarted = apply_level_operator(SecondaryDefMacro, &Expressions::parse_secondary);
    if (!restarted) return;
  }
}

void Expressions::parse_expression() {
  InputStack& input = in_.input;
  Values& vals = in_.values;
  CommandCode target_here = target_flag;
  for (;;) {
    if (!starts_primary(input.tok_cmd)) bad_expression(P::BadExpressionStart);
    parse_tertiary();
    bool restarted = false;
    while (!restarted && input.tok_cmd >= OpenBrace && input.tok_cmd <= EqualsSign) {
      CommandCode c0 = input.tok_cmd;
      // An equals sign after the target of an assignment or equation is the
      // statement's, not a relation.
      if (c0 == EqualsSign && target_here == AssignSign) return;
      bool path_operand = vals.current_type == PairTuple || vals.current_type == PathKnown;
      if (c0 == OpenBrace || c0 == JoinOp || (c0 == ConcatSign && path_operand)) {
        if (!path_operand) return;
        build_path();
        continue;
      }
      restarted = apply_level_operator(TertiaryDefMacro, &Expressions::parse_tertiary);
    }
    if (!restarted) return;
  }
}

void Expressions::read_condition() {
  Values& vals = in_.values;
  next_token();
  parse_expression();
  if (vals.current_type != BooleanKnown) {
    Errors& err = in_.errors;
    err.show_bad_expression(no_word, P::UndefinedCondition);
    err.set_help({P::HelpUndefinedCondition1, P::HelpUndefinedCondition2});
    err.error_advance_discard(false_code);
    vals.current_type = BooleanKnown;
  }
}

// --- Paths ------------------------------------------------------------------------------

SideKind Expressions::parse_direction(int32_t& value) {
  InputStack& input = in_.input;
  Values& vals = in_.values;
  Errors& err = in_.errors;
  SideKind kind;
  next_token();
  if (input.tok_cmd == CurlWord) {
    next_token();
    parse_expression();
    if (vals.current_type != NumericKnown || vals.current_value < 0) {
      err.show_bad_expression(no_word, P::ImproperBend);
      err.set_help({P::HelpImproperBend});
      err.error_advance_discard(unity);
    }
    kind = given_curl;
    value = vals.current_value;
  } else {
    parse_expression();
    Scaled x;
    Scaled y;
    if (vals.current_type > PairTuple) {
      if (vals.current_type != NumericKnown) {
        err.show_bad_expression(no_word, P::UndefinedCoordX);
        err.set_help({P::HelpUndefinedCoordX, P::HelpCoordZero1,
                      P::HelpCoordZero2, P::HelpCoordZero3,
                      P::HelpCoordZero4});
        err.error_advance_discard(0);
      }
      x = vals.current_value;
      if (input.tok_cmd != CommaSign) {
        err.report_missing_token(',');
        err.set_help(
            {P::HelpMissingDirectionComma1, P::HelpMissingDirectionComma2});
        err.error_and_reread();
      }
      next_token();
      parse_expression();
      if (vals.current_type != NumericKnown) {
        err.show_bad_expression(no_word, P::UndefinedCoordY);
        err.set_help({P::HelpUndefinedCoordY, P::HelpCoordZero1,
                      P::HelpCoordZero2, P::HelpCoordZero3,
                      P::HelpCoordZero4});
        err.error_advance_discard(0);
      }
      y = vals.current_value;
    } else {
      in_.operators.require_pair();
      x = in_.operators.pair_x;
      y = in_.operators.pair_y;
    }
    if (x == 0 && y == 0) {
      kind = free_side;
    } else {
      kind = given_direction;
      value = in_.arith.vector_angle(x, y);
    }
  }
  if (input.tok_cmd != CloseBrace) {
    err.report_missing_token('}');
    err.set_help({P::HelpMissingBrace1, P::HelpMissingBrace2,
                  P::HelpInsertedToken});
    err.error_and_reread();
  }
  next_token();
  return kind;
}

Scaled Expressions::read_tension() {
  InputStack& input = in_.input;
  Values& vals = in_.values;
  bool at_least = input.tok_cmd == AtLeastWord;
  if (at_least) next_token();
  parse_primary();
  if (vals.current_type != NumericKnown || vals.current_value < least_tension) {
    Errors& err = in_.errors;
    err.show_bad_expression(no_word, P::ImproperTaut);
    err.set_help({P::HelpImproperTaut});
    err.error_advance_discard(unity);
  }
  return at_least ? -vals.current_value : vals.current_value;
}

// The register (a pair or a path) as a list of knots open at both ends:
// returns the first knot and sets last; a cyclic path gets a copy of its
// first knot at the end. The register becomes void.
WordPtr Expressions::take_path_operand(WordPtr& last) {
  Values& vals = in_.values;
  KnotNodes& kn = in_.operators.knots;
  WordPtr first;
  if (vals.current_type == PathKnown) {
    first = vals.current_node();
    vals.current_type = VoidResult;
  } else {
    first = in_.operators.pair_knot();
  }
  last = first;
  while (kn.next(last) != first) last = kn.next(last);
  if (kn.in_kind(first) != end_of_path) {
    WordPtr copy = kn.duplicate_knot(first);
    kn.set_next(last, copy);
    last = copy;
  }
  kn.set_in_kind(first, free_side);
  kn.set_out_kind(last, free_side);
  return first;
}

// A path expression: the operand in the register, then joins and knots
// until a token that continues no path. Each join gives the side that its
// next knot is entered by; a concatenation splices two touching knots into
// one; the finished path gets its end sides and its control points.
void Expressions::build_path() {
  InputStack& input = in_.input;
  KnotNodes& kn = in_.operators.knots;
  WordPtr last;
  WordPtr first = take_path_operand(last);
  bool closed = false;
  CommandCode join;
  for (;;) {
    JoinSide side;
    join = read_join(last, side);
    if (join != JoinOp && join != ConcatSign) break;
    WordPtr next;
    WordPtr next_last;
    if (input.tok_cmd == CycleWord) {
      closed = true;
      next_token();
      next = next_last = first;
      if (join == ConcatSign && first == last) {
        join = JoinOp;
        kn.set_out_y(last, unity);
        side.y = unity;
      }
    } else {
      parse_tertiary();
      next = take_path_operand(next_last);
    }
    if (join == ConcatSign && (kn.x(last) != kn.x(next) || kn.y(last) != kn.y(next))) {
      Errors& err = in_.errors;
      err.error_head(P::CurvesDontTouch);
      err.set_help({P::HelpCurvesDontTouch1, P::HelpCurvesDontTouch2,
                    P::HelpCurvesDontTouch3});
      err.error_then_advance();
      join = JoinOp;
      kn.set_out_y(last, unity);
      side.y = unity;
    }
    if (kn.out_kind(next) == free_side &&
        (side.kind == given_curl || side.kind == given_direction)) {
      kn.set_out_kind(next, side.kind);
      kn.set_out_x(next, side.x);
    }
    if (join == ConcatSign) {
      splice_touching_knots(last, next, side);
      if (next_last == next) next_last = last;
    } else {
      link_knots(last, next, side);
    }
    last = next_last;
    if (closed || input.tok_cmd < OpenBrace || input.tok_cmd > ConcatSign) break;
  }
  // A cycle closed by a concatenation spliced the first knot into the last.
  if (closed && join == ConcatSign) first = last;
  finish_path(first, last, closed);
}

// One join after knot `last`, with the directions on either side of it:
// `{dir} .. tension a and b .. {dir}`, `.. controls u and v ..`, a plain
// `..`, or a concatenation `&`. The direction before, the tensions and the
// first control point go into the out side of `last`; what the next knot is
// entered by goes into `side`. Returns the join (JoinOp or ConcatSign) with
// the token after it current, or any other command when no join follows.
CommandCode Expressions::read_join(WordPtr last, JoinSide& side) {
  InputStack& input = in_.input;
  KnotNodes& kn = in_.operators.knots;
  if (input.tok_cmd == OpenBrace) {
    int32_t v = 0;
    SideKind before = parse_direction(v);
    if (before != free_side) {
      kn.set_out_kind(last, before);
      kn.set_out_x(last, v);
      if (kn.in_kind(last) == free_side) {
        kn.set_in_kind(last, before);
        kn.set_in_x(last, v);
      }
    }
  }
  CommandCode join = input.tok_cmd;
  if (join == JoinOp) {
    next_token();
    bool checked = true;
    if (input.tok_cmd == TensionWord) {
      read_tensions(last, side);
    } else if (input.tok_cmd == ControlsWord) {
      read_controls(last, side);
    } else {
      kn.set_out_y(last, unity);
      side.y = unity;
      input.push_back_token();
      checked = false;
    }
    if (checked && input.tok_cmd != JoinOp) {
      Errors& err = in_.errors;
      err.report_missing_token(P::PrimJoin);
      err.set_help({P::HelpMissingJoinAfter});
      err.error_and_reread();
    }
  } else if (join != ConcatSign) {
    return join;
  }
  // A direction after the join; it does not count after explicit control
  // points.
  next_token();
  if (input.tok_cmd == OpenBrace) {
    int32_t v = 0;
    SideKind after = parse_direction(v);
    if (kn.out_kind(last) != fixed_controls) {
      side.kind = after;
      side.x = v;
    }
  } else if (kn.out_kind(last) != fixed_controls) {
    side.kind = free_side;
    side.x = 0;
  }
  return join;
}

// `tension a` or `tension a and b`, the tension word current: a leaves
// `last`, b (a when absent) enters the next knot.
void Expressions::read_tensions(WordPtr last, JoinSide& side) {
  KnotNodes& kn = in_.operators.knots;
  next_token();
  kn.set_out_y(last, read_tension());
  if (in_.input.tok_cmd == AndWord) {
    next_token();
    side.y = read_tension();
  } else {
    side.y = kn.out_y(last);
  }
}

// `controls u` or `controls u and v`, the controls word current: u is the
// control point after `last`, v (u when absent) the one before the next knot.
void Expressions::read_controls(WordPtr last, JoinSide& side) {
  KnotNodes& kn = in_.operators.knots;
  Operators& ops = in_.operators;
  kn.set_out_kind(last, fixed_controls);
  side.kind = fixed_controls;
  next_token();
  parse_primary();
  ops.require_pair();
  kn.set_out_x(last, ops.pair_x);
  kn.set_out_y(last, ops.pair_y);
  if (in_.input.tok_cmd == AndWord) {
    next_token();
    parse_primary();
    ops.require_pair();
    side.x = ops.pair_x;
    side.y = ops.pair_y;
  } else {
    side.x = kn.out_x(last);
    side.y = kn.out_y(last);
  }
}

// `last & next` where the two knots touch: they become one knot, entered
// as `last` is and left as `next` is; `next` is given back. A side left
// free on either part becomes a curl of 1, so the splice keeps its corner.
void Expressions::splice_touching_knots(WordPtr last, WordPtr next, const JoinSide& side) {
  KnotNodes& kn = in_.operators.knots;
  if (kn.in_kind(last) == free_side && kn.out_kind(last) == free_side) {
    kn.set_in_kind(last, given_curl);
    kn.set_in_x(last, unity);
  }
  if (kn.out_kind(next) == free_side && side.kind == free_side) {
    kn.set_out_kind(next, given_curl);
    kn.set_out_x(next, unity);
  }
  kn.set_out_kind(last, kn.out_kind(next));
  kn.set_out_x(last, kn.out_x(next));
  kn.set_out_y(last, kn.out_y(next));
  kn.set_next(last, kn.next(next));
  in_.memory.give_block(next, knot_node_size);
}

// `last .. next`: the next knot follows `last` and is entered by `side`; a
// direction or curl that entered `last` and that nothing else set leaves it
// too.
void Expressions::link_knots(WordPtr last, WordPtr next, const JoinSide& side) {
  KnotNodes& kn = in_.operators.knots;
  if (kn.out_kind(last) == free_side &&
      (kn.in_kind(last) == given_curl || kn.in_kind(last) == given_direction)) {
    kn.set_out_kind(last, kn.in_kind(last));
    kn.set_out_x(last, kn.in_x(last));
  }
  kn.set_next(last, next);
  kn.set_in_y(next, side.y);
  if (side.kind != free_side) {
    kn.set_in_x(next, side.x);
    kn.set_in_kind(next, side.kind);
  }
}

// The knots from `first` to `last` become the register's path. An open
// path gets its two ends (a free side next to an end becomes a curl of 1)
// and is linked into a ring; then every side gets its control points.
void Expressions::finish_path(WordPtr first, WordPtr last, bool closed) {
  KnotNodes& kn = in_.operators.knots;
  if (!closed) {
    kn.set_in_kind(first, end_of_path);
    kn.curl_free_out(first);
    kn.set_out_kind(last, end_of_path);
    kn.curl_free_in(last);
    kn.set_next(last, first);
  }
  in_.values.current_type = PathKnown;
  in_.values.current_value = first;
  in_.controls.choose_controls(first);
}

}  // namespace sv
