// Conditionals and loops: the expander's routines for the if, else-if, else
// and end keywords, the skipping of false branches, the start of a loop with
// its values, each round, the exit test and the end of a loop.
#include "interp/input/conditionals.h"

#include <cstdint>

#include "interp/input/expander.h"
#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {

namespace {

namespace P = PoolString;

// A suffix shown as a loop value in a trace.
constexpr int32_t loop_suffix_limit = 50;

}  // namespace

// --- Conditionals ----------------------------------------------------------------

void Expander::push_condition() {
  // The members cond_limit, cond_kind and cond_line describe the innermost conditional only; the
  // new node keeps those of the enclosing one, so a node never holds the state of the conditional
  // it was pushed for. pop_condition undoes exactly this.
  WordMemory& mem = in_.memory;
  const WordPtr p = mem.take_block(cond_node_size);
  mem.set_chain(p, cond_stack);
  mem.set_kind(p, cond_limit);
  mem.set_role(p, cond_kind);
  mem.set_whole(WordPtr(p + 1), cond_line);
  cond_stack = p;
  // While the condition itself is being read, this limit lets handle_fi_or_else recognize a branch
  // keyword that comes before the colon. start_conditional replaces it once a branch is taken.
  cond_limit = limit_condition;
  cond_kind = CondBegin;
  cond_line = in_.input.line_number;
}

void Expander::pop_condition() {
  CondNodes nodes{in_.memory};
  const WordPtr p = cond_stack;
  cond_line = nodes.saved_line(p);
  cond_kind = nodes.saved_kind(p);
  cond_limit = nodes.saved_limit(p);
  cond_stack = nodes.outer(p);
  in_.memory.give_block(p, cond_node_size);
}

// The current token must be a colon; otherwise one is assumed.
void Expander::check_colon(std::initializer_list<StrNumber> help) {
  // On success the colon stays the current token, so the branch text starts with the next token
  // read.
  if (in_.input.tok_cmd == ColonSign) return;
  Errors& errors = in_.errors;
  errors.report_missing_token(':');
  errors.set_help(help);
  errors.error_and_reread();
}

void Expander::trace_condition() {
  if (in_.symbols.internal[int_trace_commands] <= unity) return;
  Printer& pr = in_.printer;
  pr.begin_trace();
  pr.emit_string(in_.values.current_value == true_code ? P::ConditionTrue : P::ConditionFalse);
  pr.end_trace(false);
}

void Expander::start_conditional() {
  InputStack& input = in_.input;
  Values& values = in_.values;
  push_condition();
  // Reading the condition expands macros and may open further conditionals that are still open
  // afterwards, so cond_stack alone cannot identify this one; s can.
  const WordPtr s = cond_stack;
  uint8_t new_limit = limit_any_branch;
  bool read_condition = true;
  for (;;) {
    if (read_condition) {
      in_.expressions.read_condition();
      new_limit = limit_any_branch;
      trace_condition();
    }
    // Both ways into this point leave the token after the condition or the else keyword current,
    // and it is tested here.
    check_colon({P::HelpMissingColonAfterCondition, P::HelpInsertedToken});
    if (values.current_value == true_code) {
      // Returning leaves the taken branch to be read as ordinary input. The keyword that ends it
      // comes to handle_fi_or_else, which checks it against this limit and skips the remaining
      // branches.
      set_cond_limit(new_limit, s);
      values.current_type = VoidResult;
      return;
    }
    // Skip to this conditional's next branch keyword. A keyword that ends
    // an inner conditional (one left open by the condition's expansion)
    // closes that one.
    for (;;) {
      skip_false_text();
      if (cond_stack == s) break;
      // An else or else-if of an inner conditional is passed over and skipping goes on; only its
      // end keyword pops it, until s is on top again.
      if (input.tok_mod == CondEnd) pop_condition();
    }
    // With s on top, the members now belong to this conditional and can be set directly.
    cond_kind = static_cast<uint8_t>(input.tok_mod);
    cond_line = input.line_number;
    if (input.tok_mod == CondEnd) {
      pop_condition();
      values.current_type = VoidResult;
      return;
    }
    // An else-if goes round again to evaluate its own condition. An else puts true in the register
    // instead, so the test above takes it by the same path.
    read_condition = input.tok_mod == CondElseIf;
    if (!read_condition) {  // an else part: taken, and only the end may follow
      values.current_type = BooleanKnown;
      values.current_value = true_code;
      new_limit = limit_end_only;
      input.read_expanded_token();
    }
  }
}

