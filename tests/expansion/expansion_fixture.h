// An interpreter ready to expand program text: the pool, a memory made from
// scratch, the primitives, parentheses declared as a pair of delimiters,
// errors that never stop, terminal and log captured. run() reads a line (or
// a file started with begin_file) with expansion, carries out the macro
// definitions it meets as the statement loop would, and describes every
// other token that comes out.
//
// The memory is checked for leaks after every test, and no conditional or
// loop may be left open (tests/support/leak_checked_fixture.h).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "interp/interpreter.h"
#include "pool_strings.h"
#include "tests/support/leak_checked_fixture.h"
#include "tests/support/text_search.h"

namespace sv::test {

class ExpansionTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    ready_texts(to_both);
    ready_memory();
    ready_symbols();
    in.errors.interaction_mode = mode_no_stop;
    in.files.log_open = true;
    in.files.run_name = make_string("job");
    in.input.end_input_at_terminal = true;
    // ( and ) as a pair of delimiters, named as when they are read.
    const Symbol left = symbol("(");
    const Symbol right = symbol(")");
    in.symbols.set_equivalent(left, OpenDelimiter, right);
    in.symbols.set_equivalent(right, CloseDelimiter, left);
    start_leak_check();
  }

  // --- Input ------------------------------------------------------------------
  // Starts reading the file `name` with `contents`, as the first line's
  // file name does; after it ends the line goes on with `rest`.
  void begin_file(const std::string& name, const std::string& contents,
                  const std::string& rest = "") {
    work_dir.write(name, contents);
    set_line(name + " " + rest);
    in.files.begin_input_file();
  }

  // --- Expansion ----------------------------------------------------------------
  // The current token as a text: a symbol's name, a number, a string in
  // quotes, a capsule as "(" its value ")".
  std::string describe() {
    InputStack& input = in.input;
    if (input.tok_sym != 0) return text(in.symbols.sym_name(input.tok_sym));
    switch (input.tok_cmd) {
      case NumericConst:
        return printed([&] { in.printer.emit_scaled(input.tok_mod); });
      case StringConst:
        return '"' + text(input.tok_mod) + '"';
      case CapsuleCmd:
        return printed([&] { in.display.emit_capsule(WordPtr(input.tok_mod)); });
      default:
        return "cmd" + std::to_string(input.tok_cmd);
    }
  }

  // Every unexpandable token from the current input until it is used up,
  // with the definitions carried out; at most `limit` tokens.
  std::vector<std::string> expand_all(size_t limit = 200) {
    InputStack& input = in.input;
    std::vector<std::string> out;
    input.read_expanded_token();
    while (!input.input_exhausted && out.size() < limit) {
      if (input.tok_cmd == DefineMacroCmd && input.tok_mod != MacroDefEnd) {
        if (input.tok_mod == DefinePlain || input.tok_mod == DefineVariable)
          in.expander.define_macro();
        else
          in.expander.define_operator_macro();
        continue;  // the definition leaves the next token current
      }
      out.push_back(describe());
      if (input.tok_cmd == StringConst) in.pool.release_string_ref(input.tok_mod);
      input.read_expanded_token();
    }
    return out;
  }

  std::vector<std::string> run(std::string_view line) {
    set_line(line);
    return expand_all();
  }

  // The tokens as one text, separated by blanks.
  static std::string joined(const std::vector<std::string>& tokens) {
    std::string s;
    for (const std::string& t : tokens) s += (s.empty() ? "" : " ") + t;
    return s;
  }
  std::string expand(std::string_view line) { return joined(run(line)); }

  // The value of `text` as an expression (it must end at the ";" put after
  // it), printed; the register is cleared afterwards.
  std::string eval(std::string_view text) {
    scan(text);
    std::string v = printed([&] { in.display.emit_value(no_word, verbosity_terse); });
    clear_current();
    return v;
  }

  // --- Output ---------------------------------------------------------------------

  // What the terminal and the log received since the last call.
  std::string new_terminal() { return fresh(terminal.text(), terminal_seen_); }
  std::string new_log() { return fresh(log.text(), log_seen_); }

  Symbol symbol(const std::string& name) {
    auto& buffer = in.input.line_buffer;
    for (size_t k = 0; k < name.size(); ++k) buffer[400 + k] = static_cast<ASCIICode>(name[k]);
    return in.symbols.lookup_symbol(400, static_cast<int32_t>(name.size()));
  }

 private:
  static std::string fresh(const std::string& all, size_t& seen) {
    std::string out = all.substr(seen);
    seen = all.size();
    return out;
  }

  size_t terminal_seen_ = 0;
  size_t log_seen_ = 0;
};

// A program, the tokens it expands to (separated by blanks), and for a
// program with an error a text the terminal must show.
struct ProgramCase {
  const char* program;
  const char* tokens;
  const char* message = nullptr;
};

// Programs that expand without an error, and programs whose errors are
// reported and repaired (the tests are in macros_test.cpp).
class CleanPrograms : public ExpansionTest, public ::testing::WithParamInterface<ProgramCase> {};
class FaultyPrograms : public ExpansionTest, public ::testing::WithParamInterface<ProgramCase> {};

}  // namespace sv::test
