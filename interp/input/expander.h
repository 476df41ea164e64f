// The expander: macro definitions and calls, and every command that the
// scanner carries out while it reads (conditionals, loops, reading files,
// scanning a string as tokens, expanding ahead). A macro is a token list in
// the word memory: a reference count, the parameter tokens of its delimited
// parameters, a node holding its kind (what undelimited parameter it takes),
// then the body, in which parameter references stand for the arguments. A
// call scans the arguments onto the argument stack and pushes the body as an
// input level.
//
// The expander owns the reading of definitions (headings, bodies, the
// symbol or variable that receives them), the scanning of arguments, the
// stack of open conditionals and the stack of active loops (their node
// layouts are in conditionals.h). A macro's text and its arguments are
// printed by the value display.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "interp/input/conditionals.h"
#include "interp/types.h"

namespace sv {

class Interpreter;

// The kind of a macro, kept in the node after its parameter tokens: what
// undelimited parameter it takes.
enum MacroKind : uint16_t {
  MacroPlain = 0,      // none
  MacroPrimary = 1,    // a primary
  MacroSecondary = 2,  // a secondary
  MacroTertiary = 3,   // a tertiary
  MacroExpr = 4,       // an expression
  MacroExprOn = 5,     // an expression, the word "on" and a primary
  MacroSuffix = 6,     // a suffix
  MacroText = 7,       // text up to the end of the statement
};

// The body being read maps each parameter's symbol to its reference.
using Substitutions = std::vector<std::pair<Symbol, uint16_t>>;

class Expander {
 public:
  explicit Expander(Interpreter& in) : in_(in) {}

  // Start-up's initial values: no conditional open, no loop active.
  void init_expander();

  // --- Reading definitions -------------------------------------------------
  // The next token, which must be a symbol that may be defined; otherwise
  // the error, and the inaccessible symbol stands in for it.
  void read_symbol_token();
  // read_symbol_token, then the symbol loses its old meaning.
  void read_symbol_and_forget();
  // The current token must be "=" or ":="; otherwise it is reported and
  // read again.
  void require_equals_sign();
  // The current token must be the right delimiter that matches left.
  void match_closing_delimiter(Symbol left, Symbol right);
  // A variable name as declarations write it: a symbol, then symbols,
  // internal quantities and "[]" (the collective subscript). The token after
  // the name is current. The root has a value node.
  WordPtr scan_declared_variable();
  // Tokens (unexpanded) up to the closing token of command terminator at
  // nesting level 1, with parameter symbols replaced by their references,
  // and tail attached. Built behind second_scratch_head, so a runaway
  // report shows it.
  WordPtr collect_body(CommandCode terminator, const Substitutions& substitutions, WordPtr tail,
                       int suffix_count);
  // The definition command (DefineMacroCmd with DefinePlain or
  // DefineVariable in tok_mod); ends with the next unexpandable token.
  void define_macro();
  // The definition of an operator (tok_mod is the command it gets).
  void define_operator_macro();

  // --- Calls ---------------------------------------------------------------
  // Expands macro def. args is a list of one-word nodes whose payloads are
  // arguments already scanned (a variable macro's name parts, a binary
  // macro's operands), or no_word; name is the macro's symbol, or 0 for a
  // macro attached to a variable. The list's nodes are used up.
  void call_macro(WordPtr def, WordPtr args, Symbol name);
  // A list for call_macro's args.
  WordPtr argument_list(std::initializer_list<WordPtr> arguments);
  // A text argument into the current expression (a token list), ending at
  // the right delimiter that matches left, or without delimiters (left 0)
  // at the end of the statement.
  void read_text_argument(Symbol left, Symbol right);
  // Carries out the expandable command in tok_cmd (codes up to UserMacro).
  void expand_command();

  // A macro's token list counts its extra references in its first node.
  void add_macro_ref(WordPtr def);
  void release_macro(WordPtr def);

  // The name a call is traced and reported under: the symbol, or the
  // variable's name from the first two arguments of args.
  void emit_macro_caller(WordPtr args, Symbol name);

  // --- Conditionals (conditionals.cpp) --------------------------------------
  void start_conditional();
  // An else, else-if or end keyword met while reading.
  void handle_fi_or_else();
  // Skips tokens up to a branch keyword of this conditional; tok_mod then
  // says which.
  void skip_false_text();
  // The limit of the conditional whose node is p.
  void set_cond_limit(uint8_t limit, WordPtr p);

  // --- Loops (conditionals.cpp) ----------------------------------------------
  void start_loop();
  // The next round of the innermost loop, or its end.
  void next_iteration();
  void stop_loop();
  // The exit test: leaves the innermost loop when the condition holds.
  void run_exit_check();
  // A loop value onto the argument stack for the loop text's parameter.
  void push_loop_argument(WordPtr q);

  // --- State ------------------------------------------------------------------
  WordPtr cond_stack = no_word;  // the innermost condition node
  uint8_t cond_limit = limit_none;
  uint8_t cond_kind = 0;         // 1 after the if, else the last branch keyword
  int32_t cond_line = 0;         // where the innermost conditional began
  WordPtr loop_stack = no_word;  // the innermost loop node

 private:
  // The arguments of a call as they are scanned: a list of one-word nodes
  // whose payloads are the arguments.
  struct ArgumentList {
    WordPtr head = no_word;
    WordPtr tail = no_word;
    int count = 0;
  };

  // Steps of definitions and calls.
  void read_delimited_parameters(WordPtr& tail, Substitutions& subs, int& k);
  uint16_t read_undelimited_parameter(Substitutions& subs, int& k);
  void count_parameter(int& k);
  void read_delimited_argument(uint16_t ref, WordPtr next_ref, ArgumentList& list, Symbol name,
                               Symbol& left, Symbol& right);
  void read_undelimited_argument(uint16_t kind, ArgumentList& list, Symbol name);
  void append_argument(ArgumentList& list, uint16_t b);
  void trace_call(WordPtr def, WordPtr args, Symbol name, int n);
  void feed_macro(WordPtr def, WordPtr body, ArgumentList& list, Symbol name);
  void pop_finished_lists();
  void tokenize_string();
  void expand_ahead();
  WordPtr append_word(WordPtr tail, uint16_t payload);

  // Conditional and loop steps.
  void push_condition();
  void pop_condition();
  void check_colon(std::initializer_list<StrNumber> help);
  void trace_condition();
  void read_loop_values(WordPtr s, uint16_t m);
  WordPtr read_progression();
  void bad_loop_value(StrNumber what);
  void trace_loop_value(WordPtr q);
  void release_loop_value(WordPtr q);

  Interpreter& in_;
};

}  // namespace sv
