// Expression scanning: recursive descent over the four levels (primary,
// secondary, tertiary, expression). Each level leaves its result in the
// current expression register and stops at the first token it cannot use,
// which stays the scanner's current token. Operators are recognised by the
// command code of their symbol, and their meaning is the operation code.
// Paths are built at the expression level from pairs, paths and joins;
// macros defined as binary operators are expanded here.
//
// This component owns the target flag that the statement scanner sets
// before an expression. It calls up into the statement loop (for groups)
// and the macro expander (for operator and variable macros); see
// docs/architecture.md.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "interp/types.h"
#include "interp/values/operators.h"

namespace sv {

class Interpreter;

class Expressions {
 public:
  explicit Expressions(Interpreter& in);
  Expressions(const Expressions&) = delete;
  Expressions& operator=(const Expressions&) = delete;

  void init_expressions();

  // --- The four levels -----------------------------------------------------
  // Each expects the first token of its construct to be current and leaves
  // the first token after it current.
  void parse_primary();
  void parse_secondary();
  void parse_tertiary();
  void parse_expression();

  // A suffix collected into a token list; the register holds it as a
  // TokenListValue.
  void parse_suffix();
  // Reads the next token and an expression, which must be a truth.
  void read_condition();
  // The register (a number or pair) times n/d, exactly.
  void scale_by_fraction(Scaled n, Scaled d);
  // After an opening brace: a direction or curl, up to and past the closing
  // brace. Returns the side kind; value is the angle or curl.
  SideKind parse_direction(int32_t& value);
  // The register goes back into the input as a capsule token.
  void push_back_value();
  // Calls the binary macro `macro` with the stashed left operand p and the
  // register as its two arguments.
  void call_binary_macro(WordPtr p, WordPtr macro, Symbol name);

  // Set by the statement scanner before it scans an expression: AssignSign
  // when an assignment or equation may follow, or a declaration's command.
  // Only the outermost primary sees it.
  CommandCode target_flag = 0;

 private:
  bool apply_level_operator(CommandCode macro_cmd, void (Expressions::*parse_operand)());
  Interpreter& in_;

  void next_token();
  CommandCode cmd() const;
  int32_t mod() const;
  bool tracing_commands(Scaled above) const;

  void bad_expression(StrNumber level);
  void primary_after_mediation_check();
  void parse_delimited();
  void parse_group();
  void parse_suffix_string();
  void parse_of_operation();
  void parse_internal(uint16_t q, CommandCode target_here, bool& ended);
  bool parse_variable(CommandCode target_here, bool& restart);
  WordPtr cut_before(WordPtr head, WordPtr t);
  WordPtr make_suffix_token();
  void call_name_macro(WordPtr macro, std::initializer_list<WordPtr> args);
  bool take_variable(WordPtr head, CommandCode target_here);
  void parse_numeric_literal(bool& stop);
  void parse_mediation();
  void scan_subscript();
  void improper_subscript();
  void store_component(WordPtr r);
  void match_delimiter(Symbol left, Symbol right);
  ValueType approximate_type(WordPtr name, WordPtr& node);
  void call_macro(WordPtr macro, WordPtr args, Symbol name);
  void run_statement();

  // Paths. A join's side for the knot it leads to, as that knot's in side
  // holds it: the kind, then the direction or curl and the tension, or the
  // second control point.
  struct JoinSide {
    uint8_t kind = free_side;
    int32_t x = 0;
    int32_t y = 0;
  };
  void build_path();
  WordPtr take_path_operand(WordPtr& last);
  CommandCode read_join(WordPtr last, JoinSide& side);
  void read_tensions(WordPtr last, JoinSide& side);
  void read_controls(WordPtr last, JoinSide& side);
  Scaled read_tension();
  void splice_touching_knots(WordPtr last, WordPtr next, const JoinSide& side);
  void link_knots(WordPtr last, WordPtr next, const JoinSide& side);
  void finish_path(WordPtr first, WordPtr last, bool closed);
};

}  // namespace sv
