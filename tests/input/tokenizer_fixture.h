// The input fixture with what the tokenizer needs besides: a fresh word
// memory, the primitives, a captured log, and helpers that read a line or a
// file as tokens and describe each token as a short text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pool_strings.h"
#include "tests/input/input_fixture.h"
#include "tests/support/printed.h"
#include "tests/support/text_search.h"

namespace sv::test {

class TokenizerFixture : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    in.memory.make_from_scratch();
    in.symbols.make_primitives();
    in.base_ident = PoolString::BaseMakerIdent;
    in.files.run_name = PoolString::DefaultJobName;
    // The captured log stands for an open transcript.
    log_ = open_memstream(&log_text_, &log_size_);
    in.printer.set_log(log_);
    in.files.log_open = true;
    in.printer.target = to_both;
    in.errors.interaction_mode = mode_scroll;
    in.input.end_input_at_terminal = true;
  }

  void TearDown() override {
    in.files.log_open = false;
    in.printer.set_log(nullptr);
    std::fclose(log_);
    std::free(log_text_);
    InputFixture::TearDown();
  }

  std::string log() {
    std::fflush(log_);
    return std::string(log_text_, log_size_);
  }

  // The current token as a text: a symbol's name, "#" and the Scaled value
  // of a number, a string in quotes, or "cmd" and the command code.
  std::string describe() const {
    const InputStack& input = in.input;
    if (input.tok_sym != 0) return text(in.symbols.sym_name(input.tok_sym));
    if (input.tok_cmd == NumericConst) return "#" + std::to_string(input.tok_mod);
    if (input.tok_cmd == StringConst) return '"' + text(input.tok_mod) + '"';
    return "cmd" + std::to_string(input.tok_cmd);
  }

  // Every token until the input is used up.
  std::vector<std::string> remaining_tokens() {
    std::vector<std::string> tokens;
    in.input.input_exhausted = false;
    for (;;) {
      in.input.read_token();
      if (in.input.input_exhausted) return tokens;
      tokens.push_back(describe());
    }
  }

  std::vector<std::string> tokens_of(std::string_view line) {
    set_line(line);
    return remaining_tokens();
  }

  // Starts reading the file `name` with `contents`, as the first line's
  // file name does.
  void begin_file(const std::string& name, const std::string& contents) {
    dir.write(name, contents);
    set_line(name);
    in.files.begin_input_file();
  }

  // What printing does while `print` runs, as a text (printed.h).
  template <typename Print>
  std::string printed(Print print) {
    return test::printed(in, print);
  }

 private:
  std::FILE* log_ = nullptr;
  char* log_text_ = nullptr;
  std::size_t log_size_ = 0;
};

}  // namespace sv::test
