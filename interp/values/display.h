// The display of values: how every kind of value prints in traces, in error
// messages and for the show commands, and the show and message statements
// themselves. Known numbers print as numbers, unknown ones as their
// dependency lists, tuples component by component, strings in quotes; paths
// and pictures print as diagnostics of their knots and rows. Variable names
// and dependency lists come from value_names.h; this component adds the
// values around them, macro texts, and the statements.
//
// It owns one piece of state: whether the long help of an error raised by
// the program itself has been shown once.
#pragma once

#include <cstdint>

#include "interp/types.h"

namespace sv {

class Interpreter;

// How much of a value is printed: capsules in token lists, variable
// displays and the input context use terse; macro-argument and loop traces
// and expression errors use medium; the show statement uses full. Paths,
// pens and pictures print in full only at full; a linear form of two or
// more variables prints in full only from medium on.
enum Verbosity : int {
  verbosity_terse = 0,
  verbosity_medium = 1,
  verbosity_full = 2,
};

class Display {
 public:
  explicit Display(Interpreter& in) : in_(in) {}
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Start-up's initial values.
  void init_display();

  // --- Values --------------------------------------------------------------
  // The value held by node p; p null means the current expression, which
  // is stashed for the printing and put back afterwards.
  void emit_value(WordPtr p, int verbosity);
  // A value inside a token list: "(", the value at terse verbosity, ")".
  void emit_capsule(WordPtr p);
  // Dependency list p of type t, or the linear-form mark instead when it
  // has two or more variable terms and verbosity is terse.
  void show_dep_list_brief(ValueType t, WordPtr p, int verbosity);
  // The expression p (the current one when null) on a fresh line after
  // ">> ", then on a fresh line the error prefix and s unless s is empty.
  void show_bad_expression(WordPtr p, StrNumber s);
  // The current expression is not a variable the statement can work on:
  // reported, and the statement given up.
  void reject_unsuitable_variable();

  // The knot list h as a diagnostic titled with the path caption and s.
  void trace_path(WordPtr h, StrNumber s, bool new_line);
  // The edge structure h as a diagnostic titled with the edges caption and
  // s, its rows from the top down, columns and rows shifted by the offsets.
  void trace_picture(WordPtr h, StrNumber s, bool new_line, int32_t x_offset, int32_t y_offset);

  // --- Macros --------------------------------------------------------------
  // A macro's token list: its parameter tokens, its kind, "->" and its
  // body, cut off after about `limit` characters. At the node `mark` the
  // first line of an error context ends (the context display of a macro
  // body marks where its reading stands).
  void emit_macro_text(WordPtr macro, WordPtr mark, int32_t limit);
  void emit_macro_text(WordPtr macro, int32_t limit) { emit_macro_text(macro, no_word, limit); }
  // One argument of a macro call in a trace: on a fresh line its kind
  // ("(VALUE", "(TAIL" or "(TOKENS") and number n, ")<-", then the value (a
  // capsule, at medium verbosity) or the token list. `base` is the
  // parameter's reference base, or the macro's kind for its undelimited
  // parameter.
  void emit_macro_arg(WordPtr q, int32_t n, uint16_t base);

  // --- Statements ----------------------------------------------------------
  // The show statements, by the meaning of the show command; the current
  // token is the command. Each leaves the token after the statement
  // current.
  void run_show_command(uint16_t modifier);
  void run_show();
  void run_show_tokens();
  void run_show_variables();
  void run_show_dependencies();
  void run_show_stats();
  // The message statements (plain message, error message, error help), by
  // the meaning of the message command.
  void run_message(uint16_t modifier);

  // The parts of the statements, each for the current token or the current
  // expression, for the statements and for tests.
  // ">> " and the current expression in full; the register is cleared.
  void show_current_expression();
  // "> " and the current token as the token-display statement shows it.
  void show_current_token();
  // Every typed entry of the variable tree p, each on its own line.
  void show_variable_tree(WordPtr p);
  // The message statement's work for a string s in the register.
  void say_string(uint16_t modifier, StrNumber s);

  // Whether the long help of a program's own error message has been shown.
  bool long_help_seen = false;

 private:
  Interpreter& in_;

  void emit_ring_name(WordPtr p, WordPtr v);
  void emit_tuple(WordPtr p, int verbosity);
  void emit_drawn_value(ValueType t, int32_t v, int verbosity);
  void emit_direction(Angle a);
  void emit_tension(Scaled t);
  void emit_edge_entry(WordPtr e, int32_t x_offset, int32_t col_offset);
  void emit_pixel_view(WordPtr h, int32_t x_offset, int32_t y_offset);
  int current_column() const;
  void scan_expression();
  void finish_show();
};

}  // namespace sv
