// The one fixture base for tests that must leave the word memory as they
// found it. A derived fixture readies the interpreter in its SetUp and ends
// it with start_leak_check(); after every test TearDown fails the test when
// a loop or a conditional is still open, releases what a test may leave
// behind (input levels, loops, the register, every macro and variable of
// every symbol) and checks that both areas of the memory are back to their
// starting usage and that no dependent is left. A test that ends the run on
// purpose sets skip_leak_check.
//
// It also builds values by running text through the real scanner: scan()
// reads an expression into the register, path_of() hands over the knot list
// of a path expression. (Pictures will be made the same way once their
// statements run.)
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interp/interpreter.h"
#include "tests/support/interpreter_fixture.h"

namespace sv::test {

class LeakCheckedTest : public InterpreterTest {
 protected:
  // The terms of dependency list `list`, newest variable first:
  // (variable, coefficient), then the constant (variable no_word).
  std::vector<std::pair<WordPtr, int32_t>> terms_of(WordPtr list) {
    std::vector<std::pair<WordPtr, int32_t>> out;
    for (;;) {
      WordPtr v = in.memory.payload(list);
      out.push_back({v, in.memory.whole(WordPtr(list + 1))});
      if (v == no_word) return out;
      list = in.memory.chain(list);
    }
  }

  // The usage that TearDown expects back.
  void start_leak_check() {
    start_low_ = in.memory.low_used;
    start_high_ = in.memory.high_used;
  }

  void TearDown() override {
    if (HasFatalFailure() || skip_leak_check) return;
    EXPECT_EQ(in.expander.loop_stack, no_word) << "a loop is still active";
    EXPECT_EQ(in.expander.cond_stack, no_word) << "a conditional is still open";
    release_everything();
    EXPECT_EQ(in.memory.low_used, start_low_) << "words of the variable-size area leaked";
    EXPECT_EQ(in.memory.high_used, start_high_) << "one-word nodes leaked";
    EXPECT_EQ(in.memory.chain(dependents_head), dependents_head) << "dependents left over";
  }

  // The input levels left (token lists put back by error recovery, files),
  // the active loops, every macro and variable the test defined, and the
  // register.
  void release_everything() {
    InputStack& input = in.input;
    while (input.input_depth > 0) {
      if (input.current.is_text())
        input.close_file_level();
      else
        input.pop_token_list();
    }
    while (in.expander.loop_stack != no_word) in.expander.stop_loop();
    clear_current();
    SymbolTable& symbols = in.symbols;
    // The locked entries above the inaccessible one hold primitives and the
    // fixed root of broken definitions.
    for (Symbol s = 1; s <= forbidden_symbol; ++s) {
      const CommandCode c = symbols.command_code(s);
      const WordPtr m = symbols.sym_meaning(s);
      if (c == UserMacro || c == SecondaryDefMacro || c == TertiaryDefMacro ||
          c == PrimaryDefMacro) {
        in.expander.release_macro(m);
      } else if (c == TagSymbol && m != no_word) {
        in.values.free_variable(m);
      } else {
        continue;
      }
      symbols.set_equivalent(s, TagSymbol, no_word);
    }
  }

  // The register becomes void; what it held is freed.
  void clear_current() {
    Values& v = in.values;
    if (v.current_type == TokenListValue)
      v.free_token_list(v.current_node());
    else
      v.replace_current(0);
    v.current_type = VoidResult;
  }

  // --- Values made by the real scanner (the primitives must be there) ------
  // Scans `text` as an expression into the register; it must end at the
  // ";" put after it, unless target (the statement's target flag) is
  // AssignSign and an assignment stops it.
  void scan(std::string_view text, CommandCode target = 0) {
    clear_current();
    while (!in.input.current.is_text()) in.input.pop_token_list();
    set_line(std::string(text) + ";");
    in.input.read_expanded_token();
    in.expressions.target_flag = target;
    in.expressions.parse_expression();
    if (target != AssignSign) {
      EXPECT_EQ(in.input.tok_cmd, SemicolonSign) << "the scan of '" << text << "' stopped early";
    }
  }

  // The knot list of the path expression `text`, taken out of the register:
  // the test owns it and gives it back with KnotNodes::free_knot_list.
  // no_word (and a failure) when the text makes no path.
  WordPtr path_of(std::string_view text) {
    scan(text);
    Values& v = in.values;
    EXPECT_EQ(v.current_type, PathKnown) << "'" << text << "' is no path";
    if (v.current_type != PathKnown) return no_word;
    const WordPtr knots = v.current_node();
    v.current_type = VoidResult;
    return knots;
  }

  bool skip_leak_check = false;

 private:
  uint16_t start_low_ = 0;
  uint16_t start_high_ = 0;
};

}  // namespace sv::test
