// Error reporting, the error dialogue, the ending errors, the pause for the
// break key and the display of the input context.
#include "interp/text/errors.h"

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

namespace {

// The dialogue's answers that change the mode.
constexpr ASCIICode answer_quiet = 'Q';
constexpr ASCIICode answer_run = 'R';
constexpr ASCIICode answer_scroll = 'S';

// The statement error tally at which the run gives up.
constexpr int error_limit = 100;

// A scratch limit that no context line reaches: the first line's mark has
// not been set yet while scratch_limit still holds it.
constexpr int32_t unmarked_limit = 1000000;
// A level's token list gets this large limit because show_context_lines does the cutting to line
// width; short_token_limit is for the loop values and macro names inside labels.
constexpr int32_t token_list_limit = 100000;
constexpr int32_t short_token_limit = 20;

// Both steps depend on the numbering of the targets: one less takes the terminal away, one more
// adds it. Renumbering the enum would send output to the wrong place without an error.
OutputTarget lowered(OutputTarget t) { return static_cast<OutputTarget>(t - 1); }
OutputTarget raised(OutputTarget t) { return static_cast<OutputTarget>(t + 1); }
// The target without the terminal. Only the two text targets that include
// it are lowered: lowering any other would send output somewhere new.
OutputTarget without_terminal(OutputTarget t) {
  return t == to_terminal || t == to_both ? lowered(t) : t;
}

bool is_digit(ASCIICode c) { return c >= '0' && c <= '9'; }

}  // namespace

void Errors::init() {
  interaction_mode = mode_ask;
  interrupt_pending = 0;
  ok_to_interrupt = true;
  may_delete_tokens = true;
  statement_error_tally = 0;
  help_count = 0;
  use_user_help = false;
  user_help = 0;
  context_depth = 0;
  first_mark = 0;
  edit_requested = false;
  edit_file_name = 0;
  edit_line_number = 0;
}

// --- Reporting --------------------------------------------------------------

void Errors::error_head(StrNumber s) {
  // Only opens the message. The caller adds its own text and the help lines, then calls
  // report_error, which supplies the closing period.
  in_.printer.start_line_with(P::ErrorPrefix);
  in_.printer.emit_string(s);
}

void Errors::set_help(std::initializer_list<StrNumber> lines) {
  // Kept last line first, so that printing counts help_count down.
  help_count = static_cast<uint8_t>(lines.size() < max_help_lines ? lines.size() : max_help_lines);
  // With two lines, slot starts at 2: the first line goes to help_texts[1], the second to
  // help_texts[0]. Printing with --help_count then takes slot 1 before slot 0.
  int slot = help_count;
  for (StrNumber line : lines) {
    // Lines past max_help_lines are dropped; without this stop the index would run below 0.
    if (slot == 0) break;
    help_texts[--slot] = line;
  }
}

// Callers must have printed the message and set the help before this. It returns when the dialogue
// lets the run go on, and leaves by EndOfRun when the user ends the run or the tally reaches
// error_limit.
void Errors::report_error() {
  Printer& pr = in_.printer;
  // The history is only ever raised here, so a fatal one stays fatal.
  if (run_history < history_errors) run_history = history_errors;
  pr.emit_char('.');
  display_input_context();
  if (interaction_mode == mode_ask) run_dialogue();
  // The count follows the dialogue, so an answer that picks a quiet mode has already reset the
  // tally and this error counts as 1. Starting from 99, the increment gives 100 and the run ends.
  if (++statement_error_tally >= error_limit) {
    pr.start_line_with(P::TooManyErrors);
    run_history = history_fatal;
    end_run();
  }
  // The help goes to the log only.
  const OutputTarget old_target = pr.target;
  if (interaction_mode > mode_silent) pr.target = without_terminal(pr.target);
  if (use_user_help) {
    pr.start_line_with(P::EmptyString);
    print_user_help();
    use_user_help = false;
  } else {
    while (help_count > 0) pr.start_line_with(help_texts[--help_count]);
  }
  pr.end_line();
  // The first end_line closed the help in the log; with the old target back, the second also ends
  // the message's line on the terminal.
  pr.target = old_target;
  pr.end_line();
  // The user-help branch does not consume help_texts, so its count is cleared here, or those lines
  // would turn up with a later error.
  help_count = 0;
}

