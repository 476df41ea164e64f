// A fresh interpreter with what the input and file-name tests need: the
// printer writing the terminal into memory, the initial values start-up
// sets (the memory's paging set up first), the pool loaded from the built
// pool file, the input stack with typed lines taken from a list, and a
// temporary working directory (the log file lands there).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "interp/interpreter.h"
#include "tests/support/process.h"

namespace sv::test {

class InputFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    terminal_ = open_memstream(&terminal_text_, &terminal_size_);
    in.printer.set_terminal(terminal_);
    in.memory.reset_paging();
    in.memory.set_up_paging(false);
    in.set_initial_values();
    in.pool.reserve(static_cast<int32_t>(in.options.pool_size));
    ASSERT_TRUE(in.pool.load_pool_file());
    in.errors.run_history = history_clean;
    in.input.console_reader = [this](std::string& line, std::size_t max) {
      if (typed.empty()) return false;
      line = typed.front().substr(0, max);
      typed.pop_front();
      return true;
    };
    in.files.init_file_names();
  }

  void TearDown() override {
    in.files.close_log();
    in.memory.release_paging(false);
    in.printer.set_terminal(nullptr);
    std::fclose(terminal_);
    std::free(terminal_text_);
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
  }

  // Everything written to the terminal so far.
  std::string terminal() {
    std::fflush(terminal_);
    return std::string(terminal_text_, terminal_size_);
  }

  // The characters of string s.
  std::string text(StrNumber s) const {
    const StringPool& pool = in.pool;
    return std::string(pool.pool_bytes.begin() + pool.string_start[s],
                       pool.pool_bytes.begin() + pool.string_start[s + 1]);
  }

  // Makes `line` the current line of the terminal level, as start-up does
  // with the first line: level_pos at its start, "%" after its end.
  void set_line(std::string_view line) {
    InputStack& input = in.input;
    InputLevel& level = input.current;
    int k = level.level_start;
    for (char c : line) input.line_buffer[k++] = static_cast<ASCIICode>(c);
    level.level_pos = level.level_start;
    level.level_end = static_cast<uint16_t>(k);
    input.line_buffer[k] = InputStack::end_line_char;
    input.buffer_first = static_cast<uint16_t>(k + 1);
  }

  Interpreter in;
  TempDir dir;
  std::deque<std::string> typed;  // lines the user types, first first

 private:
  std::string old_cwd_;
  std::FILE* terminal_ = nullptr;
  char* terminal_text_ = nullptr;
  std::size_t terminal_size_ = 0;
};

}  // namespace sv::test
