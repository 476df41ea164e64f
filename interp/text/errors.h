// Errors and interaction: the reporting of errors with their context and help
// lines, the error dialogue of the asking mode, the interaction modes, the
// pause for the break key, the ending errors, and the two-line display of the
// input context. Owns the run's history, the interaction mode, the help lines,
// the interrupt flag and the edit request that the run's last step hands on.
//
// Language errors are not exceptions: a caller prints error_head, sets the
// help, calls report_error (or a variant) and repairs its state. Only the
// ending errors leave, by throwing EndOfRun after normalising the target.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <initializer_list>

#include "interp/types.h"

namespace sv {

class Interpreter;
struct InputLevel;

class Errors {
 public:
  explicit Errors(Interpreter& in) : in_(in) {}

  // Start-up's initial values of the error state (everything but the run's
  // history, which start-up manages itself).
  void init();

  // --- Reporting -----------------------------------------------------------
  // On a fresh line, the error prefix and then s. Every error begins so.
  void error_head(StrNumber s);
  // The help lines of the next error, first line first (at most six).
  void set_help(std::initializer_list<StrNumber> lines);
  // The central routine: context, the dialogue (asking mode), the error
  // tally, and the help into the log.
  void report_error();
  // The current token is put back (with interrupts off), then report_error.
  void error_and_reread();
  // The same, but the put-back token is shown as inserted text.
  void error_and_insert();
  // report_error, then the current expression is replaced by v.
  void error_and_discard(int32_t v);
  // error_and_reread, then the next token is read with expansion.
  void error_then_advance();
  // error_then_advance, then the current expression is replaced by v.
  void error_advance_discard(int32_t v);
  // error_head of the missing-token message naming s (no report_error).
  void report_missing_token(StrNumber s);
  // The expression p on a fresh line, then s unless s is the empty string.
  void show_bad_expression(WordPtr p, StrNumber s);
  // The arithmetic-overflow error; clears the arithmetic's overflow flag.
  void arith_error_report();
  // A trace of the command being executed: "{" command "}".
  void show_command_trace(CommandCode cmd, int32_t modifier);

  // --- Ending errors: normalise the target, report, end the run -------------
  [[noreturn]] void abort_with_message(StrNumber help_line);
  [[noreturn]] void capacity_error(StrNumber what, int32_t size);
  [[noreturn]] void internal_error(StrNumber what);

  // --- Interaction ---------------------------------------------------------
  // Called wherever interrupt_pending is found set: stops in the asking mode.
  void pause_for_interrupt();
  // Every input level from the current one down, two lines each.
  void display_input_context();
  // Marks the end of the first context line in the scratch line; called by
  // the context display and by the token-list printer at the mark.
  void set_marks();

  // --- State ---------------------------------------------------------------
  InteractionMode interaction_mode = mode_ask;
  RunHistory run_history = history_fatal;
  // Set to 1 by the break handler (asynchronously); read and cleared here.
  // A request from outside to end the run sets it to termination_request:
  // the next check ends the run as a fatal error does.
  volatile std::sig_atomic_t interrupt_pending = 0;
  static constexpr std::sig_atomic_t termination_request = 2;
  bool ok_to_interrupt = true;
  bool may_delete_tokens = true;
  // Errors since the end of the last statement; the statement loop resets it.
  uint8_t statement_error_tally = 0;

  // Help lines are kept last line first: help_texts[help_count - 1] is
  // printed first.
  static constexpr int max_help_lines = 6;
  std::array<StrNumber, max_help_lines> help_texts{};
  uint8_t help_count = 0;
  // Help given by the program itself; replaces the built-in help once.
  bool use_user_help = false;
  StrNumber user_help = 0;

  // The input level shown by the last context display (0: the bottom).
  int context_depth = 0;
  // chars_printed where the first context line ends.
  int32_t first_mark = 0;

  // The edit request of the dialogue's E answer, for the run's last step.
  bool edit_requested = false;
  StrNumber edit_file_name = 0;
  int32_t edit_line_number = 0;

 private:
  Interpreter& in_;

  void run_dialogue();
  void print_help_lines();
  void print_user_help();
  void print_menu();
  void delete_tokens(int count);
  void insert_line();
  void set_quiet_mode(ASCIICode answer);
  void request_edit();
  void normalize_target();
  [[noreturn]] void finish_ending_error();
  [[noreturn]] void end_run();
  const InputLevel& level_at(int depth) const;
  bool log_is_open() const;
  void show_level_label(const InputLevel& level);
  void show_level_text(const InputLevel& level);
  void show_loop_value(const InputLevel& level);
  void show_macro_name(const InputLevel& level);
  WordPtr macro_body(WordPtr p);
  void show_context_lines(int32_t label_length);
  void emit_scratch(int32_t from, int32_t to);
};

}  // namespace sv