void Expander::skip_false_text() {
  InputStack& input = in_.input;
  // Tokens are read here without expansion, so no macro, loop or condition in the skipped text
  // runs; nested conditionals are merely counted. On return the current token is the branch
  // keyword that belongs to the skipped level.
  input.scanner_state = scan_skipping;
  input.scanner_subject = input.line_number;
  int level = 0;
  for (;;) {
    input.read_token();
    // The comparisons rely on IfCmd and IfBranchCmd being the codes 1 and 2. For a nested if,
    // else, end, level goes to 1, stays 1 at the else and returns to 0 at the end; the next branch
    // keyword then stops the skipping.
    if (input.tok_cmd <= IfBranchCmd) {
      if (input.tok_cmd < IfBranchCmd) {
        ++level;
      } else {
        if (level == 0) break;
        if (input.tok_mod == CondEnd) --level;
      }
    } else if (input.tok_cmd == StringConst) {
      // A skipped string token is stored nowhere, so its reference to the pool is given up here or
      // the string would stay allocated.
      in_.pool.release_string_ref(input.tok_mod);
    }
  }
  input.scanner_state = scan_plain;
}

void Expander::handle_fi_or_else() {
  InputStack& input = in_.input;
  Errors& errors = in_.errors;
  // CondEnd, CondElse and CondElseIf are numbered 2, 3 and 4, so one comparison decides whether
  // the keyword may follow at this point.
  if (input.tok_mod > cond_limit) {
    if (cond_limit == limit_condition) {
      // The condition has no colon yet: one goes in before the keyword.
      errors.report_missing_token(':');
      // The keyword is put back to be read again after the inserted colon, when the conditional
      // can deal with it normally.
      input.push_back_token();
      input.tok_sym = locked_colon;
      errors.set_help({P::HelpMissingColonAfterCondition, P::HelpInsertedToken});
      errors.error_and_insert();
    } else {
      errors.error_head(P::ExtraBranch);
      in_.symbols.emit_command(IfBranchCmd, input.tok_mod);
      errors.set_help({P::HelpExtraBranch});
      errors.report_error();
    }
    return;
  }
  while (input.tok_mod != CondEnd) skip_false_text();
  // A branch has already been taken, so later ones were skipped without evaluating their
  // conditions, and the end keyword is now current.
  pop_condition();
}

// The limit of a conditional below the innermost one is kept in the node
// of the conditional just inside it.
void Expander::set_cond_limit(uint8_t limit, WordPtr p) {
  if (p == cond_stack) {
    cond_limit = limit;
    return;
  }
  CondNodes nodes{in_.memory};
  // If B was opened inside A and p is A's node, the walk stops at B's node, whose outer link is p,
  // and changes the limit saved there. When B is popped, A gets the new limit.
  for (WordPtr q = cond_stack;; q = nodes.outer(q)) {
    if (q == no_word) in_.errors.internal_error(P::PrimWhen);
    if (nodes.outer(q) == p) {
      nodes.set_saved_limit(q, limit);
      return;
    }
  }
}

// --- Loops ---------------------------------------------------------------------------

