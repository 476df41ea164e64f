// The statement loop: after start-up the interpreter executes statements
// until the end command. A statement is an expression statement (an
// equation, an assignment, a title, or an expression that leaves no value),
// a command that begins with one of the statement commands, or empty; it
// ends at a semicolon, the end of a group or the end command, and whatever
// else is left over is thrown away with an error. This component is the
// dispatcher, and it parses the statements of the glyph file (deliver,
// annotate) and of the online display (openpane, view), whose writers only
// encode; the other commands belong to the components named in
// run_command.
//
// Its only state is the work budget of a run (off in every ordinary run):
// the current token is the input's, the current expression the values', and
// the error count of a statement the errors'.
#pragma once

#include <cstdint>

#include "interp/types.h"

namespace sv {

class Interpreter;

class Statements {
 public:
  explicit Statements(Interpreter& in) : in_(in) {}
  Statements(const Statements&) = delete;
  Statements& operator=(const Statements&) = delete;

  // Executes one statement. Afterwards the current token is the one that
  // ended it: a semicolon, the end of a group or the end command. The
  // value of an expression that stands right before the end of a group (or
  // the end command) is left in the register, for the group.
  void run_statement();
  // Repeats run_statement until the end command, reporting each end of a
  // group met outside a group. Records whether the end command also stores
  // the base.
  void main_loop();

  // Reads tokens and throws them away, unexpanded and with the scanner
  // flushing, until one whose command is at least c, which stays current.
  // A string thrown away loses its reference.
  void flush_until(CommandCode c);

  // A limit on the work of one run, for runs that nobody may wait on (the
  // statement fuzz target, where a program may loop for ever): once more
  // statements have begun, or more expandable tokens have been expanded,
  // than it allows, the run is left at once (AbortRun). Zero: no limit, as
  // in every ordinary run.
  struct WorkBudget {
    uint64_t statements = 0;
    uint64_t expansions = 0;
  };
  WorkBudget budget;
  // The expander counts each expansion here.
  void count_expansion() {
    if (budget.expansions != 0 && ++expansions_done_ > budget.expansions) throw AbortRun{};
  }

 private:
  Interpreter& in_;
  uint64_t statements_begun_ = 0;
  uint64_t expansions_done_ = 0;

  void run_expression_statement();
  void run_command();
  void report_misplaced_start();
  void report_not_available();
  void show_title();
  void make_symbols_local();
  void set_interaction_mode();
  void set_start_symbol();
  void run_macro_definition();
  void finish_statement();
  void run_deliver();
  void run_annotate(uint16_t kind);
  void run_open_pane();
  void run_view();
};

}  // namespace sv
