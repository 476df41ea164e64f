// A fresh interpreter for unit tests, readied step by step as far as a test
// needs: the texts (the program's own pool file, the input and error state),
// the word memory made from scratch with every page resident, and the
// symbol table with its primitives. Terminal and log are captured, and the
// test runs in a fresh empty directory, so that files the interpreter opens
// (a transcript opened by an ending error, say) land there.
#pragma once

#include <filesystem>
#include <string_view>

#include "tests/support/process.h"
#include "tests/text/pool_test_support.h"

namespace sv::test {

class InterpreterTest : public TextTest {
 protected:
  InterpreterTest() : home_(std::filesystem::current_path()) {
    std::filesystem::current_path(work_dir.path());
  }
  ~InterpreterTest() override { std::filesystem::current_path(home_); }

  // The pool with every named string, no input levels, no errors so far.
  void ready_texts(OutputTarget target = to_terminal) {
    load_own_pool();
    in.input.init_input();
    in.errors.init();
    in.errors.run_history = history_clean;
    in.printer.target = target;
  }

  // A memory made from scratch, all pages in emulated DOS memory.
  void ready_memory() {
    in.memory.reset_paging();
    in.memory.backend.configure({dos::default_dos_bytes, -1});
    in.memory.set_up_paging(false);
    in.memory.make_from_scratch();
  }

  // The symbol table with the primitives entered (needs the memory).
  void ready_symbols() {
    in.symbols.init_symbols();
    in.symbols.make_primitives();
  }

  // Arithmetic, values, equations, operators, expressions, the display and
  // the expander at their initial values, as start-up sets them.
  void ready_values() {
    in.arith.initialize();
    in.values.init_values();
    in.equations.init_equations();
    in.operators.init_operators();
    in.expressions.init_expressions();
    in.display.init_display();
    in.expander.init_expander();
  }

  // All of it: what a run that makes a base from nothing has after start-up.
  void ready_all() {
    ready_texts();
    ready_memory();
    ready_symbols();
    ready_values();
  }

  std::string text(StrNumber s) const { return string_text(s); }

  // Makes `line` the current line of the text level below any token lists,
  // as start-up does with the first line: reading at its start, "%" after it.
  void set_line(std::string_view line) {
    ASSERT_LT(line.size(), 400u) << "a line must fit in the line buffer";
    InputStack& input = in.input;
    while (!input.current.is_text()) input.pop_token_list();
    InputLevel& level = input.current;
    int k = level.level_start;
    for (char c : line) input.line_buffer[k++] = static_cast<ASCIICode>(c);
    level.level_pos = level.level_start;
    level.level_end = static_cast<uint16_t>(k);
    input.line_buffer[k] = InputStack::end_line_char;
    input.buffer_first = static_cast<uint16_t>(k + 1);
    input.input_exhausted = false;
  }

  TempDir work_dir;

 private:
  std::filesystem::path home_;
};

}  // namespace sv::test
