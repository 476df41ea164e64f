// Fuzz target for the tokenizer: any bytes as the text of an input file are
// read as tokens to the end (errors are reported in the silent mode, which
// never stops; ending errors end the run), every token is also put back and
// read again, and the tokens read are kept as a token list that is printed
// at the end. The first byte chooses the options: eight-bit input, and
// whether the mode stops at errors without ever being answered.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "interp/interpreter.h"
#include "pool_strings.h"
#include "tests/support/quiet_interpreter.h"
#include "tests/support/text_input.h"

namespace {

// How many tokens are kept in the list that is printed at the end.
constexpr int kept_tokens = 400;

void ready(sv::Interpreter& in, uint8_t options) {
  in.options.eight_bit_input = (options & 1) != 0;
  sv::test::ready_quiet_interpreter(in);
  if ((options & 2) != 0) in.errors.interaction_mode = sv::mode_scroll;
  in.input.console_reader = [](std::string&, std::size_t) { return false; };
}

void read_everything(sv::Interpreter& in) {
  sv::InputStack& input = in.input;
  sv::WordMemory& mem = in.memory;
  sv::WordPtr head = sv::no_word, last = sv::no_word;
  for (int n = 0;; ++n) {
    input.read_token();
    if (input.input_exhausted) break;
    if (input.tok_cmd == sv::SemicolonSign) in.errors.statement_error_tally = 0;
    // Put back and read again: the same token must come back.
    const sv::CommandCode cmd = input.tok_cmd;
    const int32_t mod = input.tok_mod;
    const sv::Symbol sym = input.tok_sym;
    input.push_back_token();
    input.read_token();
    if (input.tok_cmd != cmd || input.tok_sym != sym) std::abort();
    if (cmd != sv::StringConst && input.tok_mod != mod) std::abort();
    // The token read again holds a reference of its own: the kept list
    // takes it, or it is given back.
    if (n < kept_tokens) {
      const sv::WordPtr p = input.token_from_current();
      if (last == sv::no_word)
        head = p;
      else
        mem.set_chain(last, p);
      last = p;
    } else if (cmd == sv::StringConst) {
      in.pool.release_string_ref(input.tok_mod);
    }
  }
  in.input.show_tokens(head, sv::no_word, 100000, 0);
  in.values.free_token_list(head);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000) return 0;
  sv::Interpreter in;
  ready(in, data[0]);
  try {
    if (!sv::test::open_text_level(in, data + 1, size - 1)) return 0;
    read_everything(in);
  } catch (const sv::EndOfRun&) {
    // An ending error (a capacity, the error limit): the run would stop here.
  }
  const sv::StringPool& pool = in.pool;
  if (pool.pool_used > pool.pool_size) std::abort();
  if (pool.string_start[pool.string_count] != pool.pool_used) std::abort();
  if (in.input.open_files > sv::InputStack::max_in_open) std::abort();
  in.memory.release_paging(false);
  return 0;
}