void Expander::start_loop() {
  InputStack& input = in_.input;
  WordMemory& mem = in_.memory;
  Errors& errors = in_.errors;
  // The kind and the symbol are copied now because the reads below replace the current token.
  const auto m = static_cast<uint16_t>(input.tok_mod);
  const Symbol loop_symbol = input.tok_sym;
  const WordPtr s = mem.take_block(loop_node_size);
  mem.set_whole(s, 0);
  mem.set_whole(WordPtr(s + 1), 0);  // a list of values, none yet
  Substitutions subs;
  if (m == LoopForever) {
    mem.set_payload(WordPtr(s + 1), loop_endless);
    input.read_expanded_token();
  } else {
    read_symbol_token();
    // The loop variable is handed to the body collector with its parameter kind, so each round
    // needs only to supply an argument and not to rewrite the body.
    subs.emplace_back(input.tok_sym, m);
    input.read_expanded_token();
    if (input.tok_cmd != EqualsSign && input.tok_cmd != AssignSign) {
      errors.report_missing_token('=');
      errors.set_help(
          {P::HelpLoopMissingEquals1, P::HelpMissingEquals3, P::HelpLoopMissingEquals2});
      errors.error_and_reread();
    }
    read_loop_values(s, m);
  }
  check_colon({P::HelpLoopMissingColon1, P::HelpLoopMissingColon2, P::HelpLoopMissingColon3});
  // This symbol carries LoopEndMarker, the command that repeats the current loop, so the stored
  // text starts its own next round.
  const WordPtr marker = append_word(no_word, loop_repeat_symbol);
  input.scanner_state = scan_loop_text;
  input.scanner_subject = loop_symbol;
  const WordPtr body = collect_body(IterationCmd, subs, marker, 0);
  input.scanner_state = scan_plain;
  mem.set_payload(s, body);
  mem.set_chain(s, loop_stack);
  // The node goes on the stack only when its values and body are complete, because next_iteration
  // works on the top loop. Until then an exit check met among the values would act on the
  // enclosing loop.
  loop_stack = s;
  next_iteration();
}

// The values of a loop over expressions (each a capsule, computed now) or
// over suffixes (each a token list), into the list of loop node s; or a
// progression, which becomes the loop's kind.
void Expander::read_loop_values(WordPtr s, uint16_t m) {
  InputStack& input = in_.input;
  WordMemory& mem = in_.memory;
  Values& values = in_.values;
  LoopNodes loops{mem};
  // q is the tail of the list; it starts at the head inside the loop node, so the first value is
  // linked in like the others.
  WordPtr q = loops.values_head(s);
  do {
    input.read_expanded_token();
    if (m != LoopOverValues) {
      in_.expressions.parse_suffix();
    } else {
      // The continue goes to the test at the bottom: after a comma the next value is read, after a
      // colon the list ends. Thus 1,,3 gives the two values 1 and 3, and a colon at once gives
      // none.
      if (input.tok_cmd == ColonSign || input.tok_cmd == CommaSign) continue;  // empty
      in_.expressions.parse_expression();
      // A progression is accepted only while the list is still empty. After an earlier value, a
      // step word just ends the list and the colon check reports it.
      if (input.tok_cmd == StepWord && q == loops.values_head(s)) {
        mem.set_payload(WordPtr(s + 1), read_progression());
        return;
      }
    }
    WordPtr value;
    // A suffix is already a token list and is moved out of the register as it is; anything else
    // becomes a capsule. Either way the list takes over the value.
    if (values.current_type == TokenListValue) {
      value = static_cast<WordPtr>(values.current_value);
      values.current_type = VoidResult;
    } else {
      value = values.stash_current();
    }
    q = append_word(q, value);
  } while (input.tok_cmd == CommaSign);
}