// Puts the current token back before reporting, so the context display shows it as still to be
// read. Interrupts are held off while the input stack changes; a break request meanwhile stays
// pending.
void Errors::error_and_reread() {
  ok_to_interrupt = false;
  in_.input.push_back_token();
  ok_to_interrupt = true;
  report_error();
}

void Errors::error_and_insert() {
  ok_to_interrupt = false;
  in_.input.push_back_token();
  // This must follow push_back_token, since it relabels the level that call has just made current.
  in_.input.current.level_kind = InsertedTokens;  // shown as inserted text
  ok_to_interrupt = true;
  report_error();
}

// The value is replaced only after the report returns, so the old one is still in place during the
// dialogue and stays there if the run ends.
void Errors::error_and_discard(int32_t v) {
  report_error();
  in_.values.replace_current(v);
}

// The token is read again after the dialogue, so tokens the user deleted or inserted there take
// effect, and the caller may go on with a different token from the one it had.
void Errors::error_then_advance() {
  error_and_reread();
  in_.input.read_expanded_token();
}

void Errors::error_advance_discard(int32_t v) {
  error_then_advance();
  in_.values.replace_current(v);
}

// Prints the head, s and the tail; help and report_error are still up to the caller.
void Errors::report_missing_token(StrNumber s) {
  error_head(P::MissingTokenHead);
  in_.printer.emit_string(s);
  in_.printer.emit_string(P::MissingTokenTail);
}

void Errors::show_bad_expression(WordPtr p, StrNumber s) { in_.display.show_bad_expression(p, s); }

void Errors::arith_error_report() {
  error_head(P::ArithmeticOverflow);
  set_help({P::HelpOverflow1, P::HelpOverflow2, P::HelpOverflow3,
            P::HelpOverflow4});
  report_error();
  // The flag is cleared once the overflow has been reported; left set, it would go on signalling
  // this same overflow.
  in_.arith.overflow_flag = false;
}

void Errors::show_command_trace(CommandCode cmd, int32_t modifier) {
  Printer& pr = in_.printer;
  pr.begin_trace();
  pr.start_line_with('{');
  in_.symbols.emit_command(cmd, modifier);
  pr.emit_char('}');
  pr.end_trace(false);
}

// --- The help lines ---------------------------------------------------------

void Errors::print_help_lines() {
  // Uses the lines up: help_count is 0 afterwards. Unlike the printing in report_error, this goes
  // to the current target, so the user sees it.
  while (help_count > 0) {
    in_.printer.emit_string(help_texts[--help_count]);
    in_.printer.end_line();
  }
}

void Errors::print_user_help() {
  // A "%" ends a line; two of them print one; a final one ends the line.
  StringPool& pool = in_.pool;
  // The string's bytes run from its own start up to the start of the next string. For example,
  // "a%b%%c" prints "a", ends the line, then prints "b%c".
  int32_t k = pool.string_start[user_help];
  int32_t end = pool.string_start[user_help + 1];
  for (; k < end; ++k) {
    ASCIICode c = pool.pool_bytes[k];
    if (c != '%') {
      in_.printer.emit_string(c);  // the program's text may hold unprintable codes
    } else if (k + 1 < end && pool.pool_bytes[k + 1] == '%') {
      in_.printer.emit_char('%');
      // Skips the second of the pair, so that "%%%" prints one percent sign and then ends the
      // line.
      ++k;
    } else {
      in_.printer.end_line();
    }
  }
}

// --- The dialogue -----------------------------------------------------------

