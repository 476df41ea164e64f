// An interpreter made ready as start-up leaves it before the base is made
// or loaded, and its first line: what the benchmarks of base loading and
// package reading start from.
#pragma once

#include <memory>
#include <string_view>

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv::bench {

// No terminal, batch mode, a job name and a transcript that counts as open
// (so none is written).
inline std::unique_ptr<sv::Interpreter> ready_interpreter() {
  auto in = std::make_unique<sv::Interpreter>();
  in->printer.set_terminal(nullptr);
  in->printer.init();
  in->pool.reserve(static_cast<int32_t>(in->options.pool_size));
  in->memory.reset_paging();
  in->memory.set_up_paging(false);
  in->errors.init();
  in->errors.run_history = sv::history_clean;
  in->errors.interaction_mode = sv::mode_silent;
  in->printer.target = sv::to_nothing;
  in->input.init_input();
  in->files.init_file_names();
  in->files.run_name = PoolString::DefaultJobName;
  in->files.log_open = true;
  in->symbols.init_symbols();
  in->arith.initialize();
  in->values.init_values();
  in->equations.init_equations();
  in->operators.init_operators();
  in->expressions.init_expressions();
  in->display.init_display();
  in->expander.init_expander();
  return in;
}

// The first line, as start-up reads it: after the primitives are made,
// which use the line buffer, and before the base is loaded.
inline void set_first_line(sv::Interpreter& in, std::string_view line) {
  sv::InputStack& input = in.input;
  sv::InputLevel& level = input.current;
  int k = level.level_start;
  for (char c : line) input.line_buffer[k++] = static_cast<sv::ASCIICode>(c);
  level.level_end = static_cast<uint16_t>(k);
  input.line_buffer[k] = sv::InputStack::end_line_char;
  input.buffer_first = static_cast<uint16_t>(k + 1);
}

}  // namespace sv::bench
