// An interpreter readied for runs nobody watches (benchmarks, fuzz targets):
// the program's own pool file, no terminal, batch mode, a transcript that
// counts as open but is never written, the word memory made from scratch,
// the primitives, and the values at their initial values. Reading stops
// where the terminal would be asked for more.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv::test {

inline void ready_quiet_interpreter(Interpreter& in) {
  in.printer.set_terminal(nullptr);
  in.printer.init();
  in.pool.reserve(static_cast<int32_t>(in.options.pool_size));
  if (!in.pool.load_pool_file()) std::abort();
  in.errors.init();
  in.errors.run_history = history_clean;
  in.errors.interaction_mode = mode_silent;
  in.printer.target = to_nothing;
  in.input.init_input();
  in.files.init_file_names();
  in.files.run_name = PoolString::DefaultJobName;
  in.files.log_open = true;
  in.memory.reset_paging();
  in.memory.set_up_paging(false);
  in.memory.make_from_scratch();
  in.symbols.init_symbols();
  in.symbols.make_primitives();
  in.base_ident = PoolString::BaseMakerIdent;
  in.arith.initialize();
  in.values.init_values();
  in.equations.init_equations();
  in.operators.init_operators();
  in.expressions.init_expressions();
  in.display.init_display();
  in.expander.init_expander();
  in.input.end_input_at_terminal = true;
}

}  // namespace sv::test
