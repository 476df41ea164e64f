// A fresh interpreter for unit tests, readied step by step as far as a test
// needs, with start-up's own routine for the initial values: the texts (the
// program's own pool file, the input and error state), the word memory made
// from scratch with every page resident, and the primitives. Terminal and log are captured, and the
// test runs in a fresh empty directory, so that files the interpreter opens
// (a transcript opened by an ending error, say) land there.
#pragma once

#include <filesystem>
#include <string_view>

#include "tests/support/pool_test_support.h"
#include "tests/support/printed.h"
#include "tests/support/process.h"

namespace sv::test {

class InterpreterTest : public TextTest {
 protected:
  InterpreterTest() : home_(std::filesystem::current_path()) {
    std::filesystem::current_path(work_dir.path());
  }
  ~InterpreterTest() override { std::filesystem::current_path(home_); }

  // Start-up as far as the texts: the memory's paging set up with every
  // page in emulated DOS memory, every subsystem at its initial values
  // (start-up's own routine), the pool with every named string, no errors
  // so far, printing to `target`.
  void ready_texts(OutputTarget target = to_terminal) {
    in.memory.reset_paging();
    in.memory.backend.configure({dos::default_dos_bytes, -1});
    in.memory.set_up_paging(false);
    in.set_initial_values();
    load_own_pool();
    in.errors.run_history = history_clean;
    in.printer.target = target;
  }

  // A memory made from scratch (after ready_texts).
  void ready_memory() { in.memory.make_from_scratch(); }

  // The primitives entered (after ready_memory).
  void ready_symbols() { in.symbols.make_primitives(); }

  // All of it: what a run that makes a base from nothing has after start-up.
  void ready_all() {
    ready_texts();
    ready_memory();
    ready_symbols();
  }

  std::string text(StrNumber s) const { return string_text(s); }

  // What printing does while `print` runs, as a text (printed.h).
  template <typename Print>
  std::string printed(Print print) {
    return test::printed(in, print);
  }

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
