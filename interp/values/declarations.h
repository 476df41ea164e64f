// Equations, assignments and declarations: the statements that give values
// and meanings. An equation hands its two sides to the solver; an assignment
// forgets a variable's old value (or sets an internal quantity) and then
// equates; a type declaration discards every variable that matches the
// declared name and gives the name its type; the other declarative
// statements make symbols local to a group, give internals a value for a
// group, copy meanings, declare new internals, declare delimiters, mark
// symbols as protected and start the random numbers afresh. It also holds
// three small readers that the picture and display commands use.
//
// The component holds no state of its own: what it changes lives in the
// symbol table, the variables and the register of the current expression.
#pragma once

#include <cstdint>

#include "interp/types.h"

namespace sv {

class Interpreter;

class Declarations {
 public:
  explicit Declarations(Interpreter& in) : in_(in) {}
  Declarations(const Declarations&) = delete;
  Declarations& operator=(const Declarations&) = delete;

  // --- Equations and assignments --------------------------------------------
  // The current expression is the left side; the current token is "=".
  // Chains such as a = b = c are solved from the right.
  void run_equation();
  // The current expression should be the token list of a variable or of an
  // internal quantity; the current token is ":=". Anything else is reported
  // and taken as an equation.
  void run_assignment();

  // --- Declarative statements (the current token is the command) -------------
  // A type declaration; m is the declarator's meaning, the declared type.
  void run_declaration(uint16_t m);
  // Protects (m = 1) or unprotects (m = 0) the symbols of a list.
  void run_outer_mark(uint16_t m);
  // Saves an internal's value for the current group, then runs the
  // statement that follows (normally the assignment to it).
  void run_local_internal();
  // Gives a symbol the current meaning of another: new = old.
  void run_alias();
  // Declares new internal quantities, at most 100 in all.
  void run_declare_internal();
  // ":=" and a known number: the random numbers start afresh from it.
  void run_seed();
  // Two symbols become a pair of opening and closing delimiters.
  void run_delimiter_pair();

  // --- Readers for the picture and display commands --------------------------
  // The value of a with-option: t is PenKnown (the nib option) or
  // NumericKnown (the weight option). False, after an error and with the
  // register cleared, when the value does not fit; a weight is rounded and
  // must be 1, 2 or 3 in magnitude.
  bool read_with_option(ValueType t);
  // The edge structure of the picture variable named by token list t, or
  // no_word after an error when t names no variable or a variable of
  // another type. The token list is released.
  WordPtr find_picture_variable(WordPtr t);
  // When the current command is c: reads the next token and an expression;
  // true when it is a known pair, whose coordinates are then in pair_x and
  // pair_y. The register is cleared either way. False at once when the
  // current command is not c.
  bool read_optional_pair(CommandCode c);

  // Discards every variable that matches declared name t (a symbol and its
  // suffixes, where symbol 0 stands for the collective subscript "[]"):
  // each matching entry loses its value and everything below it.
  void discard_matching_variables(WordPtr t);

 private:
  Interpreter& in_;

  void scan_right_side();
  void trace_equation(WordPtr lhs);
  void trace_assignment(WordPtr lhs);
  void assign_to_variable(WordPtr lhs);
  void assign_to_internal(Internal q);
  void report_obliterated(WordPtr t, bool value_wanted);
  void discard_below(WordPtr p, WordPtr t);
  void clear_variable(WordPtr p);
  void declare_one_name(ValueType t);
  void report_illegal_suffix();
};

}  // namespace sv
