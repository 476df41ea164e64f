// Macro definitions and calls, the name a call is reported under, and the
// dispatch of every expandable command.
#include "interp/input/expander.h"

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {

namespace {

namespace P = PoolString;

// Limits of what a call trace prints.
constexpr int32_t whole_macro_limit = 100000;
// Limits the variable name printed by emit_macro_caller; the macro text in trace_call gets the
// larger limit.
constexpr int32_t argument_limit = 1000;

}  // namespace

void Expander::init_expander() {
  cond_stack = no_word;
  cond_limit = limit_none;
  cond_kind = 0;
  cond_line = 0;
  loop_stack = no_word;
}

// Returns the new last node, not the head. With tail no_word it starts a list, so a caller that
// needs the head must keep that first result.
WordPtr Expander::append_word(WordPtr tail, uint16_t payload) {
  WordMemory& mem = in_.memory;
  const WordPtr p = mem.take_word();
  mem.set_payload(p, payload);
  mem.set_chain(p, no_word);
  if (tail != no_word) mem.set_chain(tail, p);
  return p;
}

// The count is the payload of the definition's first node and starts at 0, so 0 stands for a list
// with one owner, not for an unused one.
void Expander::add_macro_ref(WordPtr def) { in_.memory.inc_payload(def); }

void Expander::release_macro(WordPtr def) { in_.values.release_token_list(def); }

// --- Symbols and signs of headings ---------------------------------------------

void Expander::read_symbol_token() {
  InputStack& input = in_.input;
  Errors& errors = in_.errors;
  // The loop ends only on a symbol from 1 to forbidden_symbol. After an error the current token is
  // turned into forbidden_symbol, which passes this test itself, so reading it back ends the loop.
  for (;;) {
    input.read_token();
    if (input.tok_sym != 0 && input.tok_sym <= forbidden_symbol) return;
    errors.error_head(P::MissingSymbol);
    errors.set_help({input.tok_sym != 0 ? P::HelpLockedSymbol : P::HelpMissingSymbol1,
                     P::HelpMissingSymbol2, P::HelpMissingSymbol3});
    // A string constant carries a reference to its string. It is given up here because the token
    // is about to be overwritten, and the test has to come before tok_sym changes, since tok_sym 0
    // is what marks a token that is not a symbol.
    if (input.tok_sym == 0 && input.tok_cmd == StringConst)
      in_.pool.release_string_ref(input.tok_mod);
    input.tok_sym = forbidden_symbol;
    errors.error_and_insert();
  }
}

void Expander::read_symbol_and_forget() {
  read_symbol_token();
  in_.symbols.forget_symbol(in_.input.tok_sym, false);
}

void Expander::require_equals_sign() {
  InputStack& input = in_.input;
  // Both signs are accepted alike, so a heading may end with either one. On an error the token is
  // kept for rereading, and the callers go on as if the sign had been there.
  if (input.tok_cmd == EqualsSign || input.tok_cmd == AssignSign) return;
  Errors& errors = in_.errors;
  errors.report_missing_token('=');
  errors.set_help({P::HelpMissingEquals1, P::HelpMissingEquals2, P::HelpMissingEquals3,
                   P::HelpMissingEquals4, P::HelpMissingEquals5});
  errors.error_and_reread();
}

void Expander::match_closing_delimiter(Symbol left, Symbol right) {
  InputStack& input = in_.input;
  // A closing delimiter stores its left partner in tok_mod, so comparing it with left checks the
  // pair and not just the kind of token.
  if (input.tok_cmd == CloseDelimiter && input.tok_mod == left) return;
  Errors& errors = in_.errors;
  const StrNumber right_name = in_.symbols.sym_name(right);
  if (input.tok_sym == right) {  // it was redefined, but it is taken as the closer
    errors.error_head(P::TheSymbolIntro);
    in_.printer.emit_string(right_name);
    in_.printer.emit_string(P::NoLongerDelimiter);
    errors.set_help(
        {P::HelpNoLongerDelimiter1, P::HelpNoLongerDelimiter2, P::HelpNoLongerDelimiter3});
    errors.report_error();
    return;
  }
  // Unlike the redefined closer above, which is used up, the token found here is read again: it
  // probably belongs to what follows the missing delimiter.
  errors.report_missing_token(right_name);
  errors.set_help({P::HelpMissingDelimiter1, P::HelpMissingDelimiter2});
  errors.error_and_reread();
}

WordPtr Expander::scan_declared_variable() {
  InputStack& input = in_.input;
  SymbolTable& symbols = in_.symbols;
  read_symbol_token();
  const Symbol x = input.tok_sym;
  // The first symbol has to be a tag to serve as the root of a variable, so any other meaning is
  // dropped before the suffixes are read.
  if (symbols.command_code(x) != TagSymbol) symbols.forget_symbol(x, false);
  const WordPtr head = append_word(no_word, x);
  WordPtr tail = head;
  for (;;) {
    input.read_expanded_token();
    if (input.tok_sym == 0) break;
    if (input.tok_cmd == TagSymbol || input.tok_cmd == InternalVar) {
      tail = append_word(tail, input.tok_sym);
      continue;
    }
    if (input.tok_cmd != OpenBracket) break;
    // Only "[]" belongs to a declared name; a bracket with anything else in
    // it is left for the caller.
    const Symbol bracket = input.tok_sym;
    // Telling "[]" from a subscript takes one token of lookahead. For "x[]" the list becomes x,
    // collective_key. For "x[1]" the 1 is pushed back and the bracket is made current again from
    // its saved symbol, so the caller sees "[" with the 1 still to be read.
    input.read_expanded_token();
    if (input.tok_cmd != CloseBracket) {
      input.push_back_token();
      input.tok_sym = bracket;
      input.tok_cmd = OpenBracket;
      input.tok_mod = symbols.sym_meaning(bracket);
      break;
    }
    tail = append_word(tail, collective_key);
  }
  // Expanding the suffixes may have given x another meaning.
  if (symbols.command_code(x) != TagSymbol) symbols.forget_symbol(x, false);
  // This comes after the second check because forgetting a symbol can leave it without a value
  // node. Callers may then look the name up from its root. The returned list belongs to the
  // caller, which has to free it.
  if (symbols.sym_meaning(x) == no_word) in_.values.make_root(x);
  return head;
}

// --- Bodies ---------------------------------------------------------------------

WordPtr Expander::collect_body(CommandCode terminator, const Substitutions& substitutions,
                               WordPtr tail, int suffix_count) {
  InputStack& input = in_.input;
  WordMemory& mem = in_.memory;
  // The scratch node acts as a dummy head, so the first token is linked like the others. If the
  // body is empty, last is still this node when tail is attached, and the result is tail itself.
  WordPtr last = second_scratch_head;
  mem.set_chain(last, no_word);
  // The opening token was read by the caller, hence 1. A terminator command with nonzero tok_mod
  // opens a level and one with 0 closes it: a definition nested in the body takes the balance 1,
  // 2, 1, and the last closing token takes it to 0. The inner opening and closing tokens are
  // stored as body text; only the last one is dropped.
  int balance = 1;
  for (;;) {
    input.read_token();
    if (input.tok_sym != 0) {
      // The first entry with the symbol wins, so if two parameters share a name, the body refers
      // to the one declared earlier.
      for (const auto& [symbol, reference] : substitutions) {
        if (symbol != input.tok_sym) continue;
        // A parameter reference is never a terminator.
        input.tok_sym = reference;
        input.tok_cmd = NoOpCmd;
        break;
      }
    }
    if (input.tok_cmd == terminator) {
      if (input.tok_mod != 0)
        ++balance;
      else if (--balance == 0)
        break;
    } else if (input.tok_cmd == MacroBodyMark) {
      // The token after a quote mark is stored just as read: it skips both the substitution above
      // and the balance count, so a quoted parameter name or terminator is plain body text. The
      // quote mark itself is not stored. Other marks up to suffix_count become suffix references,
      // mark 1 giving suffix_param_base and mark 2 the one after it; a higher mark is kept as it
      // stands.
      if (input.tok_mod == QuoteNext)
        input.read_token();
      else if (input.tok_mod <= suffix_count)
        input.tok_sym = static_cast<Symbol>(suffix_param_base - 1 + input.tok_mod);
    }
    const WordPtr p = input.token_from_current();
    mem.set_chain(last, p);
    last = p;
  }
  mem.set_chain(last, tail);
  const WordPtr body = mem.chain(second_scratch_head);
  mem.set_chain(second_scratch_head, no_word);  // the list has its owner now
  return body;
}

// --- Definitions ------------------------------------------------------------------

void Expander::count_parameter(int& k) {
  if (++k == InputStack::max_macro_args)
    in_.errors.capacity_error(P::MacroArgStackName, InputStack::max_macro_args);
}

// Groups of delimited parameters: "(" kind name, name ... ")". Each gets a
// parameter token in the macro (after tail) and a substitution.
void Expander::read_delimited_parameters(WordPtr& tail, Substitutions& subs, int& k) {
  InputStack& input = in_.input;
  Errors& errors = in_.errors;
  // Each pass handles one group and ends with the token after its closing delimiter, so groups may
  // follow one another directly. On return the current token is the first one that does not open a
  // group.
  while (input.tok_cmd == OpenDelimiter) {
    const Symbol left = input.tok_sym;
    const Symbol right = static_cast<Symbol>(input.tok_mod);
    input.read_token();
    uint16_t base = ValueParam;
    if (input.tok_cmd == ParamKindWord && input.tok_mod >= ValueParam) {
      base = static_cast<uint16_t>(input.tok_mod);
    } else {
      // The parameter kind falls back to ValueParam, and the token is read again because it is
      // most likely the parameter's name.
      errors.error_head(P::MissingParamKind);
      errors.set_help({P::HelpMissingParamKind});
      errors.error_and_reread();
    }
    do {
      // k is not reset between groups, so a reference encodes both kind and position. With k at 0,
      // a value group of two names followed by a TailParam group of one gives ValueParam,
      // ValueParam + 1 and TailParam + 2.
      const auto reference = static_cast<uint16_t>(base + k);
      tail = append_word(tail, reference);
      read_symbol_token();
      subs.emplace_back(input.tok_sym, reference);
      count_parameter(k);
      input.read_token();
    } while (input.tok_cmd == CommaSign);
    match_closing_delimiter(left, right);
    input.read_token();
  }
}

// The undelimited parameter, if the heading has one (it has no parameter
// token): returns the macro's kind.
uint16_t Expander::read_undelimited_parameter(Substitutions& subs, int& k) {
  InputStack& input = in_.input;
  if (input.tok_cmd != ParamKindWord) return MacroPlain;
  const auto c = static_cast<uint16_t>(input.tok_mod);
  uint16_t kind;
  uint16_t reference;
  // Kind words below ValueParam have the same codes as the macro kinds MacroPrimary to
  // MacroTertiary, so c is used as the kind directly. They differ only in how the argument is
  // parsed; in the body each is an ordinary value reference.
  if (c < ValueParam) {  // a primary, secondary or tertiary, given as a value
    kind = c;
    reference = static_cast<uint16_t>(ValueParam + k);
  } else {
    kind = c == ValueParam ? MacroExpr : c == TailParam ? MacroSuffix : MacroText;
    reference = static_cast<uint16_t>(c + k);
  }
  read_symbol_token();
  subs.emplace_back(input.tok_sym, reference);
  count_parameter(k);
  input.read_token();
  // Only a plain expression parameter can be followed by a second one. That one is a value too and
  // takes the next position.
  if (kind == MacroExpr && input.tok_cmd == OfWord) {
    kind = MacroExprOn;
    read_symbol_token();
    subs.emplace_back(input.tok_sym, static_cast<uint16_t>(ValueParam + k));
    count_parameter(k);
    input.read_token();
  }
  return kind;
}

void Expander::define_macro() {
  InputStack& input = in_.input;
  WordMemory& mem = in_.memory;
  Values& values = in_.values;
  const bool plain = input.tok_mod == DefinePlain;
  // The list is built as reference count, parameter tokens, kind node, body. call_macro walks it
  // in this order, so the order here and there must agree.
  const WordPtr def = append_word(no_word, 0);  // the reference count
  WordPtr target = no_word;
  int suffix_count = 0;
  if (plain) {
    read_symbol_and_forget();
    input.scanner_subject = input.tok_sym;
    in_.symbols.set_equivalent(input.tok_sym, UserMacro, def);
    input.read_token();
    input.scanner_state = scan_operator_macro;
  } else {
    const WordPtr name = scan_declared_variable();
    // Old variables under this name are discarded before the lookup, so that the node found is one
    // that can take the macro. The name list is needed by both calls and is freed only after them.
    in_.declarations.discard_matching_variables(name);
    target = values.locate_variable(name);
    values.free_token_list(name);
    if (target == no_word) {
      Errors& errors = in_.errors;
      errors.error_head(P::VarMacroOnMacro);
      errors.set_help({P::HelpVarMacroOnMacro1, P::HelpVarMacroOnMacro2});
      errors.report_error();
      target = bad_definition_root;
    }
    input.scanner_state = scan_variable_macro;
    input.scanner_subject = target;
    suffix_count = 2;
    if (input.tok_cmd == MacroBodyMark && input.tok_mod == SuffixPart) {
      suffix_count = 3;
      input.read_token();
    }
    // The node's type records whether the heading had the suffix mark, and its value is the
    // definition's first node, so the variable now holds the macro.
    values.nodes.set_type(target, suffix_count == 3 ? SuffixMacro : PlainMacro);
    values.nodes.set_value(target, def);
  }
  WordPtr tail = def;
  Substitutions subs;
  int k = 0;
  read_delimited_parameters(tail, subs, k);
  const uint16_t kind = read_undelimited_parameter(subs, k);
  require_equals_sign();
  tail = append_word(tail, kind);
  WordPtr body_tail = no_word;
  if (!plain) {  // the body of a variable macro is a group
    tail = append_word(tail, in_.symbols.begin_group_symbol);
    body_tail = append_word(no_word, in_.symbols.end_group_symbol);
  }
  // The kind node, or the group opener after it, is the last node so far, and the body is linked
  // behind it. For a variable macro, body_tail closes that group at the body's end.
  mem.set_chain(tail, collect_body(DefineMacroCmd, subs, body_tail, suffix_count));
  if (target == bad_definition_root) {
    values.free_token_list(def);
    values.nodes.set_type(target, TypeUnset);
    values.nodes.set_value(target, 0);
  }
  // The scanner is back in its plain state before the next read, because that read expands and
  // goes on into the text after the definition.
  input.scanner_state = scan_plain;
  input.read_expanded_token();
}

void Expander::define_operator_macro() {
  InputStack& input = in_.input;
  WordMemory& mem = in_.memory;
  const auto command = static_cast<uint16_t>(input.tok_mod);
  Substitutions subs;
  read_symbol_token();
  // The left operand gets ValueParam and the right one ValueParam + 1, which is also the order in
  // which the operands have to stand in call_macro's args.
  subs.emplace_back(input.tok_sym, ValueParam);
  read_symbol_and_forget();
  const Symbol op = input.tok_sym;
  input.scanner_subject = op;
  read_symbol_token();
  subs.emplace_back(input.tok_sym, ValueParam + 1);
  input.read_token();
  require_equals_sign();
  input.scanner_state = scan_operator_macro;
  // The list has no parameter tokens and its kind is MacroPlain, so a call scans nothing itself:
  // both operands arrive through args, already evaluated.
  const WordPtr def = append_word(no_word, 0);
  const WordPtr kind = append_word(def, MacroPlain);
  mem.set_chain(kind, collect_body(DefineMacroCmd, subs, no_word, 0));
  input.scanner_state = scan_plain;
  // The operator gets its command only now, with the body complete; until then the symbol is
  // without its old meaning.
  in_.symbols.set_equivalent(op, command, def);
  input.read_expanded_token();
}

// --- Calls -------------------------------------------------------------------------

WordPtr Expander::argument_list(std::initializer_list<WordPtr> arguments) {
  WordPtr head = no_word;
  WordPtr tail = no_word;
  for (WordPtr a : arguments) {
    tail = append_word(tail, a);
    if (head == no_word) head = tail;
  }
  return head;
}

void Expander::call_macro(WordPtr def, WordPtr args, Symbol name) {
  WordMemory& mem = in_.memory;
  InputStack& input = in_.input;
  // Arguments given by the caller are counted and come first; those scanned below are appended, so
  // positions run on across both.
  ArgumentList list{args, no_word, 0};
  for (WordPtr p = args; p != no_word; p = mem.chain(p)) {
    list.tail = p;
    ++list.count;
  }
  WordPtr r = mem.chain(def);
  // Scanning the arguments expands other macros and may redefine this one. The extra reference
  // keeps the token list alive while r still points into it.
  add_macro_ref(def);
  if (in_.symbols.internal[int_trace_macros] > 0) trace_call(def, args, name, list.count);

  // Delimited arguments.
  Symbol left = 0;
  Symbol right = 0;
  input.tok_cmd = CommaSign + 1;  // anything but a comma
  // Parameter tokens have payloads from expr_param_base up, while the kind node holds a small kind
  // code, so the walk stops at the kind node without a count.
  while (mem.payload(r) >= expr_param_base) {
    read_delimited_argument(mem.payload(r), mem.chain(r), list, name, left, right);
    r = mem.chain(r);
  }
  // After the last delimited parameter a comma is still current, so the call offers more arguments
  // than the macro takes.
  if (input.tok_cmd == CommaSign) {
    // The comma stands for the closing delimiter.
    Errors& errors = in_.errors;
    Printer& pr = in_.printer;
    errors.error_head(P::TooManyArguments);
    emit_macro_caller(list.head, name);
    pr.emit_char(';');
    pr.start_line_with(P::HelpTooManyArgumentsMissing);
    pr.emit_string(in_.symbols.sym_name(right));
    pr.emit_string(P::MissingTokenTail);
    errors.set_help({P::HelpTooManyArguments1, P::HelpTooManyArguments2, P::HelpArgumentRepair});
    errors.report_error();
  }
  const uint16_t kind = mem.payload(r);
  if (kind != MacroPlain) read_undelimited_argument(kind, list, name);
  feed_macro(def, mem.chain(r), list, name);
}

// One argument in delimiters, for the parameter reference ref; next_ref is
// the node after the parameter's, to tell whether another delimited one
// follows. left and right are the delimiters of the group being read.
void Expander::read_delimited_argument(uint16_t ref, WordPtr next_ref, ArgumentList& list,
                                       Symbol name, Symbol& left, Symbol& right) {
  InputStack& input = in_.input;
  Errors& errors = in_.errors;
  Values& values = in_.values;
  // A comma means that the group is still open: left and right keep their values from the previous
  // argument, and no opening delimiter is looked for.
  if (input.tok_cmd != CommaSign) {
    input.read_expanded_token();
    if (input.tok_cmd != OpenDelimiter) {
      errors.error_head(P::MissingArgument);
      emit_macro_caller(list.head, name);
      errors.set_help({P::HelpMissingArgument1, P::HelpMissingArgument2, P::HelpMissingArgument3});
      if (ref >= suffix_param_base) {
        values.current_type = TokenListValue;
        values.current_value = no_word;
      } else {
        values.current_type = NumericKnown;
        values.current_value = 0;
      }
      errors.error_and_reread();
      input.tok_cmd = CloseDelimiter;  // as if the group had ended
      append_argument(list, ref);
      return;
    }
    left = input.tok_sym;
    right = static_cast<Symbol>(input.tok_mod);
  }
  // The reference ranges ascend from values through suffixes to texts, so the tests go from the
  // top down. A text is read unexpanded, which is why the expanded read happens only in the other
  // branch.
  if (ref >= text_param_base) {
    read_text_argument(left, right);
  } else {
    input.read_expanded_token();
    if (ref >= suffix_param_base)
      in_.expressions.parse_suffix();
    else
      in_.expressions.parse_expression();
  }
  if (input.tok_cmd != CommaSign && !(input.tok_cmd == CloseDelimiter && input.tok_mod == left)) {
    // What is missing depends on the next node: another parameter token calls for a comma, the
    // kind node for the closing delimiter. Setting CommaSign afterwards makes the next call go on
    // in the same group.
    if (in_.memory.payload(next_ref) >= expr_param_base) {
      errors.report_missing_token(',');
      errors.set_help({P::HelpMissingComma1, P::HelpMissingComma2, P::HelpArgumentRepair});
      errors.error_and_reread();
      input.tok_cmd = CommaSign;
    } else {
      errors.report_missing_token(in_.symbols.sym_name(right));
      errors.set_help({P::HelpMissingCloser, P::HelpArgumentRepair});
      errors.error_and_reread();
    }
  }
  append_argument(list, ref);
}

void Expander::read_undelimited_argument(uint16_t kind, ArgumentList& list, Symbol name) {
  InputStack& input = in_.input;
  Errors& errors = in_.errors;
  if (kind < MacroText) {
    input.read_expanded_token();
    // An equals or assign sign before the argument is skipped, except before a suffix.
    if (kind != MacroSuffix && (input.tok_cmd == EqualsSign || input.tok_cmd == AssignSign))
      input.read_expanded_token();
  }
  switch (kind) {
    case MacroPrimary:
      in_.expressions.parse_primary();
      break;
    case MacroSecondary:
      in_.expressions.parse_secondary();
      break;
    case MacroTertiary:
      in_.expressions.parse_tertiary();
      break;
    case MacroExpr:
      in_.expressions.parse_expression();
      break;
    case MacroExprOn:
      in_.expressions.parse_expression();
      // The first of the two arguments is stored here, since the second primary replaces the
      // current expression; that one is stored by the common code at the end.
      append_argument(list, kind);
      if (input.tok_cmd != OfWord) {
        errors.report_missing_token(P::PrimOn);
        in_.printer.emit_string(P::MissingOnFor);
        emit_macro_caller(list.head, name);
        errors.set_help({P::HelpMissingOn});
        errors.error_and_reread();
      }
      input.read_expanded_token();
      in_.expressions.parse_primary();
      break;
    case MacroSuffix: {
      Symbol left = 0;
      Symbol right = 0;
      if (input.tok_cmd == OpenDelimiter) {
        left = input.tok_sym;
        right = static_cast<Symbol>(input.tok_mod);
        input.read_expanded_token();
      }
      in_.expressions.parse_suffix();
      // The delimiters around a suffix are optional. With them, one more token is read past the
      // closer, so that in both cases the token after the whole argument is current.
      if (left != 0) {
        if (input.tok_cmd != CloseDelimiter || input.tok_mod != left) {
          errors.report_missing_token(in_.symbols.sym_name(right));
          errors.set_help({P::HelpMissingCloser, P::HelpArgumentRepair});
          errors.error_and_reread();
        }
        input.read_expanded_token();
      }
      break;
    }
    default:
      read_text_argument(0, 0);
      break;
  }
  // The parsers stop on the token after the argument. It goes back to the input before feed_macro
  // pushes the body, so it is read once the body is finished.
  input.push_back_token();
  append_argument(list, kind);
}

// The current expression becomes the next argument: a token list as it is,
// any other value as a capsule. b is the parameter's reference or the
// macro's kind, for the trace.
void Expander::append_argument(ArgumentList& list, uint16_t b) {
  Values& values = in_.values;
  WordPtr arg;
  if (values.current_type == TokenListValue) {
    arg = static_cast<WordPtr>(values.current_value);
    // The token list now belongs to the argument. Marking the current expression void keeps it
    // from being owned twice.
    values.current_type = VoidResult;
  } else {
    arg = values.stash_current();
  }
  if (in_.symbols.internal[int_trace_macros] > 0) {
    Printer& pr = in_.printer;
    pr.begin_trace();
    in_.display.emit_macro_arg(arg, list.count, b);
    pr.end_trace(false);
  }
  list.tail = append_word(list.tail, arg);
  if (list.head == no_word) list.head = list.tail;
  ++list.count;
}

void Expander::trace_call(WordPtr def, WordPtr args, Symbol name, int n) {
  Printer& pr = in_.printer;
  WordMemory& mem = in_.memory;
  pr.begin_trace();
  pr.end_line();
  emit_macro_caller(args, name);
  if (n == 3) pr.emit_string(P::PrimSuffixPart);
  in_.display.emit_macro_text(def, whole_macro_limit);
  int j = 0;
  for (WordPtr p = args; p != no_word; p = mem.chain(p))
    in_.display.emit_macro_arg(mem.payload(p), j++, 0);
  pr.end_trace(false);
}

// The body becomes the current input level, with the arguments on the
// stack above those of the levels below.
void Expander::feed_macro(WordPtr def, WordPtr body, ArgumentList& list, Symbol name) {
  InputStack& input = in_.input;
  WordMemory& mem = in_.memory;
  // Levels that are used up go first. A macro whose body ends in a call to itself thus does not
  // add a level for each round.
  pop_finished_lists();
  const int needed = input.macro_arg_count + list.count;
  if (needed > input.macro_arg_peak) {
    if (needed > InputStack::max_macro_args) {
      input.macro_arg_peak = InputStack::max_macro_args;
      in_.errors.capacity_error(P::MacroArgStackName, InputStack::max_macro_args);
    }
    input.macro_arg_peak = static_cast<uint8_t>(needed);
  }
  input.push_token_list(def, MacroBody);
  input.current.level_name = name;
  // The level is pushed for the whole definition, but reading starts at the body, past the count,
  // parameter tokens and kind.
  input.current.level_pos = body;
  WordPtr p = list.head;
  while (p != no_word) {
    // The argument itself moves to the stack and only its list node is given back, so the caller's
    // args list is gone after the call.
    input.macro_args[input.macro_arg_count++] = mem.payload(p);
    const WordPtr next = mem.chain(p);
    mem.give_word(p);
    p = next;
  }
}

void Expander::read_text_argument(Symbol left, Symbol right) {
  InputStack& input = in_.input;
  WordMemory& mem = in_.memory;
  input.scanner_state = scan_absorbing;
  input.scanner_subject = left;
  WordPtr last = second_scratch_head;
  mem.set_chain(last, no_word);
  int balance = 1;
  for (;;) {
    input.read_token();
    if (left == 0) {  // up to the end of the statement, outside groups
      // Command codes from SemicolonSign up can end a statement, GroupClose among them. At balance
      // 1 such a token ends the text and stays current; inside a group it is stored. In "begin a;
      // b end c;" with begin and end as the group tokens, the balance goes 1, 2, 1, the first
      // semicolon is kept and the last one ends the text.
      if (input.tok_cmd >= SemicolonSign) {
        if (balance == 1) break;
        if (input.tok_cmd == GroupClose) --balance;
      } else if (input.tok_cmd == GroupOpen) {
        ++balance;
      }
    } else if (input.tok_cmd == CloseDelimiter && input.tok_mod == left) {
      if (--balance == 0) break;
    } else if (input.tok_cmd == OpenDelimiter && input.tok_mod == right) {
      // An opening delimiter names its right partner in tok_mod, so only pairs of the same kind
      // nest; other delimiters are stored without counting.
      ++balance;
    }
    const WordPtr p = input.token_from_current();
    mem.set_chain(last, p);
    last = p;
  }
  in_.values.current_type = TokenListValue;
  in_.values.current_value = mem.chain(second_scratch_head);
  mem.set_chain(second_scratch_head, no_word);
  input.scanner_state = scan_plain;
}

// --- Printing -------------------------------------------------------------------------

void Expander::emit_macro_caller(WordPtr args, Symbol name) {
  if (name != 0) {
    in_.printer.emit_string(in_.symbols.sym_name(name));
    return;
  }
  // A variable's macro: the name's first part, then the macro's own.
  WordMemory& mem = in_.memory;
  InputStack& input = in_.input;
  // Both name parts are needed for a variable's macro; with fewer than two arguments nothing is
  // printed.
  if (args == no_word || mem.chain(args) == no_word) return;
  const WordPtr prefix = mem.payload(args);
  const WordPtr own = mem.payload(mem.chain(args));
  if (prefix == no_word) {
    input.show_tokens(own, no_word, argument_limit, 0);
    return;
  }
  WordPtr last = prefix;
  while (mem.chain(last) != no_word) last = mem.chain(last);
  // The two parts are joined only for printing. The link has to be cut again, because each list is
  // a separate argument and would otherwise run on into the other.
  mem.set_chain(last, own);
  input.show_tokens(prefix, no_word, argument_limit, 0);
  mem.set_chain(last, no_word);
}

// --- Expandable commands ------------------------------------------------------------

void Expander::pop_finished_lists() {
  InputStack& input = in_.input;
  while (!input.current.is_text() && input.current.level_pos == no_word) input.pop_token_list();
}

void Expander::expand_command() {
  in_.statements.count_expansion();
  NestingLevel level{in_.nesting};  // expansions nest through the scanner
  InputStack& input = in_.input;
  Errors& errors = in_.errors;
  // Macro calls are left out here because call_macro has its own trace, under int_trace_macros.
  if (in_.symbols.internal[int_trace_commands] > unity && input.tok_cmd != UserMacro)
    errors.show_command_trace(input.tok_cmd, input.tok_mod);
  switch (input.tok_cmd) {
    case IfCmd:
      start_conditional();
      break;
    case IfBranchCmd:
      handle_fi_or_else();
      break;
    case ReadFileCmd:
      if (input.tok_mod == LeaveFile)
        input.force_file_end = true;
      else
        in_.files.begin_input_file();
      break;
    case IterationCmd:
      if (input.tok_mod != LoopTextEnd) {
        start_loop();
      } else {
        errors.error_head(P::ExtraEndLoop);
        errors.set_help({P::HelpExtraEndLoop1, P::HelpIgnoredToken});
        errors.report_error();
      }
      break;
    case LoopEndMarker:
      // Finished levels above the loop text are removed before the next round is pushed, so rounds
      // do not pile up on the input stack.
      pop_finished_lists();
      if (loop_stack == no_word) {
        errors.error_head(P::LoopMarkerOutsideLoop);
        errors.set_help({P::HelpLoopMarker1, P::HelpLoopMarker2});
        errors.report_error();
      } else {
        next_iteration();
      }
      break;
    case ExitCheckCmd:
      run_exit_check();
      break;
    case StringToTokensCmd:
      tokenize_string();
      break;
    case ExpandAheadCmd:
      expand_ahead();
      break;
    case UserMacro:
      call_macro(static_cast<WordPtr>(input.tok_mod), no_word, input.tok_sym);
      break;
    default:  // NoOpCmd
      break;
  }
}

// The characters of a string become a line of input, read before the token
// that followed the string.
void Expander::tokenize_string() {
  InputStack& input = in_.input;
  Values& values = in_.values;
  Errors& errors = in_.errors;
  input.read_expanded_token();
  in_.expressions.parse_primary();
  if (values.current_type != StringKnown) {
    errors.show_bad_expression(no_word, P::NotAString);
    errors.set_help({P::HelpTokenizeNotString1, P::HelpTokenizeNotString2});
    // The token after the primary is read again, not lost.
    errors.error_and_reread();
    values.replace_current(0);
    values.current_type = VoidResult;
    return;
  }
  // The token after the primary goes back first, and the new line is then opened above it. An
  // empty string opens no level at all.
  input.push_back_token();
  const StrNumber s = values.current_value;
  StringPool& pool = in_.pool;
  const int32_t length = pool.length(s);
  if (length > 0) {
    input.open_file_level();
    InputLevel& level = input.current;
    level.level_name = scanned_string_name;
    // The bytes fill buffer_first to k - 1, and the end character goes to k. With buffer_first 100
    // and length 3, k is 103, the bytes are at 100 to 102, and buffer_first moves to 104. Hence k
    // itself has to be below buf_size.
    const int32_t k = input.buffer_first + length;
    if (k >= input.buffer_peak) {
      if (k >= InputStack::buf_size) {
        input.buffer_peak = InputStack::buf_size;
        errors.capacity_error(P::BufferSizeName, InputStack::buf_size);
      }
      input.buffer_peak = static_cast<uint16_t>(k + 1);
    }
    int32_t j = pool.string_start[s];
    for (int32_t q = input.buffer_first; q < k; ++q, ++j) input.line_buffer[q] = pool.pool_bytes[j];
    level.level_end = static_cast<uint16_t>(k);
    input.line_buffer[k] = InputStack::end_line_char;
    input.buffer_first = static_cast<uint16_t>(k + 1);
    level.level_pos = level.level_start;
  }
  // The current value is replaced only after the copy, because the bytes are taken from the string
  // it holds.
  values.replace_current(0);
  values.current_type = VoidResult;
}

// The token after the next one is expanded first; then the next one is read.
void Expander::expand_ahead() {
  InputStack& input = in_.input;
  input.read_token();
  // The first token is saved as a list of its own, since the next read overwrites the current
  // token. It is pushed back last and so lies on top: for "a b", b is expanded or put back, then a
  // is read before the result.
  const WordPtr p = input.token_from_current();
  input.read_token();
  if (input.tok_cmd <= UserMacro)
    expand_command();
  else
    input.push_back_token();
  input.push_back_list(p);
}

}  // namespace sv
