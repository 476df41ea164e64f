// Fuzz target for whole programs: any bytes as the text of an input file are
// run by the statement loop of a base-making interpreter in the silent mode,
// which never stops at errors, until the end command or an ending error
// (the end of the text is one: the silent mode cannot ask for more). A
// work budget on statements and expansions ends the programs that loop for
// ever. Afterwards the string pool and the memory must still be consistent.
//
// The run has a thread of its own with a machine stack of 16 MB, far less
// than sv's: nested constructs, and loops and macros that keep opening new
// ones, recurse through the scanner until the word memory, the input stack
// or the nesting limit stops them, and on this stack the nesting limit
// stops them near the stack's end within the work budget. So a recursion
// that the limit does not guard overflows the stack here, where the fuzzer
// finds it.
//
// Inputs are refused that would reach outside the text: those that name
// the include or tokenize primitive (a file could be a device that never
// ends, and tokenize could build that name).
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "interp/interpreter.h"
#include "tests/support/quiet_interpreter.h"
#include "tests/support/text_input.h"

namespace {

constexpr size_t max_input = 20000;
constexpr sv::Statements::WorkBudget budget{.statements = 5000, .expansions = 100000};
constexpr size_t run_stack_bytes = size_t{16} << 20;

bool refused(std::string_view text) {
  for (std::string_view word : {"include", "tokenize"})
    if (text.find(word) != std::string_view::npos) return true;
  return false;
}

// What every run must leave intact, however it ended.
void check_consistency(const sv::Interpreter& in) {
  const sv::StringPool& pool = in.pool;
  if (pool.pool_used > pool.pool_size) std::abort();
  if (pool.string_start[pool.string_count] != pool.pool_used) std::abort();
  if (in.input.open_files > sv::InputStack::max_in_open) std::abort();
  const sv::WordMemory& mem = in.memory;
  if (mem.low_end > mem.high_start || mem.high_start > mem.high_end) std::abort();
}

struct Input {
  const uint8_t* data;
  size_t size;
};

void* run_program(void* arg) {
  const Input& input = *static_cast<const Input*>(arg);
  sv::Interpreter in;
  sv::test::ready_quiet_interpreter(in);
  in.input.console_reader = [](std::string&, std::size_t) { return false; };
  // The end of the text ends the run as in sv: the silent mode cannot ask
  // the terminal for more.
  in.input.end_input_at_terminal = false;
  in.statements.budget = budget;
  try {
    if (!sv::test::open_text_level(in, input.data, input.size)) return nullptr;
    in.statements.main_loop();
  } catch (const sv::EndOfRun&) {
    // An ending error: a capacity, the error limit, the end of the text.
  } catch (const sv::AbortRun&) {
    // The budget is spent.
  }
  check_consistency(in);
  in.memory.release_paging(false);
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > max_input) return 0;
  if (refused(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  Input input{data, size};
  pthread_attr_t attributes;
  pthread_t thread;
  if (pthread_attr_init(&attributes) != 0 ||
      pthread_attr_setstacksize(&attributes, run_stack_bytes) != 0 ||
      pthread_create(&thread, &attributes, run_program, &input) != 0)
    std::abort();
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  return 0;
}