void Errors::run_dialogue() {
  InputStack& input = in_.input;
  Printer& pr = in_.printer;
  // Each pass handles one reply. An empty line, I, Q, R or S returns to report_error; X, and E
  // when there is a level to edit, leave by exception; a deletion or H asks again; anything else
  // shows the menu first.
  for (;;) {
    // Lines inserted from the terminal that are used up are closed first.
    while (input.current.is_text() && input.current.level_name == terminal_name &&
           input.input_depth > 0 && input.current.level_pos > input.current.level_end)
      input.close_file_level();
    pr.end_line();
    input.prompt_input(P::PromptQuery);
    if (input.buffer_last == input.buffer_first) return;
    ASCIICode c = input.line_buffer[input.buffer_first];
    if (c >= 'a' && c <= 'z') c = static_cast<ASCIICode>(c - 'a' + 'A');
    // While may_delete_tokens is false, a digit falls through to the switch and is answered with
    // the menu.
    if (is_digit(c) && may_delete_tokens) {
      // At most two digits count: "12" gives 1 * 10 + 2 = 12, and "123" also gives 12.
      int count = c - '0';
      ASCIICode next = input.line_buffer[input.buffer_first + 1];
      if (input.buffer_first + 1 < input.buffer_last && is_digit(next))
        count = count * 10 + (next - '0');
      delete_tokens(count);
      continue;
    }
    switch (c) {
      case 'E':
        // display_input_context left context_depth at the level where it stopped; at 0 there is
        // nothing to edit and the menu follows.
        if (context_depth > 0) request_edit();
        break;
      case 'H':
        if (use_user_help) {
          print_user_help();
          use_user_help = false;
        } else {
          if (help_count == 0)
            set_help({P::HelpNoneAvailable, P::HelpAskSomeone});
          print_help_lines();
        }
        // These lines answer a second H, and they are also what report_error writes to the log if
        // no other help replaces them.
        set_help({P::HelpAlreadyGiven, P::HelpAskSomeone,
                  P::HelpEarlierMistake, P::HelpReadManual});
        continue;
      case 'I':
        insert_line();
        return;
      case answer_quiet:
      case answer_run:
      case answer_scroll:
        set_quiet_mode(c);
        return;
      case 'X':
        interaction_mode = mode_scroll;
        // end_run throws, so control does not run on into the default case.
        end_run();
      default:
        break;
    }
    print_menu();
  }
}

void Errors::delete_tokens(int count) {
  InputStack& input = in_.input;
  // The reads below overwrite the current token. It is saved and restored because the code that
  // reported the error may still need it.
  CommandCode saved_cmd = input.tok_cmd;
  int32_t saved_mod = input.tok_mod;
  Symbol saved_sym = input.tok_sym;
  ok_to_interrupt = false;
  for (int i = 0; i < count; ++i) {
    input.read_token();
    // A discarded string token holds a reference to its string, which has to be given up along
    // with the token.
    if (input.tok_cmd == StringConst) in_.pool.release_string_ref(input.tok_mod);
  }
  input.tok_cmd = saved_cmd;
  input.tok_mod = saved_mod;
  input.tok_sym = saved_sym;
  ok_to_interrupt = true;
  set_help({P::HelpDeleted1, P::HelpDeleted2});
  // Shows where reading will now resume, and also updates context_depth, on which E and the menu
  // depend.
  display_input_context();
}

void Errors::insert_line() {
  // The reply after the I is the inserted line; a lone I asks for one.
  InputStack& input = in_.input;
  input.open_file_level();
  if (input.buffer_last > input.buffer_first + 1) {
    input.line_buffer[input.buffer_first] = ' ';
  } else {
    input.prompt_input(P::PromptInsert);
  }
  input.current.level_pos = input.current.level_start;
  input.current.level_end = input.buffer_last;
  // The slot at level_end stays with the inserted line, so later input starts just past it: with
  // buffer_last at 40, at 41.
  input.buffer_first = static_cast<uint16_t>(input.buffer_last + 1);
}

void Errors::set_quiet_mode(ASCIICode answer) {
  Printer& pr = in_.printer;
  statement_error_tally = 0;
  pr.emit_string(P::ModeSwitchIntro);
  switch (answer) {
    case answer_quiet:
      interaction_mode = mode_silent;
      pr.emit_string(P::PrimSilentMode);
      // Lowered only after the mode's name has been printed, so the terminal still shows the
      // switch; the ellipsis and line end below no longer reach it.
      pr.target = without_terminal(pr.target);
      break;
    case answer_run:
      interaction_mode = mode_no_stop;
      pr.emit_string(P::PrimKeepGoingMode);
      break;
    default:
      interaction_mode = mode_scroll;
      pr.emit_string(P::PrimRollMode);
      break;
  }
  pr.emit_string(P::ContextEllipsis);
  pr.end_line();
}

void Errors::request_edit() {
  InputStack& input = in_.input;
  Printer& pr = in_.printer;
  StrNumber name = level_at(context_depth).level_name;
  pr.start_line_with(P::EditRequestFile);
  pr.emit_string_safe(name);
  pr.emit_string(P::AtLineFragment);
  pr.emit_int(input.line_number);
  // The request is recorded before end_run, because nothing after that call is executed.
  edit_requested = true;
  edit_file_name = name;
  edit_line_number = input.line_number;
  interaction_mode = mode_scroll;
  end_run();
}