// "start step s through f", with the start value in the register.
WordPtr Expander::read_progression() {
  InputStack& input = in_.input;
  WordMemory& mem = in_.memory;
  Values& values = in_.values;
  Errors& errors = in_.errors;
  if (values.current_type != NumericKnown) bad_loop_value(P::LoopStartValue);
  // The four words of the node are the exhausted flag, the next value, the step and the final
  // value.
  const WordPtr pp = mem.take_block(progression_node_size);
  mem.set_whole(pp, 0);
  mem.set_whole(WordPtr(pp + 1), values.current_value);
  input.read_expanded_token();
  in_.expressions.parse_expression();
  if (values.current_type != NumericKnown) bad_loop_value(P::LoopStepValue);
  mem.set_whole(WordPtr(pp + 2), values.current_value);
  if (input.tok_cmd != UntilWord) {
    errors.report_missing_token(P::PrimThrough);
    errors.set_help({P::HelpLoopMissingThrough1, P::HelpLoopMissingThrough2});
    errors.error_and_reread();
  }
  input.read_expanded_token();
  in_.expressions.parse_expression();
  if (values.current_type != NumericKnown) bad_loop_value(P::LoopEndValue);
  mem.set_whole(WordPtr(pp + 3), values.current_value);
  // The token after the final value is current on return, ready for the colon check in start_loop.
  values.current_type = VoidResult;
  return pp;
}

void Expander::bad_loop_value(StrNumber what) {
  Errors& errors = in_.errors;
  errors.show_bad_expression(no_word, P::BadLoopValueIntro);
  in_.printer.emit_string(what);
  in_.printer.emit_string(P::ReplacedByZero);
  errors.set_help(
      {P::HelpBadLoopValue1, P::HelpBadLoopValue2, P::HelpBadLoopValue3, P::HelpProceedWithValue});
  errors.error_then_advance();
  // Zero stands in for the bad value, so the progression node always gets a known number.
  in_.values.replace_current(0);
}

void Expander::next_iteration() {
  InputStack& input = in_.input;
  WordMemory& mem = in_.memory;
  LoopNodes loops{mem};
  const WordPtr s = loop_stack;
  const WordPtr kind = loops.kind(s);
  WordPtr q;
  // An endless loop has no variable, so its text is pushed without an argument.
  if (kind == loop_endless) {
    input.push_token_list(loops.body(s), ForeverLoopText);
    return;
  }
  if (kind == loop_over_list) {
    const WordPtr r = loops.values(s);
    if (r == no_word) {
      stop_loop();
      return;
    }
    // The first value is unlinked before its cell is given back. The value itself lives on as this
    // round's argument, and stop_loop will find only unused ones.
    mem.set_chain(loops.values_head(s), mem.chain(r));
    q = mem.payload(r);
    mem.give_word(r);
  } else {
    const Scaled v = loops.next_value(kind);
    const Scaled step = loops.step(kind);
    const Scaled final_value = loops.final_value(kind);
    // The direction of the step picks the comparison: 1 step 2 through 6 runs with 1, 3 and 5, and
    // stops when 7 exceeds 6. A zero step passes both comparisons, so only an exit check ends such
    // a loop.
    if (loops.exhausted(kind) || (step > 0 && v > final_value) || (step < 0 && v < final_value)) {
      stop_loop();
      return;
    }
    q = in_.values.new_capsule(NumericKnown);
    in_.values.nodes.set_value(q, v);
    // This mark tells a capsule from a suffix's token list when the argument is traced or
    // released.
    mem.set_chain(q, capsule_argument_mark);
    // A next value past the numbers would wrap around; the loop ends
    // after this round instead.
    const int64_t next = int64_t{v} + step;
    if (next > INT32_MAX || next < INT32_MIN)
      mem.set_whole(kind, 1);
    else
      mem.set_whole(WordPtr(kind + 1), static_cast<Scaled>(next));
  }
  input.push_token_list(loops.body(s), LoopText);
  push_loop_argument(q);
  trace_loop_value(q);
}

void Expander::push_loop_argument(WordPtr q) {
  InputStack& input = in_.input;
  if (input.macro_arg_count >= InputStack::max_macro_args)
    in_.errors.capacity_error(P::MacroArgStackName, InputStack::max_macro_args);
  // The room was checked first, as the count is also the index of the next free slot; the peak
  // remembers the highest count reached.
  input.macro_args[input.macro_arg_count++] = q;
  if (input.macro_arg_count > input.macro_arg_peak) input.macro_arg_peak = input.macro_arg_count;
}