void Errors::print_menu() {
  Printer& pr = in_.printer;
  pr.emit_string(P::MenuIntro);
  pr.start_line_with(P::MenuQuietModes);
  pr.start_line_with(P::MenuExit);
  // The conditions here and below match the tests in run_dialogue, so the menu offers only answers
  // that will be accepted; change them together.
  if (context_depth > 0) pr.emit_string(P::MenuEdit);
  if (may_delete_tokens) pr.start_line_with(P::MenuDelete);
  pr.start_line_with(P::MenuHelpInsert);
}

// --- Ending errors ----------------------------------------------------------

void Errors::normalize_target() {
  Printer& pr = in_.printer;
  // The target is set afresh because an ending error can strike while output is going elsewhere,
  // for instance to the scratch line during a context display.
  pr.target = log_is_open() ? to_both : to_terminal;
  // The message should reach a log even before any file has been read.
  if (in_.files.run_name == 0) in_.files.open_transcript();
  if (interaction_mode == mode_silent) pr.target = lowered(pr.target);
}

void Errors::finish_ending_error() {
  // The run cannot continue from here, so report_error must not open a dialogue.
  if (interaction_mode == mode_ask) interaction_mode = mode_scroll;
  if (log_is_open()) report_error();
  // Set after the report, since report_error by itself only raises the history to history_errors.
  run_history = history_fatal;
  end_run();
}

// Ends the run by exception, unwinding from whatever depth it is called at. No caller gets control
// back.
void Errors::end_run() { throw EndOfRun{}; }

bool Errors::log_is_open() const { return in_.files.log_open; }

void Errors::abort_with_message(StrNumber help_line) {
  normalize_target();
  error_head(P::FatalErrorHead);
  set_help({help_line});
  finish_ending_error();
}

// Writes what, an equals sign, the size and a closing bracket, so a size of 500 ends the message
// with "=500]".
void Errors::capacity_error(StrNumber what, int32_t size) {
  normalize_target();
  error_head(P::CapacityExceeded);
  in_.printer.emit_string(what);
  in_.printer.emit_char('=');
  in_.printer.emit_int(size);
  in_.printer.emit_char(']');
  set_help({P::HelpCapacity1, P::HelpCapacity2});
  finish_ending_error();
}

void Errors::internal_error(StrNumber what) {
  normalize_target();
  // Once errors have been reported, the failure may be a result of them, so another message is
  // used and what is not printed.
  if (run_history < history_errors) {
    error_head(P::InternalErrorHead);
    in_.printer.emit_string(what);
    in_.printer.emit_char(')');
    set_help({P::HelpInternalError});
  } else {
    error_head(P::InternalErrorAfterErrors);
    set_help({P::HelpInternalAfter1, P::HelpInternalAfter2});
  }
  finish_ending_error();
}

// --- The break key ----------------------------------------------------------

void Errors::pause_for_interrupt() {
  // A termination request is honoured even while ok_to_interrupt is false; an ordinary break has
  // to wait.
  if (interrupt_pending == termination_request) {
    interrupt_pending = 0;
    abort_with_message(PoolString::HelpTerminated);
  }
  if (!ok_to_interrupt) return;  // stays pending until the next check
  Printer& pr = in_.printer;
  interaction_mode = mode_ask;
  // The dialogue needs the terminal: to_log becomes to_both and to_nothing becomes to_terminal.
  if (pr.target == to_log || pr.target == to_nothing) pr.target = raised(pr.target);
  error_head(P::Interrupted);
  set_help({P::HelpInterrupt1, P::HelpInterrupt2, P::HelpInterrupt3});
  // Makes run_dialogue refuse digits and print_menu leave out deletion while this report lasts.
  may_delete_tokens = false;
  report_error();
  may_delete_tokens = true;
  interrupt_pending = 0;
}

// --- The context display ----------------------------------------------------

const InputLevel& Errors::level_at(int depth) const {
  const InputStack& input = in_.input;
  // The innermost level is kept in input.current, not in the array, so its slot in input_levels
  // must not be read.
  return depth == input.input_depth ? input.current : input.input_levels[depth];
}

// Shows the levels from the innermost outwards, stopping at the first file or at the bottom.
// context_depth is the loop variable and keeps the stopping level for the dialogue.
void Errors::display_input_context() {
  Printer& pr = in_.printer;
  context_depth = in_.input.input_depth;
  for (;;) {
    const InputLevel& level = level_at(context_depth);
    // A put-back token that has already been read again tells nothing and is skipped, except at
    // the innermost level.
    bool finished_put_back = level.level_kind == BackedUpToken && level.level_pos == no_word;
    if (!finished_put_back || context_depth == in_.input.input_depth) {
      OutputTarget old_target = pr.target;
      pr.chars_printed = 0;
      show_level_label(level);
      int32_t label_length = pr.chars_printed;
      pr.chars_printed = 0;
      // The text goes to the scratch line first, because where to cut it is known only once the
      // current position has been met.
      pr.target = to_scratch_line;
      pr.scratch_limit = unmarked_limit;
      show_level_text(level);
      pr.target = old_target;
      // The limit is unchanged when the position was never met, as with a line read to its end.
      // The mark then goes after the text, and all of it shows as already read.
      if (pr.scratch_limit == unmarked_limit) set_marks();
      show_context_lines(label_length);
    }
    if ((level.is_text() && level.level_name > scanned_string_name) || context_depth == 0) break;
    --context_depth;
  }
}

void Errors::set_marks() {
  Printer& pr = in_.printer;
  const Options& opt = in_.options;
  // first_mark is the number of characters before the current position. With a width of 79 and a
  // half width of 50, a mark at 100 gives a limit of 100 + 1 + 79 - 50 = 130; a mark at 10 gives
  // 40, raised to 79.
  first_mark = pr.chars_printed;
  pr.scratch_limit = pr.chars_printed + 1 + opt.context_line_width - opt.context_half_width;
  if (pr.scratch_limit < opt.context_line_width) pr.scratch_limit = opt.context_line_width;
}

void Errors::show_level_label(const InputLevel& level) {
  Printer& pr = in_.printer;
  if (level.is_text()) {
    if (level.level_name > scanned_string_name) {
      pr.start_line_with(P::ContextLinePrefix);
      pr.emit_int(in_.input.line_number);
    } else if (level.level_name == scanned_string_name) {
      pr.start_line_with(P::ContextScannedLabel);
    } else if (level.level_name == inserted_line_name || context_depth > 0) {
      pr.start_line_with(P::ContextInsertedLabel);
    } else {
      pr.start_line_with(P::ContextTerminalLabel);
    }
    pr.emit_char(' ');
    return;
  }
  switch (level.level_kind) {
    case ForeverLoopText:
      pr.start_line_with(P::ContextLoopAlwaysLabel);
      break;
    case LoopText:
      pr.start_line_with(P::ContextLoopLabel);
      show_loop_value(level);
      pr.emit_string(P::ContextLoopLabelTail);
      break;
    case ArgumentText:
      pr.start_line_with(P::ContextArgumentLabel);
      break;
    case BackedUpToken:
      // no_word as the position means the token has been read again; otherwise it is still
      // waiting.
      pr.start_line_with(level.level_pos == no_word ? P::ContextBackedUpLabel
                                                    : P::ContextPutBackLabel);
      break;
    case InsertedTokens:
      pr.start_line_with(P::ContextInsertedListLabel);
      break;
    case MacroBody:
      pr.end_line();
      show_macro_name(level);
      pr.emit_string(P::MacroBodyArrow);
      break;
    default:
      pr.start_line_with('?');
      break;
  }
}

void Errors::show_level_text(const InputLevel& level) {
  if (level.is_text()) {
    const InputStack& input = in_.input;
    for (int k = level.level_start; k < level.level_end; ++k) {
      // Marked before the character is printed, so the character at level_pos is the first on the
      // lower line.
      if (k == level.level_pos) set_marks();
      in_.printer.emit_string(input.line_buffer[k]);
    }
    return;
  }
  WordPtr list = level.level_start;
  if (level.level_kind == MacroBody) list = macro_body(list);
  in_.input.show_tokens(list, level.level_pos, token_list_limit, 0);
}

// The body of macro p: after its reference count, the tokens of its
// delimited parameters (references 2370 and up) and the node of its kind.
// Inside the body the parameters show in their marked form.
WordPtr Errors::macro_body(WordPtr p) {
  WordMemory& mem = in_.memory;
  p = mem.chain(p);
  while (p != no_word && mem.payload(p) >= expr_param_base) p = mem.chain(p);
  // Steps from the kind node to the first token of the body, or returns no_word if the list ended
  // early.
  return p == no_word ? no_word : mem.chain(p);
}