void Expander::trace_loop_value(WordPtr q) {
  if (in_.symbols.internal[int_trace_commands] <= unity) return;
  Printer& pr = in_.printer;
  pr.begin_trace();
  pr.start_line_with(P::LoopValueTrace);
  // An empty suffix is no_word and has no chain to look at, so it is tested first and shown as a
  // token list.
  if (q != no_word && in_.memory.chain(q) == capsule_argument_mark)
    in_.display.emit_value(q, verbosity_medium);
  else
    in_.input.show_tokens(q, no_word, loop_suffix_limit, 0);
  pr.emit_char('}');
  pr.end_trace(false);
}

void Expander::release_loop_value(WordPtr q) {
  if (q == no_word) return;
  if (in_.memory.chain(q) == capsule_argument_mark) {
    // The contents go first, since they are reached through the node that is then given back.
    in_.values.release_value(q);
    in_.memory.give_block(q, value_node_size);
  } else {
    in_.values.free_token_list(q);
  }
}

void Expander::stop_loop() {
  WordMemory& mem = in_.memory;
  LoopNodes loops{mem};
  const WordPtr s = loop_stack;
  const WordPtr kind = loops.kind(s);
  if (kind == loop_over_list) {
    WordPtr r = loops.values(s);
    while (r != no_word) {
      release_loop_value(mem.payload(r));
      // The link is read before the cell is given back, because the cell may not be used
      // afterwards.
      const WordPtr next = mem.chain(r);
      mem.give_word(r);
      r = next;
    }
  } else if (kind != loop_endless) {
    mem.give_block(kind, progression_node_size);
  }
  // The enclosing loop becomes current again; its link and the body are both read from the node,
  // which is therefore freed last.
  loop_stack = loops.outer(s);
  in_.values.free_token_list(loops.body(s));
  mem.give_block(s, loop_node_size);
}

void Expander::run_exit_check() {
  InputStack& input = in_.input;
  Errors& errors = in_.errors;
  Values& values = in_.values;
  in_.expressions.read_condition();
  if (in_.symbols.internal[int_trace_commands] > unity)
    errors.show_command_trace(NullaryOp, values.current_value);
  // The result is copied before the register is emptied.
  const bool leave = values.current_value == true_code;
  values.current_type = VoidResult;
  if (!leave) {
    if (input.tok_cmd != SemicolonSign) {
      errors.report_missing_token(';');
      errors.set_help({P::HelpLeaveIfSemicolon1, P::HelpInsertedToken});
      errors.error_and_reread();
    }
    return;
  }
  if (loop_stack == no_word) {
    errors.error_head(P::NoLoopToLeave);
    errors.set_help({P::HelpNoLoopToLeave});
    if (input.tok_cmd == SemicolonSign)
      errors.report_error();
    else
      errors.error_and_reread();
    return;
  }
  // End the input levels down to and including the innermost loop text,
  // which must be the innermost loop's.
  WordPtr text = no_word;
  // Macros or files begun inside the loop text may lie above it on the input stack, and they are
  // ended as well. A token list of a kind up to LoopText is loop text, and its start is noted
  // before the level is popped.
  do {
    if (input.current.is_text()) {
      if (input.input_depth == 0) errors.abort_with_message(P::LoopConfusion);
      input.close_file_level();
    } else {
      if (input.current.level_kind <= LoopText) text = input.current.level_start;
      input.pop_token_list();
    }
  } while (text == no_word);
  // The start of the ended text must be the body of the top loop; otherwise the input stack and
  // the loop stack disagree and the run cannot go on.
  if (text != LoopNodes{in_.memory}.body(loop_stack)) errors.abort_with_message(P::LoopConfusion);
  // The body can be freed now because its input level has been popped and nothing reads from it.
  stop_loop();
}

}  // namespace sv