// The value of the loop whose text a level reads: the argument at the
// level's first position, a capsule (an expression's value) or a suffix.
void Errors::show_loop_value(const InputLevel& level) {
  const InputStack& input = in_.input;
  // For a loop level, level_end is an index into macro_args; an index past the arguments in use
  // prints nothing.
  if (level.level_end >= input.macro_arg_count) return;
  const WordPtr p = input.macro_args[level.level_end];
  if (p == no_word) return;
  // A capsule is recognised by the mark in its chain field, so it must be tested before the
  // argument is treated as a token list.
  if (in_.memory.chain(p) == capsule_argument_mark) {
    in_.display.emit_value(p, verbosity_terse);
    return;
  }
  in_.input.show_tokens(p, no_word, short_token_limit, in_.printer.chars_printed);
}

// The name of the macro whose body a level reads: its symbol, or for a
// macro attached to a variable (no symbol) the variable's name, which is
// its first two arguments: the prefix list followed by the suffix list.
void Errors::show_macro_name(const InputLevel& level) {
  InputStack& input = in_.input;
  WordMemory& mem = in_.memory;
  if (level.level_name > 0 && level.level_name < symbol_table_size) {
    in_.printer.emit_string(in_.symbols.sym_name(static_cast<Symbol>(level.level_name)));
    return;
  }
  // Both arguments must be present, at level_end and the slot after it, or the name is left out.
  if (level.level_end + 1 >= input.macro_arg_count) return;
  const WordPtr prefix = input.macro_args[level.level_end];
  const WordPtr suffix = input.macro_args[level.level_end + 1];
  const int32_t start = in_.printer.chars_printed;
  if (prefix == no_word) {
    input.show_tokens(suffix, no_word, short_token_limit, start);
    return;
  }
  // The two lists are joined for the printing, so that the separators
  // between their tokens come out as in one name.
  WordPtr last = prefix;
  while (mem.chain(last) != no_word) last = mem.chain(last);
  mem.set_chain(last, suffix);
  input.show_tokens(prefix, no_word, short_token_limit, start);
  // Undoes the join: last was the end of the prefix list, so it gets no_word again. Left joined,
  // the prefix argument would keep the suffix's tokens as its own.
  mem.set_chain(last, no_word);
}

void Errors::show_context_lines(int32_t label_length) {
  Printer& pr = in_.printer;
  const int32_t width = in_.options.context_line_width;
  const int32_t half = in_.options.context_half_width;
  // m is the number of kept characters from the mark on, with nothing past scratch_limit counted.
  int32_t m =
      (pr.chars_printed < pr.scratch_limit ? pr.chars_printed : pr.scratch_limit) - first_mark;
  int32_t start, indent;
  if (label_length + first_mark <= half) {
    start = 0;
    indent = label_length + first_mark;
  } else {
    // Cut so that the current position falls at the half width.
    pr.emit_string(P::ContextEllipsis);
    // The 3 makes room for the ellipsis. With a half width of 50, a label of 5 and a mark at 100,
    // start is 58: 5 + 3 + 42 characters fill exactly 50 columns.
    start = label_length + first_mark - half + 3;
    indent = half;
  }
  emit_scratch(start, first_mark);
  pr.end_line();
  // The indent puts the unread text directly below and to the right of where the read text ended.
  for (int32_t i = 0; i < indent; ++i) pr.emit_char(' ');
  if (m + indent <= width) {
    emit_scratch(first_mark, first_mark + m);
  } else {
    // With a width of 79 and an indent of 50, 26 characters and the ellipsis fill the line.
    emit_scratch(first_mark, first_mark + width - indent - 3);
    pr.emit_string(P::ContextEllipsis);
  }
}

// The scratch line is used as a ring of width cells: with a width of 79, position 100 is in cell
// 21. A range longer than the width would repeat cells.
void Errors::emit_scratch(int32_t from, int32_t to) {
  const int32_t width = in_.options.context_line_width;
  for (int32_t q = from; q < to; ++q) in_.printer.emit_char(in_.printer.scratch_line[q % width]);
}

}  // namespace sv
